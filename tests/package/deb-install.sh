#!/usr/bin/env bash
# The Debian package installed for real, as a user installs it, then purged (part of the deep check;
# needs root, and changes the machine for as long as it runs):
#   1. apt-get install ./orvan_<version>_amd64.deb, which also pulls in what it depends on;
#   2. Ardour's own VST3 scanner indexes the bundles in /usr/lib/vst3, and Ardour, started headless
#      in a home folder of its own and told no path, lists the VST3 plug-in from there and the two
#      LV2 plug-ins; lilv (lv2info), with no LV2_PATH, finds both in /usr/lib/lv2;
#   3. orvan-render runs from the PATH, renders a voice, and "man orvan-render" shows its page;
#   4. apt-get purge orvan leaves none of the package's files or folders behind, and lilv no longer
#      finds the LV2 plug-ins.
# Refuses to run when orvan is installed already, so that a user's copy is never purged.
#   usage: tests/package/deb-install.sh [path to orvan_<version>_amd64.deb]
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
package=${1:-$deb}
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
[ -f "$package" ] || skip "no $package (scripts/package.sh makes it)"
[ "$(id -u)" -eq 0 ] || { echo "deb-install: needs root (it installs and purges the package)" >&2; exit 1; }
# dpkg's word for orvan: empty or "not-installed" when it is not on the machine.
package_state() { dpkg-query -W -f='${Status}' orvan 2>/dev/null | awk '{ print $3 }' || true; }
if [ -n "$(package_state)" ] && [ "$(package_state)" != not-installed ]; then
    echo "deb-install: orvan is installed on this machine already; purge it first (apt-get purge orvan)" >&2
    exit 1
