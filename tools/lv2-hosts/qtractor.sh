#!/usr/bin/env bash
# Orvan's LV2 in Qtractor (Debian's 0.9.31: LV2 on, VST3 off), as a JACK client of a JACK server
# on its dummy backend (48 kHz, 1024 frames), in a temporary home, on a virtual screen of its own,
# driven from the keyboard as a user would:
#
#   1. Track > Add Track..., an audio track, its Plugins page, Add...: Qtractor's plug-in list,
#      shown for LV2 (its LV2 scan: Orvan's two plug-ins must be listed)
#      -> pictures/qtractor-plugin-list.png;
#   2. the stereo plug-in added to the track: Qtractor opens Orvan's window
#      -> pictures/qtractor-0.9.31.png;
#   3. the window closed as its close button would; Qtractor must keep running, and then end
#      from File > Exit (without saving).
#
# There is no ALSA sequencer here (no /dev/snd): Qtractor says so in a dialog at start and starts
# a new session with its audio engine only, which is all this needs.
#
#   tools/lv2-hosts/qtractor.sh [OUT_DIR]        (ORVAN_BUILD_DIR: the build to take Orvan from)
#
# Exits with 1 when a step fails. About a minute. Never part of the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
prepare qtractor "${1:-}"
start_screen
start_jack

wait_window() {   # wait_window NAME-PATTERN [SECONDS]: prints its id
    local _ w
    for _ in $(seq $((${2:-30} * 2))); do
        w=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1 || true)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.5
    done
    import -window root "$out/waiting.png"
    die "no window '$1' (screen in $out/waiting.png)"
}
keys() {   # keys WINDOW KEY...: keys to a window made active first
    xdotool windowactivate --sync "$1" 2> /dev/null || true
    shift
    xdotool key --delay 150 "$@"
    sleep 1
}

# Qtractor keeps its sessions (and their auto-saves) in the folder it starts in.
cd "$HOME_DIR"
spawn_in_home "$HOME_DIR/qtractor.log" qtractor
qtractor_pid=$spawned
main_window() {   # the main window: Qtractor's largest
    local _ w
    for _ in $(seq 120); do
        w=$(largest_window --class qtractor)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.5
    done
    die "no Qtractor window"
}
main=$(main_window)
sleep 3
if error=$(xdotool search --onlyvisible --name '^Error' 2> /dev/null | head -n 1) && [ -n "$error" ]; then
    note "Qtractor at start: an error dialog (no ALSA sequencer here); answered OK"
    keys "$error" Return
    sleep 2
fi
main=$(main_window)

# 1. An audio track, and Qtractor's plug-in list for LV2.
keys "$main" alt+t Return                       # Track > Add Track...
track=$(wait_window '^Track')
keys "$track" alt+a ctrl+Tab alt+a              # Audio; the Plugins page; Add...
list=$(wait_window '^Plugins')
keys "$list" Tab End                            # the plug-in type: its last entry, LV2
sleep 2
shoot_window "$list" "$pictures/qtractor-plugin-list.png"
# Orvan's two are the only LV2 plug-ins on LV2_PATH, the stereo one first by name: that it is
# what the first entry adds shows in the title of the window Qtractor opens for it.
keys "$list" Tab Home Down Up Return            # the first entry; OK
editor=$(wait_window '^Vantorix Orvan - Track 1' 20)
sleep 4
eval "$(xdotool getwindowgeometry --shell "$editor")"
title=$(xdotool getwindowname "$editor")
read -r e ex ey ew eh <<< "$(editor_window "$editor")"
note "Qtractor opened '$title', ${WIDTH}x${HEIGHT}, Orvan's window ${ew}x${eh}"
xwininfo -tree -id "$editor" > "$out/editor-windows.txt" 2>&1 || true
shoot_window "$editor" "$pictures/qtractor-0.9.31.png"
[ "$ew" = 1000 ] && [ "$eh" = 580 ] || die "Orvan's window is ${ew}x${eh}, not its natural 1000x580"

# 3. Closed as a user would; Qtractor keeps running.
/usr/bin/python3 "$here/close-window.py" "$editor"
sleep 2
kill -0 "$qtractor_pid" 2> /dev/null || die "Qtractor ended when Orvan's window was closed"
[ -z "$(xdotool search --onlyvisible --name '^Vantorix Orvan' 2> /dev/null || true)" ] || die "Orvan's window is still open"
note "Orvan's window closed; Qtractor still running"

# The track dialog (OK), then File > Exit, without saving.
track=$(xdotool search --onlyvisible --name '^Track' 2> /dev/null | head -n 1 || true)
[ -z "$track" ] || keys "$track" Return
main=$(main_window)
/usr/bin/python3 "$here/close-window.py" "$main"   # its close button: Qtractor asks to save, then exits
for _ in $(seq 40); do
    kill -0 "$qtractor_pid" 2> /dev/null || break
    # Closing the session, Qtractor tries its engine again and says again that it cannot start.
    error=$(xdotool search --onlyvisible --name '^Error' 2> /dev/null | head -n 1 || true)
    [ -z "$error" ] || keys "$error" Return
    ask=$(xdotool search --onlyvisible --name '^Warning' 2> /dev/null | head -n 1 || true)
    if [ -n "$ask" ]; then   # Discard, the middle one of Save, Discard, Cancel along its bottom
        eval "$(xdotool getwindowgeometry --shell "$ask")"
        xdotool mousemove --window "$ask" $((WIDTH * 55 / 100)) $((HEIGHT - 22)) click 1
    fi
    sleep 0.5
done
if kill -0 "$qtractor_pid" 2> /dev/null; then
    import -window root "$out/quit-failed.png"
    command -v gdb > /dev/null && gdb -p "$qtractor_pid" -batch -ex 'thread apply all bt' > "$out/quit-failed-stacks.txt" 2>&1
    die "Qtractor did not quit (screen in $out/quit-failed.png, its threads' stacks in $out/quit-failed-stacks.txt)"
fi
status=0; wait "$qtractor_pid" || status=$?
grep -iE 'segmentation|core dumped|abort' "$HOME_DIR/qtractor.log" && die "Qtractor's output tells of a crash"
note "Qtractor quit with status $status; log $HOME_DIR/qtractor.log"
cp "$HOME_DIR/qtractor.log" "$out/"
