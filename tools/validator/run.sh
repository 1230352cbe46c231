#!/usr/bin/env bash
# Builds the VST3 SDK's validator from Debian's vst3sdk 3.7.10 source and runs it on Orvan's
# bundles, in normal and in extensive mode: the conformance check a release needs. A developer's
# tool (a few minutes of building the first time), never part of the tests.
#
#   tools/validator/run.sh [BUNDLE]
#
# The validator built for Linux, run on BUNDLE (default: the build's Linux bundle). (Cross-built
# for Windows with the project's MinGW-w64 set-up, the SDK's build picks its Linux module loader:
# not done yet.)
# Work folder: ORVAN_VALIDATOR_WORK (default /work/validator-work): the SDK's source, its build,
# and each run's full report (report-linux-<mode>.txt).
# Exit status: 0 when every test passed in both modes.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
platform=linux
work=${ORVAN_VALIDATOR_WORK:-/work/validator-work}
mkdir -p "$work"
work=$(cd "$work" && pwd)

say() { printf 'validator: %s\n' "$*"; }
die() { printf 'validator: FAILED: %s\n' "$*" >&2; exit 2; }

bundle=${1:-$root/build/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3}
[ -d "$bundle" ] || die "no bundle at $bundle (build it first)"

sdk=$("$root/tools/vst3sdk/fetch.sh" "$work" . base cmake pluginterfaces public-sdk) || die "fetching the SDK"

# Only the validator is built: of the SDK's hosting examples only it (the editor host needs GTK 3,
# the audio host JACK), and no plug-in examples.
printf 'add_subdirectory(validator)\n' > "$sdk/public.sdk/samples/vst-hosting/CMakeLists.txt"
build="$work/build-$platform"
options=(-G Ninja -S "$sdk" -B "$build" -DCMAKE_BUILD_TYPE=Release
         -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
         -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
         -DSMTG_CREATE_PLUGIN_LINK=OFF -DSMTG_MYPLUGINS_SRC_PATH="")
if [ ! -f "$build/build.ninja" ]; then
    say "configuring the SDK for $platform"
    cmake "${options[@]}" > "$work/configure-$platform.log" 2>&1 \
        || { tail -20 "$work/configure-$platform.log"; die "configuring (see $work/configure-$platform.log)"; }
fi
say "building the validator for $platform"
nice -n 10 ninja -C "$build" validator > "$work/build-$platform.log" 2>&1 \
    || { tail -20 "$work/build-$platform.log"; die "building (see $work/build-$platform.log)"; }
validator=$(find "$build" -type f -name validator -perm -u+x | head -1)
[ -n "$validator" ] || die "no validator program under $build"

run() { # mode, then the validator's options
    local mode=$1 report="$work/report-$platform-$1.txt"
    shift
    "$validator" "$@" "$bundle" > "$report" 2>&1
    local status=$?
    local result
    result=$(grep -a -E 'Result: [0-9]+ tests passed, [0-9]+ tests failed' "$report" | tail -1 | tr -d '\r')
    say "$platform, $mode mode: ${result:-no result line} (exit status $status; report: $report)"
    grep -a -E '\[(ERROR|Failed)\]|ERROR:' "$report" | tr -d '\r' | sed 's/^/    /' | head -20
    [ $status -eq 0 ] && [[ "$result" == *" 0 tests failed" ]]
}
ok=0
run normal || ok=1
run extensive -e || ok=1
exit $ok
