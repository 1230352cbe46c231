#!/usr/bin/env bash
# Orvan's LV2 in Debian's own Audacity (the `audacity` package, 3.2.4: LV2 hosting on, VST3 off),
# in a temporary home, on a virtual screen of its own:
#
#   1. a first start finds the bundle in ~/.lv2 and enables both plug-ins (pluginregistry.cfg);
#   2. a second start, driven through the scripting pipe: the voice imported at its own rate, the
#      mono plug-in applied, exported as 32-bit float WAV and compared sample by sample with
#      orvan-render --float on the same file: at the defaults, with settings given as scripting
#      parameters, and with the same settings as an Audacity user preset;
#   3. the plug-in's window in Audacity's effect dialog, opened from the Effect menu, pictured in
#      pictures/audacity-3.2.4.png (and the whole screen in OUT_DIR).
#
#   tools/lv2-hosts/audacity.sh [--idle-optional] [--suil-mend] [OUT_DIR]
#                                                   (ORVAN_BUILD_DIR: the build to take Orvan from)
#
#   --idle-optional   the home's copy of the bundle lists ui:idleInterface among its window's
#                     optional features instead of its required ones: 3.2.4 offers no such
#                     feature (it calls the idle interface all the same) and shows its own
#                     slider panel for a window that requires it;
#   --suil-mend       Audacity runs with suil-module-dir.c preloaded: 3.2.4 points suil at an
#                     empty module folder, so that no X11 window can be embedded at all.
#   The picture goes to pictures/audacity-3.2.4[-idle-optional][-suil-mend].png.
#
# Exits with 1 when a step fails. Several minutes: the first start checks every LV2 plug-in on
# the machine. Never part of the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
idle_optional= suil_mend= suffix=
while [ $# -gt 0 ]; do
    case "$1" in
        --idle-optional) idle_optional=1; suffix+=-idle-optional; shift ;;
        --suil-mend) suil_mend=1; suffix+=-suil-mend; shift ;;
        *) break ;;
    esac
