#!/usr/bin/env bash
# Puts the built bundle into a DAW (Debian's Ardour 7, headless, dummy audio backend), makes a
# session with a mono and a stereo track, moves parameters while the transport rolls, saves, and
# loads the session again in a fresh process. Everything lives in a temporary home folder, so the
# user's own DAW settings and plug-in folders are never touched.
#   usage: tests/daw/run.sh <path to "Vantorix Orvan.vst3" or to vantorix-orvan.lv2> [VST3 presets folder]
# With the folder of the factory presets' VST3 files (build/presets/vst3), the DAW must list every
# one of them by name: the VST3 ones from the user's VST3 presets folder, where they are copied, the
# LV2 ones from the bundle, which it must also load with the values the VST3 files hold.
# An LV2 bundle (its folder's name ends ".lv2") is found by the DAW in the home's LV2 folder alone,
# and the session checks what only an LV2 has too (tests/daw/session.lua).
set -euo pipefail
bundle=${1:?usage: run.sh <bundle> [VST3 presets folder]}
presets=${2:-}
bundle=${bundle%/}
format=VST3
case "$bundle" in *.lv2) format=LV2 ;; esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=ardour.sh
. "$here/ardour.sh"
lua=$ardour_lua
scanner=$ardour_lib/ardour-vst3-scanner
if [ -z "$lua" ] || [ ! -x "$scanner" ]; then
    echo "daw: Ardour is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.vst3" "$work/home/.lv2" "$work/home/.config/$ardour_config"
if [ $format = LV2 ]; then
    cp -r "$bundle" "$work/home/.lv2/"
else
    cp -r "$bundle" "$work/home/.vst3/"
    # The DAW trusts its index of a bundle only when the index is newer than the bundle; within the
    # same second it is not, so the copy is dated a little in the past.
    find "$work/home/.vst3" -exec touch -d '2 minutes ago' {} +
fi
ardour_settings > "$work/home/.config/$ardour_config/config"

# Each preset as "name|id=value|...", from the PARAMs of the state its file holds.
ORVAN_DAW_PRESETS=
if [ -n "$presets" ]; then
    for file in "$presets"/*.vstpreset; do
        [ -f "$file" ] || { echo "daw: no preset files in $presets" >&2; exit 1; }
        line=$(basename "$file" .vstpreset)
        line+=$(grep -ao '<PARAM id="[A-Za-z]*" value="[^"]*"' "$file" | sed 's/<PARAM id="\([A-Za-z]*\)" value="\([^"]*\)"/|\1=\2/' | tr -d '\n')
        ORVAN_DAW_PRESETS+="$line"$'\n'
    done
    if [ $format = VST3 ]; then
        mkdir -p "$work/home/.vst3/presets/Vantorix/Vantorix Orvan"
        cp "$presets"/*.vstpreset "$work/home/.vst3/presets/Vantorix/Vantorix Orvan/"
    fi
fi
export ORVAN_DAW_PRESETS
export HOME="$work/home" ORVAN_DAW_DIR="$work" ORVAN_DAW_FORMAT=$format ORVAN_DAW_ARDOUR_MAJOR=$ardour_major
# No display: the plug-in's framework, given none, tries :0, which on a shared machine may be
# someone else's virtual display, and ends the DAW when that display goes away.
export DISPLAY=:65535
if [ $format = LV2 ]; then
    # Only this copy: not an installed one, nor whatever the caller's LV2_PATH holds.
    export LV2_PATH="$work/home/.lv2"
else
    # The DAW indexes VST3 bundles with its own scanner before a session can use them.
    LD_LIBRARY_PATH=$ardour_lib "$scanner" -q "$work/home/.vst3/$(basename "$bundle")"
fi

# One phase's verdict, from its output: passed with "DAW PASS" and no "FAIL" line. Ardour 8's
# interpreter has no os.exit (the script ends through an error there) and sometimes ends with
# "FATAL: exception not rethrown" whatever the session holds, so its exit status says nothing.
# A run that ended before any verdict with that message, or killed by a signal, is the DAW's own
# crash: it is tried again (three tries in all) and reported, never counted as a pass or as ours;
# a "FAIL" line is ours, and is never retried.
run_phase() {   # run_phase PHASE: 0 passed, 1 failed, 2 the DAW crashed on its own
    local phase=$1 rc=0 log="$work/$1.log"
    ORVAN_DAW_PHASE=$phase timeout 180 "$lua" "$here/session.lua" > "$log" 2>&1 || rc=$?
    grep -E '^(FAIL|DAW PASS|Mono|Stereo|Error)' "$log" | grep -v '^Error: DAW END$' || true
    grep -q '^FAIL' "$log" && return 1
    grep -q '^DAW PASS' "$log" && return 0
    if [ "$rc" -ne 124 ] && { grep -q 'exception not rethrown' "$log" || [ "$rc" -gt 128 ]; }; then
        return 2
    fi
    return 1
}

for phase in make reload; do
    echo "daw: $format $phase"
    for try in 1 2 3; do
        verdict=0
        run_phase "$phase" || verdict=$?
        [ $verdict -eq 2 ] || break
        echo "daw: the DAW ended on its own before the $phase phase's verdict (try $try of 3): $(grep -m1 -E 'FATAL|exception' "$work/$phase.log" || echo 'killed by a signal')"
        # The session is made again from nothing.
        [ "$phase" = make ] && rm -rf "$work/session"
    done
    [ $verdict -eq 0 ] || { echo "daw: $phase failed; its output:"; tail -40 "$work/$phase.log"; exit 1; }
done
echo "daw: $format session made, saved while rolling, and reloaded with every value"
