#!/usr/bin/env bash
# Opens Orvan's Windows module in the VST3 SDK's own editor host (editorhost.exe, built by
# build.sh beside this script) under Wine, on a virtual X screen of its own, at each display scale
# asked for, and checks what a user of that host sees:
#   - the window opens at the editor's size times the scale (1000 x 580 at 100 %), and a picture of
#     its client area is taken once the editor has drawn itself;
#   - dragging the frame's bottom right corner asks for sizes inside and outside the editor's
#     limits (860 x 520 to 1700 x 1000, times the scale): the host asks the view
#     (checkSizeConstraint) and the window ends at the size asked for, held to those limits;
#   - the close box closes the window and the host exits cleanly (status 0, the module unloaded);
#   - then the window is opened and closed again N more times, each time at its size and closed
#     cleanly.
#
#   tools/editorhost-windows/run.sh [options] [BUNDLE]
#     --scales "100 125 150 200"  the display scales, in per cent (Wine's LogPixels: 96 x scale)
#     --reopen N                  reopenings after the first at each scale (default 50)
#     --no-resize                 leaves out the corner drags
#     --no-system-fonts           a Wine prefix that sees no typeface of the system at all
#                                 (fontconfig is given an empty configuration)
#     --pictures DIR              where the pictures go (default: pictures/ beside this script)
#     --prefix DIR                the Wine prefix (default WORK/wine, or WORK/wine-no-system-fonts)
#     --work DIR                  build.sh's work folder (the same default as build.sh)
# BUNDLE defaults to the Windows build's bundle (ORVAN_WINDOWS_BUILD_DIR, else build-windows/);
# it is installed into the prefix where Windows hosts look for it.
#
# Prints one line per check, "ok" or "FAILED" at its end, and the pictures' paths; exit status 0
# when every check passed, 1 when one failed, 2 when the tool could not run.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
scales="100 125 150 200"
reopen=50
resize=1
system_fonts=1
pictures=$here/pictures
prefix=""
work=${ORVAN_EDITORHOST_WORK:-${ORVAN_DEPS_DIR:-$home/.cache/orvan}/windows/editorhost}
bundle=""
while [ $# -gt 0 ]; do
    case $1 in
        --scales) scales=$2; shift 2 ;;
        --reopen) reopen=$2; shift 2 ;;
        --no-resize) resize=0; shift ;;
        --no-system-fonts) system_fonts=0; shift ;;
        --pictures) pictures=$2; shift 2 ;;
        --prefix) prefix=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        -*) echo "usage: tools/editorhost-windows/run.sh [--scales LIST] [--reopen N] [--no-resize] [--no-system-fonts] [--pictures DIR] [--prefix DIR] [--work DIR] [BUNDLE]" >&2; exit 2 ;;
        *) bundle=$1; shift ;;
    esac
done
[ -n "$bundle" ] || bundle=${ORVAN_WINDOWS_BUILD_DIR:-$root/build-windows}/shell/Orvan_artefacts/Release/VST3/Vantorix\ Orvan.vst3
[ -n "$prefix" ] || { [ $system_fonts = 1 ] && prefix=$work/wine || prefix=$work/wine-no-system-fonts; }

say() { printf '%s\n' "$*"; }
die() { printf 'editorhost-windows: FAILED: %s\n' "$*" >&2; exit 2; }
[ -d "$bundle" ] || die "no bundle at $bundle (scripts/build-windows.sh makes it)"
for program in editorhost.exe window-probe.exe; do
    [ -f "$work/bin/$program" ] || die "no $work/bin/$program (tools/editorhost-windows/build.sh makes it)"
done
for tool in wine wineserver Xvfb xdotool import convert; do
    command -v "$tool" > /dev/null || die "$tool is missing"
done
mkdir -p "$pictures" "$prefix"
pictures=$(cd "$pictures" && pwd)
prefix=$(cd "$prefix" && pwd)
logs=$(mktemp -d /tmp/orvan-editorhost.XXXXXX)

# The screen holds the largest window asked for at 200 % (1800 x 1100 x 2, with the frame).
screen=3840x2400
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ $system_fonts = 0 ]; then
    # No font folder at all: Wine then finds no typeface but those in the prefix (none).
    printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
        "$logs/fontconfig-cache" > "$logs/no-fonts.conf"
    export FONTCONFIG_FILE=$logs/no-fonts.conf
