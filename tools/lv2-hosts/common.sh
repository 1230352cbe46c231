# Shared by the host checks here (sourced, not run): a virtual screen with a window manager, a
# temporary home with the LV2 bundle in it, and the build's programs.
#
# Reads ORVAN_BUILD_DIR (default the checkout's build/). Sets: repo, build, bundle, render,
# DISPLAY, HOME_DIR. Everything started here is ended by stop_all at exit.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORVAN_BUILD_DIR:-$repo/build}
bundle=$build/shell/Orvan_artefacts/Release/LV2/vantorix-orvan.lv2
render=$build/render/orvan-render
voice=${ORVAN_VOICE:-$HOME/.cache/orvan/audio-2/Side_Left.wav}
pictures=$repo/tools/lv2-hosts/pictures
started_pids=()

die() { printf '%s: FAILED: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }
note() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; }

[ -f "$bundle/orvan.so" ] || die "no LV2 bundle at $bundle (build Orvan_LV2, or set ORVAN_BUILD_DIR)"
[ -x "$render" ] || die "no renderer at $render (build orvan-render)"
[ -f "$voice" ] || die "no voice at $voice (set ORVAN_VOICE)"

stop_all() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        kill "${started_pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_all EXIT

# A temporary home holding a copy of the bundle in ~/.lv2 (a copy: the build may be rebuilt while a
# host runs). Also an ALSA default device that discards everything: there is no sound card here.
make_home() {
    HOME_DIR=$(mktemp -d "/tmp/orvan-lv2-$1.XXXXXX")
    mkdir -p "$HOME_DIR/.lv2" "$HOME_DIR/.config" "$HOME_DIR/tmp"
    cp -a "$bundle" "$HOME_DIR/.lv2/"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME_DIR/.asoundrc"
}

# prepare NAME [OUT_DIR]: the home (make_home NAME) and the results' folder, out (a new temporary
# folder when none is given).
prepare() {
    out=${2:-$(mktemp -d "/tmp/orvan-lv2-$1-out.XXXXXX")}
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    make_home "$1"
    note "home $HOME_DIR, results in $out"
}

# Runs a command with the home as HOME (and XDG folders inside it), output appended to LOG.
in_home() {
    local log=$1; shift
    env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
        XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_RUNTIME_DIR="$HOME_DIR/tmp" TMPDIR="$HOME_DIR/tmp" \
        LV2_PATH="$HOME_DIR/.lv2" "$@" >> "$log" 2>&1
}

# Starts a program in the background as in_home does; its process id is in $spawned.
spawn_in_home() {
    local log=$1; shift
    ( exec env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
        XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_RUNTIME_DIR="$HOME_DIR/tmp" TMPDIR="$HOME_DIR/tmp" \
        LV2_PATH="$HOME_DIR/.lv2" "$@" >> "$log" 2>&1 < /dev/null ) &
    spawned=$!
    started_pids+=("$spawned")
}

# A virtual screen of its own (Xvfb picks a free number) and openbox on it.
start_screen() {
    local fifo n
    fifo=$(mktemp -u /tmp/orvan-xvfb.XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$fifo" > /dev/null 2>&1 &
    started_pids+=($!)
    read -r n < "$fifo"
    rm -f "$fifo"
    [ -n "$n" ] || die "Xvfb did not start"
    export DISPLAY=:$n
    openbox > /dev/null 2>&1 &
    started_pids+=($!)
    sleep 1
    note "screen $DISPLAY"
}

# JACK on its dummy backend at 48 kHz, its server named after the home so that checks running at
# the same time do not meet.
start_jack() {
    export JACK_DEFAULT_SERVER=orvan-$(basename "$HOME_DIR")
    export JACK_NO_AUDIO_RESERVATION=1
    spawn_in_home "$HOME_DIR/jackd.log" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024
    local _
    for _ in $(seq 50); do
        in_home /dev/null jack_lsp -s "$JACK_DEFAULT_SERVER" && return 0
        sleep 0.2
    done
    cat "$HOME_DIR/jackd.log" >&2
    die "jackd did not start"
}

# The window with the largest area among those whose name matches, or nothing.
largest_window() {
    local id best=0 w=
    for id in $(xdotool search --onlyvisible "$@" 2>/dev/null || true); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then best=$((WIDTH * HEIGHT)); w=$id; fi
    done
    echo "$w"
}

# A picture of one window's area of the screen, as a user sees it (whatever is on top of it).
shoot_window() {
    local id=$1 out=$2 x y w h
    read -r x y w h <<< "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                                    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }')"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
}

# The plug-in's own window inside a host's window: the deepest descendant of TOPWIN, the largest
# of those at that depth. Prints "ID X Y WIDTH HEIGHT" (X and Y on the screen), or nothing.
editor_window() {
    xwininfo -tree -id "$1" 2> /dev/null | awk '
        /^ *0x[0-9a-f]+ / && match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+ *$/) {
            n = split(substr($0, RSTART, RLENGTH), g, /[x+ ]+/)
            depth = match($0, /[^ ]/)
            split($0, f, " "); id = f[1]
            w = g[1]; h = g[2]; ax = g[5]; ay = g[6]
            if (depth > best_depth || (depth == best_depth && w * h > best_area)) {
                best_depth = depth; best_area = w * h; best = id " " ax " " ay " " w " " h
            }
        }
        END { if (best != "") print best }'
}

# The mean brightness (0 to 1) of an area of a window: window_mean ID "WIDTHxHEIGHT+X+Y".
window_mean() {
    import -window "$1" -crop "$2" +repage png:- | convert png:- -colorspace Gray -format '%[fx:mean]' info:
}
