#!/usr/bin/env bash
# Starts the Audacity that build.sh made, on a virtual screen, with a home of its own that holds
# a copy of a VST3 bundle in ~/.vst3 and the scripting pipe switched on.
#
#   tools/audacity/run.sh [--bundle PATH]... [--work DIR] [--home DIR] [--display :N]
#
#   --bundle   a .vst3 bundle to copy into ~/.vst3 (repeatable; default the build's Orvan bundle)
#   --work     build.sh's work folder (default /work/audacity-work)
#   --home     the home to use (default a new temporary one; an existing one is reused as it is,
#              so that a second start is as a user's second start)
#   --display  the virtual screen's number (default :77)
#
# It prints the home, the display and Audacity's process id (also in HOME/session), and leaves
# Audacity running; its output goes to HOME/audacity.log. Then, for example:
#   DISPLAY=:77 import -window root shot.png
#   tools/audacity/pipe.py --home HOME 'Help: Command=Help'
# The probe compiled into this Audacity (run-loop-probe.patch) is switched on from the
# environment: VST3_RUNLOOP_TRACE=1 tools/audacity/run.sh ... logs the host's run-loop calls.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=/work/audacity-work
home=
display=:77
bundles=()
while [ $# -gt 0 ]; do
    case "$1" in
        --bundle) bundles+=("$2"); shift 2 ;;
        --work) work=$2; shift 2 ;;
        --home) home=$2; shift 2 ;;
        --display) display=$2; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ ${#bundles[@]} -gt 0 ] || bundles=("$repo/build/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3")

binary=$(find "$work/build" -path "*/bin/audacity" -type f -perm -u+x 2>/dev/null | head -n 1)
[ -n "$binary" ] || { echo "no audacity under $work/build: run tools/audacity/build.sh first" >&2; exit 1; }

# The screen and a window manager (Audacity's dialogs expect one).
n=${display#:}
if [ ! -e "/tmp/.X11-unix/X$n" ]; then
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    DISPLAY=$display openbox >/dev/null 2>&1 &
    sleep 1
fi

fresh=
if [ -z "$home" ]; then home=$(mktemp -d /tmp/audacity-home.XXXXXX); fi
if [ ! -d "$home/.config/audacity" ]; then
    fresh=1
    mkdir -p "$home/.vst3" "$home/.config/audacity" "$home/tmp"
fi
for b in "${bundles[@]}"; do
    [ -d "$b" ] || { echo "no bundle at $b" >&2; exit 1; }
    rm -rf "$home/.vst3/$(basename "$b")"
    cp -a "$b" "$home/.vst3/"     # a copy: the build's bundle may be rebuilt meanwhile
done

if [ -n "$fresh" ]; then
    # Unsaved projects in the home rather than in the user's shared temporary folder; WAV exports
    # in 32-bit float, so that they compare exactly with the renderer's --float output; and the
    # scripting pipe's module enabled as the Modules preferences would enable it (the date must
    # be the module file's own, or Audacity asks again).
    module=$(find "$(dirname "$(dirname "$binary")")" -name mod-script-pipe.so | head -n 1)
    [ -n "$module" ] || { echo "no mod-script-pipe.so beside $binary" >&2; exit 1; }
    stamp=$(date -d "@$(stat -c %Y "$module")" +%Y-%m-%dT%H:%M:%S)
    cat > "$home/.config/audacity/audacity.cfg" <<EOF
[Directories]
TempDir=$home/tmp
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$stamp
EOF
fi

# No audio hardware here; Audacity needs a device to start (its checks are compiled in).
[ -f "$home/.asoundrc" ] || printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$home/.asoundrc"

# The scripting pipe serves one client: when the client closes it, the module stops reading for
# good. A holder keeps both ends open for as long as Audacity runs, so that pipe.py can come and go;
# pipe.py --home HOME opens the pipe through the holder's descriptors, because on a first start
# the process that checks new plug-ins loads the module too and replaces the pipe's files in /tmp
# with its own, which go when it ends.
to_fifo=/tmp/audacity_script_pipe.to.$(id -u)
from_fifo=/tmp/audacity_script_pipe.from.$(id -u)
rm -f "$to_fifo" "$from_fifo" "$home/script-pipe.holder"

cd "$home"
HOME=$home DISPLAY=$display XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    "$binary" > "$home/audacity.log" 2>&1 &
pid=$!
(
    for _ in $(seq 600); do [ -p "$to_fifo" ] && [ -p "$from_fifo" ] && break; sleep 0.1; done
    [ -p "$to_fifo" ] || exit 0
    exec 3>"$to_fifo" 4<"$from_fifo"
    echo "$BASHPID" > "$home/script-pipe.holder"
    while kill -0 "$pid" 2>/dev/null; do sleep 1; done
    rm -f "$home/script-pipe.holder"
) >/dev/null 2>&1 &
printf 'PID=%s\nDISPLAY=%s\n' "$pid" "$display" > "$home/session"
echo "HOME=$home DISPLAY=$display PID=$pid"