fi

xvfb_pid="" host_pid=""
finish() {
    [ -n "$host_pid" ] && kill "$host_pid" 2> /dev/null
    wineserver -k 2> /dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$logs"
}
trap finish EXIT

# A virtual screen of our own, on the first free display number from 120.
display=120
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp > "$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || die "Xvfb did not start on :$display"
export DISPLAY=":$display"

# The prefix: made once; every program runs in Wine's own desktop window the size of the screen,
# where Wine draws the windows' frames itself (there is no window manager).
if [ ! -f "$prefix/system.reg" ]; then
    DISPLAY='' wine wineboot --init > /dev/null 2>&1
    wineserver -w
    [ -f "$prefix/system.reg" ] || die "could not make a Wine prefix in $prefix"
fi
vst3="$prefix/drive_c/Program Files/Common Files/VST3"
rm -rf "${vst3:?}/$(basename "$bundle")"
mkdir -p "$vst3"
cp -a "$bundle" "$vst3/"
module="C:\\Program Files\\Common Files\\VST3\\$(basename "$bundle")\\Contents\\x86_64-win\\$(basename "$bundle")"
bin_win=$(winepath -w "$work/bin")

failures=0 checks=0
check() { # ok-or-not, the line
    checks=$((checks + 1))
    if [ "$1" = 1 ]; then say "$2 ok"; else say "$2 FAILED"; failures=$((failures + 1)); fi
}

probe() { # prints: W H X Y CX CY BX BY (client size, its origin, the corner, the close box)
    local out
    out=$(wine "$bin_win\\window-probe.exe" 2> /dev/null | tr -d '\r') || return 1
    awk '/^client/ { w = $2; h = $3; x = $4; y = $5 } /^corner/ { cx = $2; cy = $3 } /^close/ { bx = $2; by = $3 }
         END { if (w == "" || cx == "" || bx == "") exit 1; print w, h, x, y, cx, cy, bx, by }' <<< "$out"
}

# The editor's size at a scale for a size asked for in the editor's own units: held to its limits.
expected() { # width height scale
    local w=$1 h=$2 s=$3
    w=$((w < 860 ? 860 : w > 1700 ? 1700 : w)); h=$((h < 520 ? 520 : h > 1000 ? 1000 : h))
    echo "$(((w * s + 50) / 100)) $(((h * s + 50) / 100))"
}
near() { local d=$(($1 - $2)); [ "${d#-}" -le 1 ]; } # within a pixel: the view rounds to its own units

start_host() { # log
    wine "$bin_win\\editorhost.exe" "$module" > "$1" 2>&1 &
    host_pid=$!
}

window=""
wait_window() { # waits up to 60 s for the window; sets window
    window=""
    for _ in $(seq 300); do
        window=$(probe) && return 0
        kill -0 "$host_pid" 2> /dev/null || return 1
        sleep 0.2
    done
    return 1
}

# Waits until the client area shows more than a flat colour (the editor has drawn), then a little
# longer for the history and meters' first frames.
wait_drawn() { # W H X Y
    local spread
    for _ in $(seq 100); do
        spread=$(import -silent -window root -crop "$1x$2+$3+$4" +repage miff:- 2> /dev/null \
                 | convert - -format '%[fx:standard_deviation>0.05]' info: 2> /dev/null)
        [ "$spread" = 1 ] && { sleep 1; return 0; }
        sleep 0.2
    done
    return 1
}

close_host() { # sets status: the host's exit status, or "hung" when it still runs after 30 s
    read -r _ _ _ _ _ _ bx by <<< "$window"
    xdotool mousemove "$bx" "$by" click 1
    status=hung
    for _ in $(seq 150); do
        if ! kill -0 "$host_pid" 2> /dev/null; then
            wait "$host_pid"
            status=$?
            host_pid=""
            return
        fi
        sleep 0.2
    done
    kill "$host_pid" 2> /dev/null
    wait "$host_pid" 2> /dev/null
    host_pid=""
}

