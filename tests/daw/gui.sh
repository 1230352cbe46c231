#!/usr/bin/env bash
# Opens and closes Orvan's window in a DAW's window (Debian's Ardour 7) many times, the way a user
# does, with a voice playing in a loop, and counts the times the DAW dies. Everything runs on a
# virtual X display of its own, in a temporary home folder (the user's DAW settings, plug-in
# folders and display are never touched).
#
#   usage: tests/daw/gui.sh [--measure] <path to "Vantorix Orvan.vst3" or to vantorix-orvan.lv2>
#          tests/daw/gui.sh --measure <bundle> <bundle>...   each measured in turn, then side by side
#          tests/daw/gui.sh --peers <bundle>...   beside other plug-ins' windows, in interleaved rounds
#
# An LV2 bundle (its folder's name ends ".lv2") is the only LV2 folder the DAW looks in; its window
# is the plug-in's own X11 view, which the DAW embeds in a window of its own as it does the VST3's.
#
# Cycles: the plug-in's entry in the mixer strip is double-clicked, the window must appear, stays
# open for 0.1-2 s (clicked once halfway, where the view has no control), is closed and stays
# closed for 0.1-1 s (a fixed pseudo-random sequence).
#   1. under a window manager (openbox), closed with its title bar's close button or Alt+F4, in
#      turn;
#   2. with no window manager, closed by the WM_DELETE_WINDOW message a window manager sends.
# The DAW hides the plug-in's window on close; it keeps the VST3's view, and frees the LV2's UI (a
# new one is made at each open).
# A crash is the DAW's process gone or an X error in its log. After one, the log's end is
# printed and the DAW started again on the same session, and the cycles go on.
# The last line sums up; the exit status is non-zero after any crash, failed open or failed close
# (the window still shown and the DAW's window no longer drawing). A window the DAW keeps open
# while it goes on drawing is the DAW's choice: counted and reported, not failed.
#
# --typing: what a new user does in the first window of the DAW's life, with the transport stopped
# (so that nothing else in the view moves): the mouse rests on a switch, whose hover light and
# hover tip must show without any click; then a value is typed into three value boxes in turn,
# each opened with a click and ended with Return, and the session, saved, must hold the three
# values. Pictures of both in ORVAN_GUI_LOGS when it is set. Exits non-zero when one fails.
#
# --measure: with the transport looping, the CPU time of the DAW's GUI thread as a share of one
# core, over ORVAN_GUI_MEASURE_SECONDS each: before the window is first opened, with it open at its
# own size, after it is closed, and with it open at 1700 x 1000; how often the open view is drawn;
# and, when it is shown again, how long its view takes to draw itself. With more than one bundle,
# each is measured in a DAW of its own in turn, and the figures are printed side by side.
#
# --peers: what a shown window costs the whole DAW, per megapixel of the window, beside Debian's
# peers in the same DAW and with the same signal: Calf's Deesser and LSP's stereo compressor in
# their own windows (LV2), and the DAW's own generic window for its ACE compressor. Each bundle
# given (Orvan, maybe built from different commits) and each peer is measured as --measure does,
# the window never opened (a) and shown at its opening size (b) (each bundle's also enlarged to
# 1700 x 1000 (d)), in ORVAN_GUI_ROUNDS rounds that take every subject in turn (A B C A B C), so
# that a machine busy with other work weighs on all alike. It prints each run's figures and a
# table: the GUI thread's and the whole DAW's extra share of one core with the window shown, and
# the whole DAW's extra share per megapixel of the plug-in window as the DAW shows it (its title
# strip and toolbar included), each as the lowest and highest of the rounds. Figures, not a test:
# it fails only when a run fails.
#
# Environment:
#   ORVAN_GUI_CYCLES=100        cycles under the window manager
#   ORVAN_GUI_CYCLES_NOWM=50    cycles with no window manager
#   ORVAN_GUI_SEED=1            seed of the open/closed durations
#   ORVAN_GUI_OPEN_MS=100-2000, ORVAN_GUI_CLOSED_MS=100-1000   their ranges
#   ORVAN_GUI_WM_CLOSE=both     or "button" (title bar) or "keys" (Alt+F4)
#   ORVAN_GUI_TOUCH=550,45      where the open window's view is clicked once, or "none"
#   ORVAN_GUI_ON_CRASH=restart  or "stop": end the run at the first crash
#   ORVAN_GUI_MEASURE_SECONDS=20
#   ORVAN_GUI_MEASURE_ENLARGE=1 (--measure) 0: only (a) and (b), no closing and enlarging
#   ORVAN_GUI_ROUNDS=2          (--peers) rounds
#   ORVAN_GUI_PROFILE=<file>    (--measure) perf records the DAW's process while (b) is measured,
#                               with call graphs (Debian's linux-perf)
#   ORVAN_GUI_PICTURE=<png>     (--measure) a screenshot right after the window's view is drawn again
#                               following a closed period with audio playing
#   ORVAN_GUI_LOGS=<folder>     keeps the DAW's logs and screenshots of failures there
#   ORVAN_GUI_XTRACE=1          the DAW talks to the display through xtrace, and the X errors
#                               any of its connections got are listed at the end: those the
#                               plug-in's own connection keeps to itself show there too
#   ORVAN_GUI_PLUGIN / ORVAN_GUI_PLUGIN_TYPE: another plug-in to drive, e.g. one of the DAW's
#       own ("ACE Compressor (stereo)", LV2; no bundle argument then), to check this script itself
#   ORVAN_DEPS_DIR              where scripts/setup.sh put the voice recordings (audio-2/)
#
# Debian packages needed: ardour xvfb openbox xdotool x11-utils imagemagick python3 python3-xlib
# (and xtrace for ORVAN_GUI_XTRACE=1; calf-plugins and lsp-plugins-lv2 for --peers; linux-perf for
# ORVAN_GUI_PROFILE)
set -uo pipefail

