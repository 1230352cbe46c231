#!/usr/bin/env bash
# In an Audacity that run.sh started: imports a sound file, selects it all, opens the last entry
# of the Effect menu (the one plug-in in the home's ~/.vst3), waits, and takes a picture of the
# screen. The dialog stays open (close it with Cancel or tools/audacity/stop.sh).
#
#   tools/audacity/show-effect.sh HOME SOUND.wav PICTURE.png [SECONDS]     (SECONDS default 20)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=$1
sound=$(realpath "$2")
picture=$3
seconds=${4:-20}
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$home/session")
export DISPLAY

python3 "$here/pipe.py" --home "$home" "Import2: Filename=$sound" 'SelectAll:' >/dev/null
# The project window: Audacity's largest window on screen.
w=
best=0
for id in $(xdotool search --onlyvisible --class audacity 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then best=$((WIDTH * HEIGHT)); w=$id; fi
done
[ -n "$w" ] || { echo "no Audacity window on $DISPLAY" >&2; exit 1; }
xdotool windowmove --sync "$w" 0 0
xdotool windowactivate "$w" 2>/dev/null || true
sleep 0.5
xdotool key alt+c          # Effe&ct
sleep 1
xdotool key Up Return      # its last entry
sleep "$seconds"
import -window root "$picture"
echo "$picture"