drag_to() { # asked width, height (the editor's units), scale
    local w h x y cx cy tw th size before=""
    read -r w h x y cx cy _ _ <<< "$window"
    read -r tw th <<< "$(((${1} * ${3} + 50) / 100)) $(((${2} * ${3} + 50) / 100))"
    local tx=$((cx + tw - w)) ty=$((cy + th - h))
    xdotool mousemove "$cx" "$cy" sleep 0.2 mousedown 1 sleep 0.2 \
        mousemove $(((cx + tx) / 2)) $(((cy + ty) / 2)) sleep 0.2 mousemove "$tx" "$ty" sleep 0.3 mouseup 1
    # Settled once two looks a moment apart agree (a look may miss while the window is busy).
    for _ in $(seq 30); do
        sleep 0.3
        window=$(probe) || continue
        size=$(cut -d' ' -f1,2 <<< "$window")
        [ "$size" = "$before" ] && return 0
        before=$size
    done
    [ -n "$before" ]
}

suffix=""
[ $system_fonts = 0 ] && suffix="-no-system-fonts"
for scale in $scales; do
    dpi=$(((96 * scale + 50) / 100))
    wineserver -k 2> /dev/null
    wineserver -w 2> /dev/null
    cat > "$logs/settings.reg" << EOF
REGEDIT4

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$(printf '%08x' "$dpi")

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="$screen"
EOF
    wine regedit /S "$(winepath -w "$logs/settings.reg")" > /dev/null 2>&1
    wineserver -w
    wineserver -p # the server stays up between the reopenings

    read -r ow oh <<< "$(expected 1000 580 "$scale")"
    start_host "$logs/host-$scale.log"
    if ! wait_window; then
        check 0 "open $scale: no window (the host's output: $(tr -d '\r' < "$logs/host-$scale.log" | tail -3 | tr '\n' ' '))"
        [ -n "$host_pid" ] && { kill "$host_pid" 2> /dev/null; wait "$host_pid" 2> /dev/null; host_pid=""; }
        continue
    fi
    read -r w h x y _ <<< "$window"
    picture="$pictures/editorhost-$scale$suffix.png"
    drawn=1
    wait_drawn "$w" "$h" "$x" "$y" || drawn=0
    import -silent -window root -crop "${w}x${h}+$x+$y" +repage "$picture"
    ok=0
    near "$w" "$ow" && near "$h" "$oh" && [ $drawn = 1 ] && ok=1
    check $ok "open $scale: client ${w}x$h (expected ${ow}x$oh), drawn: $drawn, picture $picture"

    if [ $resize = 1 ]; then
        # Inside the limits, beyond each of them, and back to the opening size.
        for asked in 1200x700 600x300 1800x1100 700x900 1800x400 1000x580; do
            aw=${asked%x*} ah=${asked#*x}
            read -r ew eh <<< "$(expected "$aw" "$ah" "$scale")"
            if drag_to "$aw" "$ah" "$scale"; then
                read -r w h _ <<< "$window"
                ok=0
                near "$w" "$ew" && near "$h" "$eh" && ok=1
                check $ok "resize $scale: asked ${asked}: client ${w}x$h (expected ${ew}x$eh)"
            else
                check 0 "resize $scale: asked ${asked}: the window could not be found after the drag"
                break
            fi
        done
    fi

    close_host
    ok=0
    [ "$status" = 0 ] && ok=1
    check $ok "close $scale: the host exited with status $status"

    good=0
    for i in $(seq "$reopen"); do
        start_host "$logs/reopen.log"
        if ! wait_window; then
            say "reopen $scale: opening $i: no window"
            [ -n "$host_pid" ] && { kill "$host_pid" 2> /dev/null; wait "$host_pid" 2> /dev/null; host_pid=""; }
            continue
        fi
        read -r w h _ <<< "$window"
        close_host
        if near "$w" "$ow" && near "$h" "$oh" && [ "$status" = 0 ]; then
            good=$((good + 1))
        else
            say "reopen $scale: opening $i: client ${w}x$h, the host exited with status $status"
        fi
    done
    if [ "$reopen" -gt 0 ]; then
        ok=0
        [ $good = "$reopen" ] && ok=1
        check $ok "reopen $scale: $good of $reopen openings at ${ow}x$oh closed cleanly"
    fi
done

say "editorhost-windows: $checks checks, $failures failed"
[ $failures = 0 ]
