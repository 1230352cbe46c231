#!/usr/bin/env bash
# Opens and closes Orvan's window in Qtractor (1.5, which hosts VST3 on Linux: Debian 13's) many
# times, the way a user does, checks that each open draws the window and that the window draws again
# what another window uncovered, and counts the times Qtractor dies. Everything runs on a virtual X
# display of its own with openbox, on JACK's dummy backend, in a temporary home folder.
#
#   usage: tests/daw/qtractor.sh <path to "Vantorix Orvan.vst3">
#
# Qtractor makes a new window for the plug-in's view at each open and destroys it, with the view,
# at each close. The session is made as a user makes it: Track > Add Track..., an audio track, its
# Plugins page, Add..., the VST3 list, Orvan (Qtractor opens its window at once; that one is closed
# and not counted). Then each cycle, from the track's strip in the mixer window:
#   1. a double click on Orvan's entry: the window must appear, and its view must be drawn within
#      ORVAN_QTRACTOR_PAINT_S seconds (the time it took is kept);
#   2. Qtractor's main window raised over it, then the plug-in's window raised again: the view must
#      be drawn again within 2 s;
#   3. the window closed as a window manager's close button closes it; it must go.
# "Drawn" is read from the screen: at least half of the view's pixels in the dark blue-grey of
# Orvan's panels (a view that draws nothing shows Qtractor's light grey, or whatever was on the
# screen before, never that).
# A crash is Qtractor's process gone. The last line sums up; the exit status is non-zero after any
# crash, open that did not draw, view that did not draw again, or window that did not open or close.
#
# Without an ALSA sequencer (no /dev/snd/seq: containers, build machines) Qtractor does not start its
# engine; a stand-in for the sequencer (alsa_seq_stand_in.c beside this script, built here) is then
# preloaded into it.
#
# Environment:
#   ORVAN_QTRACTOR_CYCLES=50
#   ORVAN_QTRACTOR_PAINT_S=5      how long an open may take to draw its view
#   ORVAN_QTRACTOR_LOGS=<folder>  keeps Qtractor's log and screenshots of failures there
#   ORVAN_QTRACTOR_PICTURE=<png>  a screenshot of the last cycle's window, drawn again after it was
#                                 covered
#
# Debian packages needed: qtractor jackd2 xvfb openbox xdotool x11-utils imagemagick python3
# python3-xlib gcc libasound2-dev
set -uo pipefail

bundle=${1:-}
bundle=${bundle%/}
if [ ! -d "$bundle" ]; then
    echo "usage: tests/daw/qtractor.sh <path to \"Vantorix Orvan.vst3\">" >&2
    exit 2
fi
cycles=${ORVAN_QTRACTOR_CYCLES:-50}
paint_s=${ORVAN_QTRACTOR_PAINT_S:-5}
keep=${ORVAN_QTRACTOR_LOGS:-}
[ -z "$keep" ] || mkdir -p "$keep"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools="$here/gui_tools.py"
# shellcheck source=lib.sh
. "$here/lib.sh"