fi
# shellcheck source=../daw/ardour.sh
. "$(dirname "${BASH_SOURCE[0]}")/../daw/ardour.sh"
lua=$ardour_lua
scanner=$ardour_lib/ardour-vst3-scanner
[ -n "$lua" ] && [ -x "$scanner" ] || { echo "deb-install: Ardour is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
installed_here=0
cleanup() {
    if [ "$installed_here" = 1 ] && [ -n "$(package_state)" ] && [ "$(package_state)" != not-installed ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq orvan >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive
# The package's folders that are on the machine before it: the purge leaves those.
dpkg-deb --fsys-tarfile "$package" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | while IFS= read -r path; do
    [ -n "$path" ] && [ -d "$path" ] && printf '%s\n' "$path"
done > "$work/folders-before"

# --- 1. install -------------------------------------------------------------------------------------
installed_here=1
if apt-get install -y -qq "$package" > "$work/apt.log" 2>&1; then
    ok "apt-get install $(basename "$package")"
else
    fail "apt-get install $(basename "$package"):"
    sed 's/^/    /' "$work/apt.log"
    finish
fi
expect_eq "dpkg's status" "$(dpkg-query -W -f='${Status} ${Version}' orvan)" "install ok installed $version"
dpkg -L orvan > "$work/files"

# --- 2. Ardour finds it ---------------------------------------------------------------------------
mkdir -p "$work/home/.config/$ardour_config"
cat > "$work/home/.config/$ardour_config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="discover-plugins-on-start" value="1"/>
  </Config>
</Ardour>
XML
cat > "$work/list.lua" <<'LUA'
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ARDOUR.PluginType.VST3 then
		print ("VST3\t" .. p.name .. "\t" .. p.creator .. "\t" .. p.path)
	elseif p.type == ARDOUR.PluginType.LV2 then
		print ("LV2\t" .. p.name .. "\t" .. p.creator .. "\t" .. p.unique_id)
	end
end
LUA
(
    export HOME="$work/home"
    unset VST3_PATH LV2_PATH
    # The DAW trusts its index of a bundle only when the index is newer than the bundle.
    sleep 1
    LD_LIBRARY_PATH=$ardour_lib "$scanner" -q /usr/lib/vst3/*.vst3
    timeout 120 "$lua" "$work/list.lua"
) > "$work/ardour.log" 2>&1 || true
found=$(grep -a -E "^(VST3|LV2)	" "$work/ardour.log" | LC_ALL=C sort || true)
uri=https://www.vantorix.com/plugins/orvan
expect_eq "what Ardour lists of Vantorix" "$(grep "	Vantorix	" <<<"$found" | tr '\t' ' ' | tr '\n' '|' || true)" \
    "LV2 $product Vantorix $uri|LV2 $product (mono) Vantorix $uri#mono|VST3 $product Vantorix /usr/lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so|"
[ $failures -eq 0 ] || sed 's/^/    /' "$work/ardour.log" | tail -20
# lilv as other LV2 hosts use it, looking only where it looks by itself.
lv2_bundle=/usr/lib/lv2/vantorix-orvan.lv2
lilv_finds() { # URI: the bundle lv2info finds it in
    (unset LV2_PATH; HOME="$work/home" lv2info "$1" 2>/dev/null | sed -n 's|^	Bundle: *file://||p')
}
for u in "$uri" "$uri#mono"; do
    expect_eq "the bundle lv2info finds <$u> in" "$(lilv_finds "$u")" "$lv2_bundle/"
done

# --- 3. the renderer and its page ---------------------------------------------------------------------
presets_dir="/usr/share/vst3/presets/Vantorix/$product"
expect "the VST3 presets are where VST3 hosts on Linux look for them ($presets_dir)" \
    bash -c '[ "$(find "$1" -name "*.vstpreset" | wc -l)" -ge 6 ]' _ "$presets_dir"
lv2_presets=$(unset LV2_PATH; HOME="$work/home" lv2info "$uri#mono" 2>/dev/null | awk '/^[[:space:]]*Presets:/ { on = 1; next } on && /^[[:space:]]*$/ { exit } on { n++ } END { print n + 0 }')
expect "lv2info lists the presets of the installed LV2 plug-in" test "$lv2_presets" -ge 6
expect_eq "orvan-render on the PATH" "$(command -v orvan-render || true)" /usr/bin/orvan-render
expect "orvan-render --help lists the parameters" bash -c 'orvan-render --help | grep -q "essThresh"'
voices=$(audio_dir)
if [ -f "$voices/Side_Left.wav" ]; then
    expect "orvan-render renders a voice" \
        bash -c 'cd "$1" && orvan-render --quiet --set essThresh=-40 "$2" -o out.wav && [ -s out.wav ]' _ "$work" "$voices/Side_Left.wav"
    # The installed LV2 plug-in, found by ffmpeg where it looks by itself, as README shows it.
    cp "$voices/Side_Left.wav" "$work/take.wav"
    (cd "$work" && unset LV2_PATH && HOME="$work/home" ffmpeg -nostdin -v error \
         -i take.wav -af "lv2=p=https\\\\://www.vantorix.com/plugins/orvan#mono:c=essThresh=-40" take-fixed.wav) \
        > "$work/ffmpeg.log" 2>&1 || sed 's/^/    /' "$work/ffmpeg.log"
    same_samples() { [ -s "$1" ] && [ -s "$2" ] && cmp -s <(wav_data "$1") <(wav_data "$2"); }
    other_samples() { [ -s "$1" ] && [ -s "$2" ] && ! cmp -s <(wav_data "$1") <(wav_data "$2"); }
    expect "ffmpeg plays the voice through the installed LV2 plug-in as orvan-render renders it" \
        same_samples "$work/take-fixed.wav" "$work/out.wav"
    expect "and changes it" other_samples "$work/take-fixed.wav" "$work/take.wav"
fi
expect_eq "man finds the page" "$(man -w orvan-render 2>/dev/null || true)" /usr/share/man/man1/orvan-render.1.gz
page=$(MANWIDTH=100 MANPAGER=cat PAGER=cat man orvan-render 2>/dev/null | col -bx || true)
expect "man orvan-render shows the page, its table and its exit codes" \
    bash -c 'grep -q "^ORVAN-RENDER(1)" <<<"$1" && grep -q "^EXIT STATUS" <<<"$1" && grep -q "popThresh" <<<"$1"' _ "$page"

# --- 4. purge -----------------------------------------------------------------------------------------
if apt-get purge -y -qq orvan > "$work/apt.log" 2>&1; then
    ok "apt-get purge orvan"
else
    fail "apt-get purge orvan:"
    sed 's/^/    /' "$work/apt.log"
fi
expect "dpkg no longer has orvan" bash -c '[ -z "$1" ] || [ "$1" = not-installed ]' _ "$(package_state)"
# Every file is gone, and every folder that was not there before and no other package owns.
left=()
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && ! [ -L "$path" ]; then
        grep -q -x -F "$path" "$work/folders-before" && continue
        dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fi
    left+=("$path")
done < "$work/files"
expect_eq "what the purge left behind" "${left[*]:-}" ""
expect "no bundle is left in /usr/lib/vst3" test ! -e "/usr/lib/vst3/$product.vst3"
expect "no bundle is left in /usr/lib/lv2" test ! -e "$lv2_bundle"
expect "no preset is left in /usr/share/vst3/presets" test ! -e "/usr/share/vst3/presets/Vantorix"
for u in "$uri" "$uri#mono"; do
    expect_eq "the bundle lv2info finds <$u> in after the purge" "$(lilv_finds "$u")" ""
done
installed_here=0

finish
