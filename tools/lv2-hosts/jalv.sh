#!/usr/bin/env bash
# Orvan's LV2 in jalv (Debian's 1.6.6): its GTK 3 and Qt 5 front ends, each with Orvan's own
# window, as a JACK client of a JACK server on its dummy backend (48 kHz, 1024 frames), in a
# temporary home, on a virtual screen of its own. For each run:
#
#   - jalv finds the plug-in (through LV2_PATH: the home's ~/.lv2 only) and opens Orvan's UI;
#   - a control set on jalv.gtk3's command line (-c essThresh=-45) is taken (it shows in the
#     picture; jalv.qt5 1.6.6 takes no options);
#   - a drag on the window's Sibilance Threshold knob turns it (the window follows the mouse);
#     a click on its Wide switch is made and its brightness before and after printed;
#   - the window is pictured (pictures/jalv-<front end>-<plug-in>.png);
#   - the window is closed as its close button would (WM_DELETE_WINDOW), and jalv must end by
#     itself within 20 s with status 0 and nothing in its output about a crash.
#
#   tools/lv2-hosts/jalv.sh [OUT_DIR]          (ORVAN_BUILD_DIR: the build to take Orvan from)
#
# Exits with 1 when a run fails. About a minute. Never part of the tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
prepare jalv "${1:-}"
start_screen
start_jack

stereo='https://www.vantorix.com/plugins/orvan'
mono='https://www.vantorix.com/plugins/orvan#mono'
failures=0

# Where the Sibilance section's Wide switch and Threshold knob are in Orvan's window at its natural size (1000 x 580).
wide_x=525 wide_y=407 knob_x=524 knob_y=226

run_jalv() {   # run_jalv PROGRAM NAME URI
    local program=$1 name=$2 uri=$3 log="$out/$1-$2.log" pid w e _ status before after
    : > "$log"
    # jalv.qt5 1.6.6 reads no options (its one argument is the plug-in), only jalv.gtk3 does.
    local options=(-c essThresh=-45)
    [ "$program" = jalv.gtk3 ] || options=()
    spawn_in_home "$log" "$program" "${options[@]}" "$uri"
    pid=$spawned
    w=
    for _ in $(seq 60); do
        kill -0 "$pid" 2> /dev/null || break
        w=$(largest_window --pid "$pid")
        [ -n "$w" ] && break
        sleep 0.5
    done
    if [ -z "$w" ]; then
        note "$program $name: no window (log $log)"; failures=$((failures + 1)); return
    fi
    xdotool windowmove --sync "$w" 0 0 2> /dev/null || true
    sleep 5
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xwininfo -tree -id "$w" > "$out/$program-$name-windows.txt" 2>&1 || true
    read -r e ex ey ew eh <<< "$(editor_window "$w")"
    note "$program $name: window '$(xdotool getwindowname "$w")' ${WIDTH}x${HEIGHT}, Orvan's ${ew}x${eh} at +$ex+$ey"
    shoot_window "$w" "$pictures/$program-$name.png"

    # The mouse: a drag up on the Sibilance Threshold knob turns it (its value box changes), and
    # a click on the Sibilance Wide switch lights it. Positions and pictures are the window's own.
    if [ "$ew" = 1000 ] && [ "$eh" = 580 ]; then
        before=$(import -window "$e" -crop 114x16+468+285 +repage png:- | md5sum)
        xdotool mousemove --window "$e" "$knob_x" "$knob_y"
        sleep 0.3
        xdotool mousedown 1
        for _ in $(seq 20); do xdotool mousemove_relative -- 0 -4; sleep 0.05; done
        xdotool mouseup 1
        sleep 1
        after=$(import -window "$e" -crop 114x16+468+285 +repage png:- | md5sum)
        if [ "$before" != "$after" ]; then
            note "$program $name: the threshold knob turned on a drag (its value box repainted)"
        else
            note "$program $name: the threshold knob did not follow a drag"; failures=$((failures + 1))
        fi
        before=$(window_mean "$e" "90x20+$((wide_x - 45))+$((wide_y - 10))")
        xdotool mousemove --window "$e" "$wide_x" "$wide_y" click 1
        sleep 1
        after=$(window_mean "$e" "90x20+$((wide_x - 45))+$((wide_y - 10))")
        xdotool mousemove 1500 900
        if awk -v a="$after" -v b="$before" 'BEGIN { exit !(a > b + 0.01) }'; then
            note "$program $name: the Wide switch lit on a click (brightness $before -> $after)"
        else
            note "$program $name: the Wide switch did not light on a click ($before -> $after)"; failures=$((failures + 1))
        fi
        sleep 0.5
        import -window "$e" "$out/$program-$name-after-mouse.png"
    else
        note "$program $name: Orvan's window is not at its natural size: no mouse"; failures=$((failures + 1))
    fi

    # Closed as a user would: jalv must end by itself.
    /usr/bin/python3 "$here/close-window.py" "$w" || { note "$program $name: could not ask the window to close"; failures=$((failures + 1)); }
    for _ in $(seq 40); do kill -0 "$pid" 2> /dev/null || break; sleep 0.5; done
    if kill -0 "$pid" 2> /dev/null; then
        note "$program $name: still running 20 s after its window was closed"; failures=$((failures + 1))
        if command -v gdb > /dev/null; then
            gdb -p "$pid" -batch -ex 'thread apply all bt' > "$out/$program-$name-hang.txt" 2>&1 || true
            note "$program $name: its threads' stacks in $out/$program-$name-hang.txt"
        fi
        kill "$pid"; wait "$pid" 2> /dev/null || true; return
    fi
    status=0; wait "$pid" || status=$?
    # (jalv's output reaches the file when it ends: it is buffered.)
    [ "${#options[@]}" -eq 0 ] || grep -q '^essThresh = -45' "$log" || { note "$program $name: jalv did not take essThresh=-45"; failures=$((failures + 1)); }
    if [ "$status" -ne 0 ] || grep -qiE 'segmentation|core dumped|abort|assert' "$log"; then
        note "$program $name: ended with status $status (log $log)"; failures=$((failures + 1))
    else
        note "$program $name: window closed, jalv ended by itself with status 0"
    fi
}

run_jalv jalv.gtk3 stereo "$stereo"
run_jalv jalv.gtk3 mono "$mono"
run_jalv jalv.qt5 stereo "$stereo"
[ "$failures" -eq 0 ] || die "$failures failure(s); logs in $out"
note "done: pictures in $pictures, logs in $out"
