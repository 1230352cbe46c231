#!/usr/bin/env bash
# How often the DAW's headless interpreter ends on its own, next to how often it does with Orvan:
# RUNS sessions with no plug-in (tests/daw/bare_session.lua: two tracks, rolled, saved, closed),
# then, with a bundle, RUNS whole runs of tests/daw/run.sh (each phase retried up to three times
# when the DAW ends on its own). A crash the DAW has without the plug-in too is its own; a rate
# with the plug-in well above the bare one would be ours to find.
#
#   usage: tests/daw/own-rate.sh [RUNS] [BUNDLE]      (RUNS: default 10)
#
# Prints a line for each run and the two rates; exits non-zero only if a run with the plug-in
# failed a check of ours. Not part of the tests: a developer's measure (about 10 s a bare run).
set -euo pipefail
runs=${1:-10}
bundle=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=ardour.sh
. "$here/ardour.sh"
[ -n "$ardour_lua" ] || { echo "own-rate: Ardour is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bare_own=0 bare_pass=0
for ((i = 1; i <= runs; i++)); do
    rm -rf "$work/home" "$work/session"
    mkdir -p "$work/home/.config/$ardour_config"
    ardour_settings > "$work/home/.config/$ardour_config/config"
    rc=0
    HOME="$work/home" ORVAN_DAW_DIR="$work" DISPLAY=:65535 \
        timeout 180 "$ardour_lua" "$here/bare_session.lua" > "$work/bare.log" 2>&1 || rc=$?
    if grep -q '^DAW PASS' "$work/bare.log"; then
        verdict=passed; bare_pass=$((bare_pass + 1))
    elif [ "$rc" -ne 124 ] && { grep -q 'exception not rethrown' "$work/bare.log" || [ "$rc" -gt 128 ]; }; then
        verdict="ended on its own: $(grep -m1 -E 'FATAL|exception' "$work/bare.log" || echo "signal $((rc - 128))")"
        bare_own=$((bare_own + 1))
    else
        verdict="did not finish (status $rc): $(tail -1 "$work/bare.log")"
    fi
    echo "own-rate: Ardour $ardour_major, no plug-in, run $i: $verdict"
done

with_own=0 with_phases=0 with_failed=0
if [ -n "$bundle" ]; then
    for ((i = 1; i <= runs; i++)); do
        rc=0
        "$here/run.sh" "$bundle" > "$work/with.log" 2>&1 || rc=$?
        # Each phase is one DAW process, and one more for each retry (a third try that ends on its
        # own is not retried).
        own=$(grep -c 'the DAW ended on its own' "$work/with.log" || true)
        phases=$(( $(grep -c '^daw: [A-Z0-9]* \(make\|reload\)$' "$work/with.log" || true) + own \
                   - $(grep -c 'the DAW ended on its own .*(try 3 of 3)' "$work/with.log" || true) ))
        with_own=$((with_own + own)); with_phases=$((with_phases + phases))
        if [ "$rc" -ne 0 ]; then with_failed=$((with_failed + 1)); verdict="FAILED: $(grep -m1 '^FAIL\|failed' "$work/with.log" || tail -1 "$work/with.log")"
        else verdict=passed; fi
        echo "own-rate: Ardour $ardour_major, $(basename "$bundle"), run $i: $verdict, $own of $phases DAW processes ended on their own"
    done
fi

echo "own-rate: Ardour $ardour_major without a plug-in: $bare_own of $runs runs ended on their own ($bare_pass passed)"
if [ -n "$bundle" ]; then
    echo "own-rate: Ardour $ardour_major with $(basename "$bundle"): $with_own of $with_phases DAW processes ended on their own (retried); $with_failed of $runs runs failed"
    [ "$with_failed" -eq 0 ]
fi
