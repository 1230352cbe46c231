# shellcheck shell=bash
# Shared by the pipeline checks (sourced, not run): the built bundle and renderer, the voice, a
# temporary folder and home of the check's own, and how a check reports. Each check prints
# "ok: ..." or "FAIL: ..." per item and ends with finish, whose exit code is 1 when anything
# failed; a check whose host program is not installed is skipped (exit code 77).
#
# Environment (CTest sets it, see CMakeLists.txt here): ORVAN_LV2_BUNDLE (the bundle folder),
# ORVAN_RENDER (the renderer), ORVAN_TEST_AUDIO_DIR (the voice recordings); see below for their
# defaults.

pipelines_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$pipelines_dir/samples.py"
failures=0
# shellcheck disable=SC2034 # the checks use them
stereo_uri="https://www.vantorix.com/plugins/orvan"
# shellcheck disable=SC2034
mono_uri="https://www.vantorix.com/plugins/orvan#mono"

ok() { printf 'ok: %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
expect() { # what, command...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
# what, samples.py's verb and files: passes when samples.py agrees, and says what it found either way
expect_samples() {
    local what=$1 said
    shift
    if said=$(python3 "$samples" "$@" 2>&1); then ok "$what: $said"; else fail "$what: $said"; fi
}
finish() {
    if [ "$failures" -eq 0 ]; then
        echo "all checks passed"
        exit 0
    fi
    echo "$failures check(s) failed"
    exit 1
}
skip() { echo "skipped: $1"; exit 77; }
need() { # programs...: skips the check when one is missing (scripts/setup.sh installs them all)
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null 2>&1 || skip "$program is not installed (scripts/setup.sh installs it)"
    done
}

# Run by hand (or by the deep check), a check takes them from the build in ORVAN_BUILD_DIR
# (default build/ in the checkout) and the voices that set-up prepared.
checkout=$(cd "$pipelines_dir/../.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$checkout/build}
bundle=${ORVAN_LV2_BUNDLE:-$build_dir/shell/Orvan_artefacts/Release/LV2/vantorix-orvan.lv2}
render=${ORVAN_RENDER:-$build_dir/render/orvan-render}
audio_dir=${ORVAN_TEST_AUDIO_DIR:-$(sed -n 's/^set(ORVAN_TEST_AUDIO_DIR "\([^"]*\)".*/\1/p' \
    "${ORVAN_DEPS_DIR:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/orvan}/paths.cmake" 2>/dev/null)}
voice="$audio_dir/Side_Left.wav"
[ -f "$bundle/manifest.ttl" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
# Hosts take LV2_PATH's folders as file URIs: a relative one maps to nothing.
bundle=$(cd "$bundle" && pwd)
[ -x "$render" ] || { echo "no renderer at $render"; exit 1; }
[ -f "$voice" ] || { echo "no voice at $voice"; exit 1; }
need python3 sox

# A folder and a home of the check's own: nothing read from or left in the user's.
work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
       XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"
# Only the bundle under test: its parent folder is what hosts search.
export LV2_PATH
LV2_PATH=$(dirname "$bundle")
cleanup_hooks=()
cleanup() {
    local hook
    for hook in "${cleanup_hooks[@]}"; do "$hook"; done
    rm -rf "$work"
}
trap cleanup EXIT

# The renderer's output for a file and settings: render_to OUT IN [ID=VALUE...]
render_to() {
    local out=$1 in=$2 sets=() setting
    shift 2
    for setting in "$@"; do sets+=(--set "$setting"); done
    "$render" -q --float "${sets[@]}" "$in" -o "$out"
}

# The test files, made from the voice: 32-bit float, so no host converts a sample format.
#   voice48.wav  the voice as recorded (mono, 48 kHz)
#   voice44.wav  the voice resampled to 44.1 kHz
#   stereo.wav   the voice on the left, on the right half as loud and 12.3 ms later
make_voices() {
    sox -V1 "$voice" -e floating-point -b 32 "$work/voice48.wav"
    sox -V1 "$voice" -e floating-point -b 32 "$work/voice44.wav" rate -v 44100
    sox -V1 -M "$work/voice48.wav" "|sox -V1 $work/voice48.wav -p vol 0.5 delay 0.0123" \
        -e floating-point -b 32 "$work/stereo.wav"
}