missing=()
need() { command -v "$1" > /dev/null 2>&1 || missing+=("$2"); }
need qtractor qtractor
need jackd jackd2
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xwininfo x11-utils
need import imagemagick
need cc gcc
py=/usr/bin/python3
[ -x "$py" ] || missing+=(python3)
"$py" -c 'import Xlib' 2> /dev/null || missing+=(python3-xlib)
[ -f /usr/include/alsa/asoundlib.h ] || missing+=(libasound2-dev)
if [ ${#missing[@]} -gt 0 ]; then
    echo "qtractor: missing Debian packages: $(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')" >&2
    exit 2
fi

# --- a home, a display, JACK --------------------------------------------------------------------
work=$(mktemp -d)
xvfb_pid="" wm_pid="" jack_pid="" daw_pid=""
cleanup() {
    stop_pid "$daw_pid"
    stop_pid "$jack_pid"
    stop_pid "$wm_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "qtractor: interrupted" >&2; exit 130' INT TERM
fail() { echo "qtractor: $*" >&2; exit 2; }
snap() {   # snap NAME: a screenshot kept with the logs, when they are kept
    [ -n "$keep" ] && import -window root "$keep/$1.png" 2> /dev/null
    return 0
}

home="$work/home"
mkdir -p "$home/.vst3" "$home/.config" "$home/tmp"
cp -r "$bundle" "$home/.vst3/"
# No sound card here: ALSA's default device discards everything.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$home/.asoundrc"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/tmp" TMPDIR="$home/tmp"
preload=""
if [ ! -e /dev/snd/seq ]; then
    cc -O2 -shared -fPIC -o "$work/alsa_seq_stand_in.so" "$here/alsa_seq_stand_in.c" || fail "the sequencer's stand-in did not build"
    preload="$work/alsa_seq_stand_in.so"
fi

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break; sleep 0.1; done

# JACK's server named after the work folder, so that runs at the same time do not meet.
JACK_DEFAULT_SERVER="orvan-$(basename "$work")"
export JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
jack_pid=$!
# Ready once its socket is there.
jack_socket="/dev/shm/jack_${JACK_DEFAULT_SERVER}_$(id -u)_0"
for _ in $(seq 50); do [ -S "$jack_socket" ] && break; sleep 0.2; done
[ -S "$jack_socket" ] || { cat "$work/jackd.log"; fail "jackd did not start"; }

# --- Qtractor and its windows -------------------------------------------------------------------
log="$work/qtractor.log"
daw_alive() { kill -0 "$daw_pid" 2> /dev/null; }
window() {   # window PATTERN: the id of the shown Qtractor window whose title matches
    local w
    for w in $(xdotool search --onlyvisible --class qtractor 2> /dev/null); do
        xdotool getwindowname "$w" 2> /dev/null | grep -q -E "$1" && { echo "$w"; return 0; }
    done
    return 1
}
wait_window() {   # wait_window PATTERN SECONDS: prints the window id once it is shown
    local end=$((SECONDS + $2)) w
    while [ $SECONDS -le $end ]; do
        w=$(window "$1") && { echo "$w"; return 0; }
        daw_alive || return 1
        sleep 0.1
    done
    return 1
}
geometry() {   # geometry WINDOW: sets X Y WIDTH HEIGHT as xdotool gives them
    eval "$(xdotool getwindowgeometry --shell "$1" 2> /dev/null)"
    [ -n "${WIDTH:-}" ]
}
area() {   # area WINDOW: sets ax ay aw ah, the window's area on the screen (inside its frame)
    local info
    info=$(xwininfo -id "$1" 2> /dev/null)
    ax=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$info")
    ay=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$info")
    aw=$(awk '/^ *Width:/ { print $NF }' <<< "$info")
    ah=$(awk '/^ *Height:/ { print $NF }' <<< "$info")
    [ -n "$ax" ] && [ -n "$ah" ]
}
keys() {   # keys WINDOW KEY...: keys to a window made active first
    xdotool windowactivate --sync "$1" 2> /dev/null
    shift
    xdotool key --delay 150 "$@"
}
# The share (0 to 1) of an area of the screen in the dark blue-grey of Orvan's panels: pixels no
# brighter than 100 in any channel, their blue at least 5 above their red.
drawn_share() {   # drawn_share X Y WIDTH HEIGHT
    import -window root -crop "$3x$4+$1+$2" +repage rgb:- 2> /dev/null | "$py" -c '
import sys
d = sys.stdin.buffer.read()
n = len(d) // 3
ours = sum(1 for i in range(0, 3 * n, 3) if d[i + 2] - d[i] >= 5 and max(d[i], d[i + 1], d[i + 2]) <= 100)
print("%.3f" % (ours / n if n else 0))'
}
is_drawn() { awk -v s="$(drawn_share "$@")" 'BEGIN { exit !(s >= 0.5) }'; }
wait_drawn() {   # wait_drawn WINDOW SECONDS: prints the milliseconds the view took to be drawn
    local start end now
    start=$(date +%s%N)
    end=$((start / 1000000 + $2 * 1000))
    while :; do
        area "$1" || return 1
        if is_drawn "$ax" "$ay" "$aw" "$ah"; then
            now=$(date +%s%N)
            echo $(((now - start) / 1000000))
            return 0
        fi
        now=$(date +%s%N)
        [ $((now / 1000000)) -ge "$end" ] && return 1
        daw_alive || return 1
        sleep 0.2
    done
}

cd "$home" || fail "no home"
LD_PRELOAD=$preload setsid qtractor > "$log" 2>&1 < /dev/null &
daw_pid=$!
main=$(wait_window ' Qtractor$' 60) || { snap start; tail -20 "$log"; fail "Qtractor's main window did not appear"; }
sleep 3
if error=$(window '^Error'); then   # a message Qtractor shows at start, e.g. about its engine
    echo "qtractor: at start, Qtractor said: $(xdotool getwindowname "$error")"
    keys "$error" Return
    sleep 1
fi

# The session, as a user makes it.
keys "$main" alt+t Return   # Track > Add Track...
track=$(wait_window '^Track' 10) || { snap no-track; fail "no track dialog"; }
keys "$track" alt+a ctrl+Tab alt+a   # Audio; the Plugins page; Add...
list=$(wait_window '^Plugins' 10) || { snap no-list; fail "no plug-in list"; }
keys "$list" Tab End Up Up   # the plug-in type: VST3 (the third from the end: VST3, CLAP, LV2)
sleep 3   # Qtractor scans the VST3 folders
geometry "$list" || fail "the plug-in list has no geometry"
xdotool mousemove $((X + 50)) $((Y + 35)) click --repeat 2 --delay 80 1   # its first entry, Orvan
first=$(wait_window '^Vantorix Orvan' 20) || { snap no-first; tail -20 "$log"; fail "Orvan's window did not open when it was added"; }
sleep 2
close_window() {   # close_window WINDOW: as a window manager's close button does, with its
    # WM_DELETE_WINDOW message, a second time after 5 s if the first passed unheeded; then with
    # openbox's own close button at the right end of the title bar. Returns 2 when only the button
    # closed it.
    local _
    for _ in 1 2; do
        "$py" "$tools" close "$1"
        wait_hidden "$1" 5 && return 0
        daw_alive || return 1
    done
    area "$1" || return 1
    xdotool mousemove "$((ax + aw - 9))" "$((ay - 10))" click 1
    wait_hidden "$1" 5 && return 2
    return 1
}
close_window "$first" || [ $? -eq 2 ] || { snap first-close; fail "Orvan's first window did not close"; }
track=$(window '^Track') && keys "$track" Return   # the track dialog's OK
sleep 1
keys "$main" F9   # View > Mixer
mixer=$(wait_window '^Mixer' 10) || { snap no-mixer; fail "no mixer window"; }
sleep 1
echo "qtractor: Qtractor $(dpkg-query -W -f '${Version}' qtractor 2> /dev/null), Orvan on an audio track, on $DISPLAY"

# --- cycles -------------------------------------------------------------------------------------
opens=0 blank=0 stale=0 failed_opens=0 failed_closes=0 button_closes=0 crashes=0 times=()
started=$SECONDS
for i in $(seq "$cycles"); do
    daw_alive || { crashes=$((crashes + 1)); echo "qtractor: Qtractor died before cycle $i"; tail -12 "$log" | sed 's/^/    /'; break; }
    geometry "$mixer" || { failed_opens=$((failed_opens + 1)); break; }
    # Orvan's entry in the track's strip, from the mixer window's corner.
    xdotool mousemove $((X + 132)) $((Y + 34)) click --repeat 2 --delay 80 1
    if ! w=$(wait_window '^Vantorix Orvan' 5); then
        daw_alive || continue
        failed_opens=$((failed_opens + 1))
        echo "qtractor: cycle $i: the window did not open"
        snap "failed-open-$i"
        continue
    fi
    opens=$((opens + 1))
    if ms=$(wait_drawn "$w" "$paint_s"); then
        times+=("$ms")
        # Covered by Qtractor's main window, then raised again.
        xdotool windowactivate --sync "$main" 2> /dev/null
        sleep 0.5
        xdotool windowactivate --sync "$w" 2> /dev/null
        if ! wait_drawn "$w" 2 > /dev/null; then
            daw_alive || continue
            stale=$((stale + 1))
            echo "qtractor: cycle $i: raised after Qtractor's window covered it, the view was not drawn again"
            snap "stale-$i"
        elif [ "$i" -eq "$cycles" ] && [ -n "${ORVAN_QTRACTOR_PICTURE:-}" ]; then
            import -window root "$ORVAN_QTRACTOR_PICTURE" 2> /dev/null
        fi
    else
        daw_alive || continue
        blank=$((blank + 1))
        area "$w" && echo "qtractor: cycle $i: the view was not drawn within $paint_s s ($(drawn_share "$ax" "$ay" "$aw" "$ah") of it drawn)"
        snap "blank-$i"
    fi
    close_window "$w"
    case $? in
        0) ;;
        2) button_closes=$((button_closes + 1))
           echo "qtractor: cycle $i: Qtractor let both close messages pass; the title bar's close button closed it" ;;
        *) daw_alive || continue
           failed_closes=$((failed_closes + 1))
           echo "qtractor: cycle $i: the window did not close"
           snap "failed-close-$i" ;;
    esac
    sleep 0.3
done
daw_alive || crashes=$((crashes + 1))
[ -n "$keep" ] && cp "$log" "$keep/qtractor.log"
slowest=$(printf '%s\n' "${times[@]:-0}" | sort -n | tail -1)
median=$(printf '%s\n' "${times[@]:-0}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "qtractor: $cycles cycles, $opens opens: $blank not drawn within $paint_s s, $stale not drawn again after being covered," \
     "$failed_opens failed opens, $failed_closes failed closes ($button_closes closed by the title bar's button), $crashes crashes; drawn after $median ms (median), $slowest ms (slowest)," \
     "in $((SECONDS - started)) s"
[ "$blank" -eq 0 ] && [ "$stale" -eq 0 ] && [ "$failed_opens" -eq 0 ] && [ "$failed_closes" -eq 0 ] && [ "$crashes" -eq 0 ]
