# shellcheck shell=bash
# The Ardour this machine has, whichever major version its release packages (Debian 12's `ardour`
# is Ardour 7, Debian 13's is Ardour 8): the package keeps its name, its programs and folders carry
# the major version. Sourced by the DAW checks; sets, when an Ardour is installed,
#
#   ardour_major    7, 8, ...
#   ardour_lua      its headless Lua interpreter (/usr/bin/ardourN-lua)
#   ardour_lib      its library folder (/usr/lib/ardourN), which holds ardour-vst3-scanner
#   ardour_config   its settings folder's name in ~/.config (ardourN)
#
# and leaves them empty otherwise. The newest wins if several are installed.

ardour_major= ardour_lua= ardour_lib= ardour_config=
for _ardour_candidate in /usr/bin/ardour[0-9]*-lua; do
    [ -x "$_ardour_candidate" ] || continue
    _ardour_n=${_ardour_candidate##*/ardour}
    _ardour_n=${_ardour_n%-lua}
    case $_ardour_n in *[!0-9]*) continue ;; esac
    if [ -z "$ardour_major" ] || [ "$_ardour_n" -gt "$ardour_major" ]; then ardour_major=$_ardour_n; fi
done
unset _ardour_candidate _ardour_n
if [ -n "$ardour_major" ]; then
    ardour_lua=/usr/bin/ardour$ardour_major-lua
    ardour_lib=/usr/lib/ardour$ardour_major
    ardour_config=ardour$ardour_major
fi

# The settings a DAW check starts with (its ~/.config/ardourN/config): the dummy backend shown
# (hidden unless the settings show it) and plug-ins looked for at start.
ardour_settings() {
    cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="discover-plugins-on-start" value="1"/>
  </Config>
</Ardour>
XML
}