done
out=${1:-$(mktemp -d /tmp/orvan-lv2-audacity-out.XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
pipe="$repo/tools/audacity/pipe.py"
compare="$repo/tools/audacity/compare-wav.py"

pgrep -x audacity > /dev/null && die "an Audacity is running already: its scripting pipe in /tmp would be shared"

make_home audacity
cfg=$HOME_DIR/.config/audacity
mkdir -p "$cfg"
picture=$pictures/audacity-3.2.4$suffix.png
preload=
if [ -n "$suil_mend" ]; then
    preload=$HOME_DIR/suil-module-dir.so
    gcc -shared -fPIC -O2 -o "$preload" "$here/suil-module-dir.c" -ldl || die "could not build the suil mend"
    note "Audacity runs with $preload preloaded"
fi
if [ -n "$idle_optional" ]; then
    ttl=$HOME_DIR/.lv2/vantorix-orvan.lv2/orvan.ttl
    sed -i 's|lv2:requiredFeature ui:idleInterface , |lv2:requiredFeature |; s|lv2:optionalFeature ui:resize , |lv2:optionalFeature ui:idleInterface , ui:resize , |' "$ttl"
    grep -q 'lv2:optionalFeature ui:idleInterface' "$ttl" || die "could not move ui:idleInterface in $ttl"
    note "the home's copy of the bundle has ui:idleInterface as an optional feature"
fi
note "home $HOME_DIR, results in $out"
start_screen

module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || die "no $module (package audacity)"
stamp=$(date -d "@$(stat -c %Y "$module")" +%Y-%m-%dT%H:%M:%S)

# Unsaved projects in the home; WAV export as 32-bit float (type WAV 0x10000, encoding float 6) so
# that nothing is dithered or rounded; no welcome dialog (the version is given, or 3.2.4 treats
# the file as older and drops that setting); the scripting module known, first as disabled (the
# first start's plug-in check runs in a second process that loads the modules too and would take
# the pipe's files in /tmp over), then enabled. The date must be the module file's own, or
# Audacity asks again.
write_cfg() {
    cat > "$cfg/audacity.cfg" <<EOF
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$HOME_DIR/tmp
[GUI]
ShowSplashScreen=0
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$stamp
EOF
}

audacity_pid=
start_audacity() {
    (cd "$HOME_DIR" && exec env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" \
        XDG_DATA_HOME="$HOME_DIR/.local/share" LV2_PATH="$HOME_DIR/.lv2" ${preload:+LD_PRELOAD="$preload"} audacity) >> "$HOME_DIR/audacity.log" 2>&1 &
    audacity_pid=$!
    started_pids+=("$audacity_pid")
    local _
    for _ in $(seq 600); do
        kill -0 "$audacity_pid" 2> /dev/null || die "audacity ended at start (log: $HOME_DIR/audacity.log)"
        [ -n "$(xdotool search --onlyvisible --name '^Audacity$' 2> /dev/null)" ] && { sleep 2; return 0; }
        sleep 0.5
    done
    die "no Audacity window after 300 s"
}

# File > Exit from the keyboard on the project window (only with nothing to save).
quit_audacity() {
    local w _
    w=$(xdotool search --onlyvisible --name '^Welcome to Audacity' 2> /dev/null | head -n 1 || true)
    [ -z "$w" ] || { xdotool windowclose "$w"; sleep 1; }
    w=$(largest_window --class audacity)
    if [ -n "$w" ]; then
        xdotool windowactivate --sync "$w" 2> /dev/null || true
        xdotool mousemove --window "$w" 400 300 click 1 && sleep 0.5 && xdotool key ctrl+q
    fi
    for _ in $(seq 60); do
        kill -0 "$audacity_pid" 2> /dev/null || { wait "$audacity_pid" || true; return 0; }
        w=$(xdotool search --onlyvisible --name '^Save chan' 2> /dev/null | head -n 1 || true)
        if [ -n "$w" ]; then   # "No": the first of No, Cancel, Yes along its bottom
            eval "$(xdotool getwindowgeometry --shell "$w")"
            xdotool mousemove --window "$w" $((WIDTH / 6)) $((HEIGHT - 17)) click 1
        fi
        sleep 0.5
    done
    import -window root "$out/quit-failed.png"
    xdotool search --onlyvisible --name . getwindowname %@ >&2 || true
    die "audacity $audacity_pid did not exit (screen in $out/quit-failed.png)"
}

# ---- 1. First start: the plug-in check -------------------------------------------------------
write_cfg 0
start_audacity
quit_audacity
registry=$cfg/pluginregistry.cfg
for uri in 'https://www.vantorix.com/plugins/orvan' 'https://www.vantorix.com/plugins/orvan#mono'; do
    entry=$(awk -v p="Path=$uri" '/^\[/ { block = "" } { block = block $0 "\n" } $0 == p { found = 1 }
                                   found && /^EffectAutomatable=/ { printf "%s", block; exit }' "$registry")
    grep -q '^Enabled=1$' <<< "$entry" && grep -q '^Valid=1$' <<< "$entry" && grep -q '^EffectFamily=LV2$' <<< "$entry" \
        || die "$uri not found, valid and enabled in $registry"
    note "found and enabled: $(grep '^Name=' <<< "$entry") ($uri)"
done
cp "$registry" "$out/pluginregistry.cfg"

# Every other LV2 and Nyquist plug-in off, so that the Effect menu ends with Orvan's two.
python3 - "$registry" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path).read()
blocks = re.split(r'(?m)^(?=\[)', text)
for i, b in enumerate(blocks):
    if re.search(r'(?m)^EffectFamily=(LV2|Nyquist)$', b) and 'vantorix.com' not in b:
        blocks[i] = b.replace('\nEnabled=1\n', '\nEnabled=0\n')
open(path, 'w').write(''.join(blocks))
EOF

# ---- 2. Second start, scripted ----------------------------------------------------------------
write_cfg 1
to_fifo=/tmp/audacity_script_pipe.to.$(id -u)
from_fifo=/tmp/audacity_script_pipe.from.$(id -u)
rm -f "$to_fifo" "$from_fifo"
start_audacity
# The module serves one client and stops reading when it goes: a holder keeps both ends open, and
# pipe.py --home opens them through the holder's descriptors.
hold_pipe() {
    (
        for _ in $(seq 300); do [ -p "$to_fifo" ] && [ -p "$from_fifo" ] && break; sleep 0.1; done
        exec 3> "$to_fifo" 4< "$from_fifo"
        echo "$BASHPID" > "$HOME_DIR/script-pipe.holder"
        while kill -0 "$audacity_pid" 2> /dev/null; do sleep 1; done
    ) > /dev/null 2>&1 &
    started_pids+=($!)
    for _ in $(seq 100); do [ -s "$HOME_DIR/script-pipe.holder" ] && break; sleep 0.1; done
    [ -s "$HOME_DIR/script-pipe.holder" ] || die "no scripting pipe"
}
hold_pipe
send() { timeout 120 python3 "$pipe" --home "$HOME_DIR" "$@"; }

send 'GetInfo: Type=Commands Format=JSON' > "$out/commands.json" || die "GetInfo failed"
ids=$(grep -oE '"id" *: *"VantorixOrvan[^"]*"' "$out/commands.json" | sed 's/.*: *//' | sort -u | tr '\n' ' ')
note "Orvan's scripting commands: $ids"
grep -qE '"id" *: *"VantorixOrvan\(mono\)"' "$out/commands.json" || die "no command VantorixOrvan(mono) in GetInfo"
grep -A8 -E '"id" *: *"VantorixOrvan' "$out/commands.json" > "$out/commands-orvan.txt" || true

rate=$(soxi -r "$voice")
# Import, apply, export; the project at the voice's rate, or Audacity resamples on export.
apply() {   # apply OUT.wav 'COMMAND'
    send 'SelectAll:' 'RemoveTracks:' "SetProject: Rate=$rate" "Import2: Filename=$voice" 'SelectAll:' \
        "$2" "Export2: Filename=$1 NumChannels=1" > "$1.log" 2>&1 || { cat "$1.log" >&2; die "scripting failed: $2"; }
}
compare() {   # compare A B: prints the comparison, returns its status
    python3 "$compare" "$1" "$2" | tee -a "$out/results.txt"
}
: > "$out/results.txt"

# Defaults.
apply "$out/audacity-default.wav" 'VantorixOrvan(mono):'
"$render" --float -q -o "$out/render-default.wav" "$voice" > /dev/null
echo "== defaults: Audacity against orvan-render" >> "$out/results.txt"
compare "$out/audacity-default.wav" "$out/render-default.wav" || die "defaults: Audacity's output differs from orvan-render's"

# A setting that changes this voice: the sibilance threshold down, the output trim down.
changed=(--set essThresh=-45 --set outputTrim=-6)
"$render" --float -q "${changed[@]}" -o "$out/render-changed.wav" "$voice" > /dev/null
echo "== orvan-render: changed settings against defaults (must differ)" >> "$out/results.txt"
if compare "$out/render-changed.wav" "$out/render-default.wav"; then die "the changed settings do not change the voice"; fi

# As scripting parameters, under the names Audacity gives LV2 ports (lv2:name, spaces as '_'),
# and under the ports' symbols.
apply "$out/audacity-params-names.wav" 'VantorixOrvan(mono): Sibilance_Threshold=-45 Output=-6'
apply "$out/audacity-params-symbols.wav" 'VantorixOrvan(mono): essThresh=-45 outputTrim=-6'
for kind in names symbols; do
    echo "== scripting parameters by $kind: Audacity against orvan-render at the defaults" >> "$out/results.txt"
    if compare "$out/audacity-params-$kind.wav" "$out/render-default.wav"; then
        note "scripting parameters by $kind: ignored (the output is the defaults')"
    else
        echo "== scripting parameters by $kind: Audacity against orvan-render changed" >> "$out/results.txt"
        compare "$out/audacity-params-$kind.wav" "$out/render-changed.wav" && note "scripting parameters by $kind: applied"
    fi
done

send 'SelectAll:' 'RemoveTracks:' > /dev/null
quit_audacity


# ---- 3. A user preset --------------------------------------------------------------------------
# Written as Audacity writes one (every input control port by its name, six decimals) among the
# plug-in's private settings, while Audacity is stopped: the group is named after the base64 of
# "Effect_<family>_<vendor>_<name>". The values are the ports' defaults but for the two above.
python3 - "$cfg/pluginsettings.cfg" "$HOME_DIR/.lv2/vantorix-orvan.lv2/orvan.ttl" <<'EOF'
import base64, re, sys
settings, ttl = sys.argv[1], open(sys.argv[2]).read()
mono = ttl[ttl.index("<https://www.vantorix.com/plugins/orvan#mono>"):]
mono = mono[:mono.index("\n<https://www.vantorix.com/plugins/orvan#ui>")]
values = {}
for port in re.findall(r"\[(.*?)\]", mono, re.S):
    if "lv2:ControlPort" in port and "lv2:InputPort" in port:
        name = re.search(r'lv2:name "([^"]*)"', port).group(1).replace(" ", "_")
        values[name] = float(re.search(r"lv2:default (\S+) ;", port).group(1))
assert len(values) == 15, values
values["Sibilance_Threshold"], values["Output"] = -45.0, -6.0
plugin = "Effect_LV2_Vantorix_Vantorix Orvan (mono)".encode()
key = base64.b64encode(plugin).decode()
group = "base64\\:" + key.replace("=", "\\=")
params = " ".join(f'{k}="{v:f}"' for k, v in values.items())
with open(settings, "a") as f:
    f.write(f"[pluginsettings/{group}/private/UserPresets/Changed]\nParameters={params}\n")
print(params)
EOF
cp "$cfg/pluginsettings.cfg" "$out/pluginsettings.cfg"

rm -f "$to_fifo" "$from_fifo" "$HOME_DIR/script-pipe.holder"
start_audacity
hold_pipe

apply "$out/audacity-preset.wav" 'VantorixOrvan(mono): Use_Preset="User Preset:Changed"'
echo "== user preset: Audacity against orvan-render changed" >> "$out/results.txt"
compare "$out/audacity-preset.wav" "$out/render-changed.wav" || die "the user preset's output differs from orvan-render's"

# ---- 4. The window in the effect dialog -------------------------------------------------------
send 'SelectAll:' 'RemoveTracks:' "SetProject: Rate=$rate" "Import2: Filename=$voice" 'SelectAll:' > /dev/null
w=$(largest_window --class audacity)
xdotool windowmove --sync "$w" 0 0
xdotool windowactivate --sync "$w" 2> /dev/null || true
sleep 0.5
xdotool key alt+c
sleep 1
import -window root "$out/effect-menu.png"
# The menu's last entry is the publisher's group, and the mono plug-in its second entry.
xdotool key Up Right Down Return
dialog=
for _ in $(seq 60); do
    dialog=$(xdotool search --onlyvisible --name 'Vantorix Orvan' 2> /dev/null | head -n 1 || true)
    [ -n "$dialog" ] && break
    sleep 0.5
done
[ -n "$dialog" ] || { import -window root "$out/no-dialog.png"; die "no effect dialog (screen in $out/no-dialog.png)"; }
sleep 5
# A few mouse moves over the dialog, as a user's would, then a still moment.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
for dx in 100 300 500; do xdotool mousemove $((X + dx)) $((Y + 200)); sleep 0.3; done
sleep 3
import -window root "$out/screen.png"
shoot_window "$dialog" "$picture"
note "dialog '$(xdotool getwindowname "$dialog")' ${WIDTH}x${HEIGHT}: $picture"
xwininfo -tree -id "$dialog" > "$out/dialog-windows.txt" 2>&1 || true
xdotool key Escape
sleep 1
send 'SelectAll:' 'RemoveTracks:' > /dev/null
quit_audacity
grep -i -E 'orvan|lv2|suil|critical|error' "$HOME_DIR/audacity.log" | sort | uniq -c | sort -rn | head -20 > "$out/log-summary.txt" || true
note "done: $out/results.txt"