if [ "${1:-}" = "--peers" ]; then
    shift
    [ $# -ge 1 ] || { echo "usage: tests/daw/gui.sh --peers <bundle>..." >&2; exit 2; }
    lacking=()
    [ -d /usr/lib/lv2/calf.lv2 ] || lacking+=(calf-plugins)
    [ -d /usr/lib/lv2/lsp-plugins.lv2 ] || lacking+=(lsp-plugins-lv2)
    if [ ${#lacking[@]} -gt 0 ]; then
        echo "gui: missing Debian packages: ${lacking[*]}" >&2
        exit 2
    fi
    # name|plug-in|type|bundle
    subjects=()
    i=0
    for each in "$@"; do
        i=$((i + 1))
        subjects+=("Orvan $i|||$each")
        echo "gui: Orvan $i is $each"
    done
    subjects+=("Calf Deesser|Calf Deesser|LV2|" "LSP Compressor Stereo|LSP Compressor Stereo|LV2|"
               "ACE Compressor, generic window|ACE Compressor (stereo)|LV2|")
    figures=$(mktemp)
    for round in $(seq "${ORVAN_GUI_ROUNDS:-2}"); do
        for subject in "${subjects[@]}"; do
            IFS='|' read -r name peer peer_type each <<< "$subject"
            echo "gui: round $round: $name (load average $(cut -d' ' -f1-3 /proc/loadavg))"
            out=$(mktemp)
            if [ -n "$each" ]; then
                ORVAN_GUI_MEASURE_ENLARGE=1 "${BASH_SOURCE[0]}" --measure "$each" > "$out" 2>&1
            else
                ORVAN_GUI_MEASURE_ENLARGE=0 ORVAN_GUI_PLUGIN="$peer" ORVAN_GUI_PLUGIN_TYPE="$peer_type" \
                    "${BASH_SOURCE[0]}" --measure > "$out" 2>&1
            fi
            status=$?
            sed 's/^/    /' "$out"
            sed -n "s|^gui: measure: |$name	$round	|p" "$out" >> "$figures"
            rm -f "$out"
            [ $status -eq 0 ] || { rm -f "$figures"; exit 1; }
        done
    done
    # Per subject and shown state: the extra share over (a) of the same run, and per megapixel.
    echo "gui: peers: extra % of one core with the window shown (lowest-highest of ${ORVAN_GUI_ROUNDS:-2} rounds):"
    awk -F'\t' '
        function num(text, key,   v) { if (!match(text, key " +[0-9.]+")) return ""; v = substr(text, RSTART, RLENGTH); sub(key " +", "", v); return v + 0 }
        function keep(k, v) { if (!(k in lo) || v < lo[k]) lo[k] = v; if (!(k in hi) || v > hi[k]) hi[k] = v }
        $3 ~ /^\(a\)/ { g0[$1, $2] = num($3, "GUI thread"); p0[$1, $2] = num($3, "whole DAW") }
        $3 ~ /^window / { split(substr($3, 8), wh, /[x ]/); state = wh[3]; px[$1, $2, state] = wh[1] * wh[2]; size[$1, state] = wh[1] "x" wh[2] }
        $3 ~ /^\((b|d)\) open/ && $3 ~ /GUI thread/ {
            state = substr($3, 2, 1)
            if (!(($1, state) in seen)) { seen[$1, state] = 1; order[++n] = $1 SUBSEP state }
            g[$1, $2, state] = num($3, "GUI thread") - g0[$1, $2]; p[$1, $2, state] = num($3, "whole DAW") - p0[$1, $2]
        }
        END {
            for (k in g) { split(k, f, SUBSEP); s = f[1] SUBSEP f[3]; keep(s SUBSEP "g", g[k]); keep(s SUBSEP "p", p[k])
                           if (px[k] > 0) keep(s SUBSEP "m", p[k] / (px[k] / 1e6)) }
            printf "    %-40s %-10s %15s %15s %22s\n", "window", "size", "GUI thread", "whole DAW", "whole DAW per Mpx"
            for (i = 1; i <= n; i++) {
                split(order[i], f, SUBSEP); s = order[i]
                printf "    %-40s %-10s %6.1f - %5.1f %6.1f - %5.1f %13.1f - %5.1f\n", f[1] (f[2] == "d" ? " (enlarged)" : ""), size[f[1], f[2]],
                       lo[s SUBSEP "g"], hi[s SUBSEP "g"], lo[s SUBSEP "p"], hi[s SUBSEP "p"], lo[s SUBSEP "m"], hi[s SUBSEP "m"]
            }
        }' "$figures"
    rm -f "$figures"
    exit 0
fi

measure=0 typing=0
if [ "${1:-}" = "--measure" ]; then measure=1; shift; fi
if [ "${1:-}" = "--typing" ]; then typing=1; shift; fi
plugin=${ORVAN_GUI_PLUGIN:-Vantorix Orvan}
plugin_type=${ORVAN_GUI_PLUGIN_TYPE:-VST3}
bundle=${1:-}
bundle=${bundle%/}
case "$bundle" in *.lv2) plugin_type=LV2 ;; esac
if { [ "$plugin_type" = VST3 ] || [ -n "$bundle" ]; } && [ ! -d "$bundle" ]; then
    echo "usage: tests/daw/gui.sh [--measure|--typing] <path to \"Vantorix Orvan.vst3\" or to vantorix-orvan.lv2>" >&2
    exit 2
fi
if [ $measure -eq 1 ] && [ $# -gt 1 ]; then
    # Each bundle in a DAW of its own, one after the other, and the figures side by side.
    figures=$(mktemp)
    for each in "$@"; do
        echo "gui: measuring $each"
        out=$(mktemp)
        "${BASH_SOURCE[0]}" --measure "$each" > "$out" 2>&1
        status=$?
        cat "$out"
        sed -n "s|^gui: measure: |$(basename "$each")	|p" "$out" >> "$figures"
        rm -f "$out"
        [ $status -eq 0 ] || { rm -f "$figures"; exit 1; }
    done
    echo "gui: side by side: the GUI thread's share of one core, and the time a view shown again takes to draw:"
    awk -F'\t' '{
            label = $2; value = ""
            if (match(label, / +GUI thread +[0-9.]+ %/)) {
                value = substr(label, RSTART, RLENGTH); sub(/ +GUI thread +/, "", value); label = substr(label, 1, RSTART - 1)
            } else if (match(label, /after [^ ]+ ms$/)) {
                value = substr(label, RSTART + 6); label = substr(label, 1, RSTART + 4)
            } else if (match(label, /drawn [0-9]+ times a second$/)) {
                value = substr(label, RSTART + 6); sub(/ times a second/, "/s", value); label = substr(label, 1, RSTART + 5)
            }
            if (!(label in row)) order[++n] = label
            row[label] = row[label] sprintf("  %s %8s", $1, value)
        }
        END { for (i = 1; i <= n; i++) printf "    %-34s%s\n", order[i], row[order[i]] }' "$figures"
    rm -f "$figures"
    exit 0
fi
cycles=${ORVAN_GUI_CYCLES:-100}
cycles_nowm=${ORVAN_GUI_CYCLES_NOWM:-50}
seed=${ORVAN_GUI_SEED:-1}
on_crash=${ORVAN_GUI_ON_CRASH:-restart}
measure_seconds=${ORVAN_GUI_MEASURE_SECONDS:-20}
keep=${ORVAN_GUI_LOGS:-}
[ -z "$keep" ] || mkdir -p "$keep"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools="$here/gui_tools.py"
# shellcheck source=lib.sh
. "$here/lib.sh"
deps_dir=${ORVAN_DEPS_DIR:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/orvan}
voices=("$deps_dir/audio-2/sibilants.wav" "$deps_dir/audio-2/Side_Left.wav")

# --- what this needs ----------------------------------------------------------------------------
missing=()
need() { command -v "$1" > /dev/null 2>&1 || missing+=("$2"); }
# shellcheck source=ardour.sh
. "$here/ardour.sh"
[ -n "$ardour_lua" ] || missing+=(ardour)
need ardour ardour
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xwininfo x11-utils
need import imagemagick
xtrace_mode=${ORVAN_GUI_XTRACE:-0}
[ "$xtrace_mode" = 1 ] && need xtrace xtrace
# Debian's own Python, which has Debian's python3-xlib (another python3 may come first on PATH).
py=/usr/bin/python3
[ -x "$py" ] || missing+=(python3)
[ -x "$ardour_lib/ardour-vst3-scanner" ] || missing+=(ardour)
"$py" -c 'import Xlib' 2> /dev/null || missing+=(python3-xlib)
if [ ${#missing[@]} -gt 0 ]; then
    echo "gui: missing Debian packages: $(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')(scripts/setup.sh installs them)" >&2
    exit 2
fi
for voice in "${voices[@]}"; do
    [ -f "$voice" ] || { echo "gui: no voice recording at $voice (scripts/setup.sh makes them)" >&2; exit 2; }
done

# --- a home, a display, a session -----------------------------------------------------------------
work=$(mktemp -d)
xvfb_pid="" wm_pid="" daw_pid="" xtrace_pid=""
cleanup() {
    stop_pid "$daw_pid"
    stop_pid "$wm_pid"
    stop_pid "$xtrace_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "gui: interrupted" >&2; exit 130' INT TERM
fail() { echo "gui: $*" >&2; exit 2; }

home="$work/home"
config="$home/.config/$ardour_config"
mkdir -p "$home/.vst3" "$config"
touch "$config/.a$ardour_major"   # the DAW has been run before: no first-run assistant
# The dummy backend, started at once with the settings the session was made with, and no plug-in
# scan at start (the bundle is indexed below).
cat > "$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
# The main window at a known place and size, so the mixer strip's entries are where expected, and
# no dialog about the locked-memory limit over it (Ardour 8 shows one at each start where the
# limit is below most of the memory, until it is told not to).
cat > "$config/instant.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1600" h="1000"/>
  <no-memory-warning/>
</instant>
XML
if [ "$plugin_type" = LV2 ] && [ -n "$bundle" ]; then
    mkdir -p "$home/.lv2"
    cp -r "$bundle" "$home/.lv2/"
    # Only this copy: not an installed one, nor whatever the caller's LV2_PATH holds.
    export LV2_PATH="$home/.lv2"
fi
if [ "$plugin_type" = VST3 ]; then
    cp -r "$bundle" "$home/.vst3/"
    # The DAW trusts its index of a bundle only when the index is newer than the bundle.
    find "$home/.vst3" -exec touch -d '2 minutes ago' {} +
    HOME="$home" LD_LIBRARY_PATH=$ardour_lib "$ardour_lib/ardour-vst3-scanner" -q \
        "$home/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "the bundle's scan failed"; }
fi

# The session's name must not hold the plug-in's: the main window's title holds the session's.
pristine="$work/pristine/cycles"
# The headless interpreter gets no display: the plug-in's framework, given none, tries :0, which
# on a shared machine may be someone else's virtual display, and ends the DAW when that one goes.
DISPLAY=:65535 HOME="$home" ORVAN_GUI_SESSION="$pristine" ORVAN_GUI_PLUGIN="$plugin" ORVAN_GUI_PLUGIN_TYPE="$plugin_type" \
    timeout 180 "$ardour_lua" "$here/gui_session.lua" > "$work/session.log" 2>&1
grep -q '^SESSION READY' "$work/session.log" || { tail -30 "$work/session.log"; fail "the session could not be made"; }
"$py" "$tools" fill-take "$pristine" "${voices[@]}" || fail "the voice could not be put into the session"

# A display of our own: -displayfd picks a free number and writes it when the server is ready.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
export HOME="$home"

# The display the DAW is started on: ours, or xtrace's stand-in for it, which passes everything
# through and writes each X error it passes (with the number of the connection it was on).
daw_display=$DISPLAY
start_xtrace() {
    local n=$((${DISPLAY#:} + 1))
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    xtrace -n -k -d "$DISPLAY" -D ":$n" -o >(grep --line-buffered -a -E '^[0-9]+:>:[0-9a-f]+:Error ' > "$work/xerrors.txt") \
        > "$work/xtrace.log" 2>&1 &
    xtrace_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] || { cat "$work/xtrace.log"; fail "xtrace did not start"; }
    daw_display=":$n"
}
# X errors by connection and request, e.g. "002 BadWindow in QueryTree: 1".
xerrors() {
    awk -F: '{
        split($4, e, " "); sub(/^[0-9]+=/, "", e[2])
        match($0, /major=[0-9]+/); major = substr($0, RSTART + 6, RLENGTH - 6)
        name["2"] = "ChangeWindowAttributes"; name["3"] = "GetWindowAttributes"; name["12"] = "ConfigureWindow"
        name["14"] = "GetGeometry"; name["15"] = "QueryTree"; name["18"] = "ChangeProperty"
        name["20"] = "GetProperty"; name["40"] = "TranslateCoordinates"; name["42"] = "SetInputFocus"
        count[$1 " Bad" e[2] " in " (major in name ? name[major] : "request " major)]++
    } END { for (k in count) print "    connection " k ": " count[k] }' "$work/xerrors.txt" | sort
}

start_wm() {
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0; sleep 0.1; done
    fail "openbox did not start"
}

# --- the DAW ------------------------------------------------------------------------------------
runs=0 log="" main="" main_x=0 main_y=0
snap() {   # snap NAME: a screenshot kept with the logs, when they are kept
    [ -n "$keep" ] && import -window root "$keep/$1.png" 2> /dev/null
    return 0
}
visible() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1; }
wait_visible() {   # wait_visible PATTERN SECONDS: prints the window id once it is shown
    local end=$((SECONDS + $2)) w
    while [ $SECONDS -le $end ]; do
        w=$(visible "$1")
        [ -n "$w" ] && { echo "$w"; return 0; }
        daw_alive || return 1
        sleep 0.05
    done
    return 1
}
origin() {   # origin WINDOW: sets ox, oy to the window's top left corner on the screen
    local info
    info=$(xwininfo -id "$1" 2> /dev/null)
    ox=$(awk '/Absolute upper-left X/ { print $4 }' <<< "$info")
    oy=$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$info")
    [ -n "$ox" ] && [ -n "$oy" ]
}
daw_alive() { kill -0 "$daw_pid" 2> /dev/null && ! grep -q 'X Window System error' "$log" 2> /dev/null; }
focus_main() {
    if [ -n "$wm_pid" ]; then xdotool windowactivate --sync "$main" 2> /dev/null
    else xdotool windowfocus --sync "$main" 2> /dev/null; fi
    return 0
}
# The primary clock, in the transport bar that every page of the main window shows: it changes
# between two looks a second apart only while the transport rolls.
clock() { import -window root -crop "140x24+$((main_x + 511))+$((main_y + 30))" rgb:- 2> /dev/null | md5sum; }
rolling() { local a; a=$(clock); sleep 1; [ "$a" != "$(clock)" ]; }

start_daw() {
    runs=$((runs + 1))
    log="$work/daw-$runs.log"
    rm -rf "$work/session" && cp -r "$pristine" "$work/session"
    DISPLAY=$daw_display setsid ardour -n -a "$work/session/cycles.ardour" > "$log" 2>&1 &
    daw_pid=$!
    main=$(wait_visible ' - Ardour$' 90) || { snap "start-$runs"; tail -20 "$log"; fail "the DAW's main window did not appear"; }
    sleep 2   # the editor's first drawing
    origin "$main" || fail "the main window has no geometry"
    main_x=$ox main_y=$oy
    focus_main
    xdotool key --clearmodifiers alt+m   # from the editor (shown at start) to the mixer
    sleep 1
    for _ in 1 2 3; do
        rolling && return 0
        focus_main
        xdotool key --clearmodifiers l   # loop playback
        sleep 1
    done
    snap "not-rolling-$runs"
    fail "the transport does not roll"
}

# Where the plug-in's entry sits in the track's mixer strip, from the main window's corner.
entry_x=392 entry_y=215
# The plug-in window's title is the track's name and the plug-in's (searched as a regular
# expression, which the names are escaped for).
# shellcheck disable=SC2001,SC2016  # a sed expression, escaping what a regular expression reads
title="^Voice: $(sed 's/[][\\.*^$(){}+?|]/\\&/g' <<< "$plugin") "
open_window() {   # double-clicks the entry; prints the window id once it is shown
    xdotool mousemove "$((main_x + entry_x))" "$((main_y + entry_y))" click --repeat 2 --delay 60 1
    wait_visible "$title" 5
}
# Closing through the window manager, as a user does: with the close button at the right end of
# the title bar openbox draws, or with openbox's Alt+F4 on the focused window; "both" takes turns.
wm_close=${ORVAN_GUI_WM_CLOSE:-both}
closes=0
close_by_wm() {
    closes=$((closes + 1))
    if [ "$wm_close" = keys ] || { [ "$wm_close" = both ] && [ $((closes % 2)) -eq 0 ]; }; then
        xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 2> /dev/null
        return 0
    fi
    origin "$1" || return 1
    local width
    width=$(xwininfo -id "$1" | awk '/Width:/ { print $2 }')
    xdotool mousemove "$((ox + width - 9))" "$((oy - 10))" click 1
}
# With no window manager, the message one would send. The DAW now and then lets a first one pass
# unheeded (its own plug-in windows too); a user would click again, so after a second with the
# window still shown the message goes again, up to four times, and such closes are counted. Once in
# a few hundred closes the DAW heeds none of the four; a user would then click somewhere else in
# the DAW's window first (which ends whatever the DAW was still in the middle of) and try again.
repeated_closes=0 clicked_closes=0
close_by_message() {
    local try
    for try in 1 2 3 4; do
        "$py" "$tools" close "$1"
        wait_hidden "$1" 1 && return 0
        daw_alive || return 1
        [ "$try" -eq 1 ] && repeated_closes=$((repeated_closes + 1))
    done
    # An empty spot of the mixer window, below the strips.
    xdotool mousemove "$((main_x + 900))" "$((main_y + 900))" click 1
    for try in 1 2 3 4; do
        "$py" "$tools" close "$1"
        wait_hidden "$1" 1 && { clicked_closes=$((clicked_closes + 1)); return 0; }
        daw_alive || return 1
    done
}

# --- cycles -------------------------------------------------------------------------------------
crashes=0 failed_opens=0 failed_closes=0 unheeded_closes=0 stopped=0
crashed() {   # records a crash; the DAW is started again unless told to stop
    local status
    crashes=$((crashes + 1))
    # After an X error the DAW is on its way out; one still there after 2 s is ended here.
    for _ in $(seq 20); do kill -0 "$daw_pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$daw_pid" 2> /dev/null
    wait "$daw_pid" 2> /dev/null
    status=$?
    echo "gui: crash $crashes ($1, cycle $2; exit status $status); the DAW's log ends:"
    if grep -q 'X Window System error' "$log"; then
        grep -A6 'X Window System error' "$log" | head -12 | sed 's/^/    /'
    else
        tail -12 "$log" | sed 's/^/    /'
    fi
    [ -n "$keep" ] && cp "$log" "$keep/crash-$crashes.log"
    if [ "$on_crash" = stop ]; then stopped=1; return; fi
    start_daw
}

pause() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }
# Halfway through the open time, a click on the plug-in's view where it has no control (Orvan's
# title bar), as a user who has used the plug-in does: the view gets a button press, and asks for
# the keyboard focus. ORVAN_GUI_TOUCH: the spot from the view's corner, or "none".
touch=${ORVAN_GUI_TOUCH:-550,45}
touch_view() {
    local vw vh vx vy
    [ "$touch" = none ] && return 0
    read -r vw vh vx vy < <(view_geometry "$1")
    [ -n "$vy" ] && [ "$vw" -gt "${touch%,*}" ] && [ "$vh" -gt "${touch#*,}" ] || return 0
    xdotool mousemove $((vx + ${touch%,*})) $((vy + ${touch#*,})) click 1
}

# cycle_set NAME COUNT CLOSER: the cycles of one kind, with the durations from the sequence
position=0
cycle_set() {
    local name=$1 count=$2 closer=$3 i=0 open_ms shut_ms w
    local c0=$crashes f0=$failed_opens g0=$failed_closes r0=$repeated_closes k0=$clicked_closes u0=$unheeded_closes
    while [ $i -lt "$count" ] && [ $stopped -eq 0 ]; do
        read -r open_ms shut_ms <<< "${durations[$position]}"
        position=$((position + 1))
        i=$((i + 1))
        if ! w=$(open_window); then
            if ! daw_alive; then crashed "$name" "$i"; continue; fi
            failed_opens=$((failed_opens + 1))
            echo "gui: $name cycle $i: the window did not open"
            snap "failed-open-$failed_opens"
            continue
        fi
        pause $((open_ms / 2))
        touch_view "$w"
        pause $((open_ms - open_ms / 2))
        daw_alive || { crashed "$name" "$i"; continue; }
        $closer "$w"
        if ! wait_hidden "$w" 5; then
            if ! daw_alive; then crashed "$name" "$i"; continue; fi
            # A DAW whose window still moves (its clock, or the plug-in's view, which the DAW's
            # own thread draws) is alive and chose to keep the window; one that no longer draws
            # has hung, which is counted as a failure.
            snap "unclosed-$name-$i"
            if rolling; then
                unheeded_closes=$((unheeded_closes + 1))
                echo "gui: $name cycle $i: the DAW kept the window open, its window still drawing"
            else
                failed_closes=$((failed_closes + 1))
                echo "gui: $name cycle $i: the window did not close, and the DAW's window stopped drawing"
            fi
            "$py" "$tools" close "$w"
            wait_hidden "$w" 5 || { daw_alive || crashed "$name" "$i"; continue; }
        fi
        pause "$shut_ms"
        daw_alive || crashed "$name" "$i"
    done
    local again=""
    [ $repeated_closes -gt "$r0" ] && again+=", $((repeated_closes - r0)) closes took the message again"
    [ $clicked_closes -gt "$k0" ] && again+=", $((clicked_closes - k0)) after a click elsewhere"
    [ $unheeded_closes -gt "$u0" ] && again+=", $((unheeded_closes - u0)) left open by the DAW while it kept drawing"
    [ -n "$again" ] && again=" (${again#, })"
    summary+=("$name: $i cycles, $((crashes - c0)) crashes, $((failed_opens - f0)) failed opens, $((failed_closes - g0)) failed closes$again")
}

# --- the GUI thread's CPU -----------------------------------------------------------------------
ticks() { awk '{ print $14 + $15 }' "$1" 2> /dev/null; }   # utime + stime of a /proc stat file
share() {   # share NAME: GUI thread, whole DAW and X server, in % of one core over the period
    local hz g0 p0 x0 g1 p1 x1 t0 t1
    hz=$(getconf CLK_TCK)
    g0=$(ticks "/proc/$daw_pid/task/$daw_pid/stat") p0=$(ticks "/proc/$daw_pid/stat") x0=$(ticks "/proc/$xvfb_pid/stat")
    t0=$(date +%s.%N)
    sleep "$measure_seconds"
    g1=$(ticks "/proc/$daw_pid/task/$daw_pid/stat") p1=$(ticks "/proc/$daw_pid/stat") x1=$(ticks "/proc/$xvfb_pid/stat")
    t1=$(date +%s.%N)
    daw_alive || { echo "gui: the DAW died while measuring ($1)"; exit 1; }
    awk -v n="$1" -v g=$((g1 - g0)) -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        'BEGIN { s = t1 - t0; printf "gui: measure: %-34s GUI thread %5.1f %%, whole DAW %5.1f %%, X server %5.1f %%\n", n, 100 * g / hz / s, 100 * p / hz / s, 100 * x / hz / s }'
}
view_geometry() {   # view_geometry WINDOW: "width height x y" (on the screen) of the plug-in's own
    # view, the largest window inside the DAW's window; nothing when there is none
    xwininfo -tree -id "$1" 2> /dev/null | awk '
        /^ +0x/ && match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/) {
            split(substr($0, RSTART, RLENGTH), g, /[x+ ]+/)
            if (g[1] * g[2] > best && g[1] > 1) { best = g[1] * g[2]; found = g[1] " " g[2] " " g[5] " " g[6] }
        }
        END { if (found != "") print found }'
}
plugin_view_size() {
    local width height
    read -r width height _ < <(view_geometry "$1")
    echo "${width:-no view}${height:+x$height}"
}

measure_run() {
    local w
    [ "$(cat "/proc/$daw_pid/task/$daw_pid/comm")" = ArdourGUI ] || fail "the DAW's main thread is not its GUI thread"
    sleep 3
    share "(a) never opened"
    w=$(open_window) || fail "the window did not open"
    sleep 2
    echo "gui: measure: window $(window_size "$w") b"
    local profiler=""
    if [ -n "${ORVAN_GUI_PROFILE:-}" ]; then
        perf record -q --call-graph dwarf,16384 -F 199 -p "$daw_pid" -o "$ORVAN_GUI_PROFILE" -- sleep "$measure_seconds" > "$work/perf.log" 2>&1 &
        profiler=$!
    fi
    share "(b) open, its own size $(plugin_view_size "$w")"
    [ -n "$profiler" ] && wait "$profiler" && echo "gui: measure: (b) profiled into $ORVAN_GUI_PROFILE"
    [ "${ORVAN_GUI_MEASURE_ENLARGE:-1}" = 0 ] && return 0
    # How often the view is drawn while the voice plays: its sibilance history moves at each frame.
    local vw vh vx vy
    read -r vw vh vx vy < <(view_geometry "$w")
    [ -n "$vy" ] && echo "gui: measure: (b) open, its history drawn $("$py" "$tools" changes $((vx + 60)) $((vy + 130)) 200 80 5) times a second"
    close_by_wm "$w"
    wait_hidden "$w" 5 || fail "the window did not close"
    sleep 2
    share "(c) closed (hidden)"
    w=$(open_window) || fail "the window did not open again"
    # How long the view, shown again, takes to draw itself (from the moment it is seen shown).
    read -r vw vh vx vy < <(view_geometry "$w")
    [ -n "$vy" ] && echo "gui: measure: shown again, its view drawn after $("$py" "$tools" drawn "$vx" "$vy" "$vw" "$vh" 5) ms"
    if [ -n "${ORVAN_GUI_PICTURE:-}" ]; then
        import -window root "$ORVAN_GUI_PICTURE" && echo "gui: picture right after its view is drawn again: $ORVAN_GUI_PICTURE"
    fi
    sleep 1
    resize_view "$w" 1700 1000
    sleep 2
    echo "gui: measure: window $(window_size "$w") d"
    share "(d) open, $(plugin_view_size "$w")"
}
window_size() {   # window_size WINDOW: the DAW's window holding the plug-in, as WIDTHxHEIGHT
    xwininfo -id "$1" 2> /dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
# Pixels that differ between two pictures of the view, with the given rectangles (x0,y0,x1,y1 in
# the view) left out of the count.
differing() {   # differing A.png B.png RECT...
    local a=$1 b=$2 draw=() r
    shift 2
    for r in "$@"; do draw+=(-draw "rectangle $r"); done
    convert "$a" -fill black "${draw[@]}" "$work/a.png" && convert "$b" -fill black "${draw[@]}" "$work/b.png" \
        && compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}
typing_run() {
    local w vw vh vx vy shots=$work/typing box parameter x y typed value failures=0
    mkdir -p "$shots"
    focus_main
    xdotool key --clearmodifiers space   # the transport stopped: the history and meters stand still
    sleep 1
    ! rolling || fail "the transport does not stop"
    w=$(open_window) || fail "the window did not open"
    sleep 3
    read -r vw vh vx vy < <(view_geometry "$w")
    [ "$vw" = 1000 ] && [ "$vh" = 580 ] || fail "the view is ${vw:-?} x ${vh:-?}, not its opening size"
    xdotool windowactivate --sync "$w" 2> /dev/null || true
    sleep 1
    # 1. The first hover of the window's first showing: the mouse comes from outside onto the
    # sibilance section's WIDE switch and rests there; no click anywhere before.
    # (The window opens where the DAW puts it, maybe under the mouse: the mouse goes off it first.)
    xdotool mousemove 1910 1190
    sleep 1.5
    import -window root -crop "${vw}x${vh}+${vx}+${vy}" +repage "$shots/before-hover.png"
    xdotool mousemove $((vx + 480)) $((vy + 400))
    sleep 0.2
    xdotool mousemove $((vx + 524)) $((vy + 407))
    sleep 2.5
    import -window root -crop "${vw}x${vh}+${vx}+${vy}" +repage "$shots/hover.png"
    # The switch alone (all but its rectangle left out), then all but the switch, the header and
    # the output column, whose lights move on their own: the tip, a box of text beside the mouse.
    local pill="472,390 578,424" light tip
    light=$(differing "$shots/before-hover.png" "$shots/hover.png" "0,0 999,389" "0,425 999,579" "0,390 471,424" "579,390 999,424")
    tip=$(differing "$shots/before-hover.png" "$shots/hover.png" "$pill" "0,0 999,70" "860,0 999,579")
    echo "gui: typing: on the first hover, the switch's light changed $light pixels and the tip $tip"
    [ "${light:-0}" -gt 200 ] || { echo "gui: FAIL: no hover light on the first hover" >&2; failures=$((failures + 1)); }
    [ "${tip:-0}" -gt 3000 ] || { echo "gui: FAIL: no hover tip on the first hover" >&2; failures=$((failures + 1)); }
    # 2. Three values typed into three boxes in the same opening.
    for box in "Pops Amount|670|508|20" "Output|929|515|-6" "Sibilance Threshold|524|292|-40"; do
        IFS='|' read -r parameter x y typed <<< "$box"
        xdotool mousemove $((vx + x)) $((vy + y)) click 1
        sleep 0.7
        printf %s "$typed" | xdotool type --delay 80 --file -
        xdotool key Return
        sleep 0.7
    done
    import -window root -crop "${vw}x${vh}+${vx}+${vy}" +repage "$shots/typed.png"
    focus_main
    xdotool key --clearmodifiers ctrl+s
    sleep 3
    for box in "Pops Amount|20" "Output|-6" "Sibilance Threshold|-40"; do
        IFS='|' read -r parameter typed <<< "$box"
        value=$(grep -o "<Controllable name=\"$parameter\" [^>]* value=\"[^\"]*\"" "$work/session/cycles.ardour" | sed 's/.* value="\([^"]*\)"/\1/' | head -1)
        echo "gui: typing: $parameter: typed $typed, saved ${value:-nothing}"
        awk -v a="${value:-nan}" -v b="$typed" 'BEGIN { exit !(a - b < 0.001 && b - a < 0.001) }' \
            || { echo "gui: FAIL: $parameter: \"$typed\" typed into its box, the session holds ${value:-nothing}" >&2; failures=$((failures + 1)); }
    done
    [ -n "$keep" ] && cp "$shots"/*.png "$keep/"
    [ $failures -eq 0 ]
}
resize_view() {   # resize_view WINDOW WIDTH HEIGHT: the DAW's window grown so the view gets the size
    local w=$1 size dw dh
    size=$(plugin_view_size "$w")
    [ "$size" = "no view" ] && return 0
    read -r dw dh < <(xwininfo -id "$w" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    xdotool windowsize --sync "$w" $((dw + $2 - ${size%x*})) $((dh + $3 - ${size#*x})) 2> /dev/null
}

# --- the run ------------------------------------------------------------------------------------
started=$SECONDS
[ "$xtrace_mode" = 1 ] && start_xtrace
start_wm
start_daw
echo "gui: the DAW plays the voice in a loop on $DISPLAY"

if [ $measure -eq 1 ]; then
    measure_run
    exit 0
fi
if [ $typing -eq 1 ]; then
    typing_run
    exit
fi

open_range=${ORVAN_GUI_OPEN_MS:-100-2000} shut_range=${ORVAN_GUI_CLOSED_MS:-100-1000}
mapfile -t durations < <("$py" "$tools" sequence "$seed" $((cycles + cycles_nowm)) \
    "${open_range%-*}" "${open_range#*-}" "${shut_range%-*}" "${shut_range#*-}")
summary=()
cycle_set "window manager" "$cycles" close_by_wm
if [ $stopped -eq 0 ] && [ "$cycles_nowm" -gt 0 ]; then
    stop_pid "$wm_pid"; wm_pid=""
    sleep 1
    origin "$main" && main_x=$ox main_y=$oy
    cycle_set "no window manager" "$cycles_nowm" close_by_message
fi
if [ "$xtrace_mode" = 1 ]; then
    echo "gui: X errors the DAW's connections got (the first connection is the DAW's own):"
    xerrors | grep . || echo "    none"
fi
line=$(printf '%s; ' "${summary[@]}")
echo "gui: ${line%; } in $((SECONDS - started)) s"
[ $crashes -eq 0 ] && [ $failed_opens -eq 0 ] && [ $failed_closes -eq 0 ]
