#!/usr/bin/env bash
# Builds the VST3 SDK's validator from Debian's vst3sdk 3.7.10 source and runs it on Orvan's
# bundles, in normal and in extensive mode: the conformance check a release needs. A developer's
# tool (a few minutes of building the first time), never part of the tests.
#
#   tools/validator/run.sh [--windows] [BUNDLE]
#
# Linux: the validator built for Linux, run on BUNDLE (default: the build's Linux bundle).
# --windows: the validator cross-built with the project's MinGW-w64 set-up and run under Wine on
# BUNDLE (default: the Windows build's bundle). The SDK's build needs three things for that: its
# platform set again right after project() (its detection runs before CMake reads the cross
# toolchain, and takes the host's Linux), WINVER raised to Windows 10 for MinGW-w64 12's headers,
# and -municode when linking the validator (its entry point is the wide-character wmain).
# Work folder: ORVAN_VALIDATOR_WORK (default /work/validator-work): the SDK's source, its build,
# and each run's full report (report-<platform>-<mode>.txt).
# Exit status: 0 when every test passed in both modes.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
platform=linux
if [ "${1:-}" = "--windows" ]; then platform=windows; shift; fi
work=${ORVAN_VALIDATOR_WORK:-/work/validator-work}
mkdir -p "$work"
work=$(cd "$work" && pwd)

say() { printf 'validator: %s\n' "$*"; }
die() { printf 'validator: FAILED: %s\n' "$*" >&2; exit 2; }

if [ "$platform" = linux ]; then
    bundle=${1:-$root/build/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3}
else
    bundle=${1:-$root/build-windows/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3}
fi
[ -d "$bundle" ] || die "no bundle at $bundle (build it first)"

sdk=$("$root/tools/vst3sdk/fetch.sh" "$work" . base cmake pluginterfaces public-sdk) || die "fetching the SDK"

# Only the validator is built: of the SDK's hosting examples only it (the editor host needs GTK 3,
# the audio host JACK), and no plug-in examples.
printf '%s\n' 'add_subdirectory(validator)' 'if(MINGW)' '    target_link_options(validator PRIVATE -municode)' 'endif()' \
    > "$sdk/public.sdk/samples/vst-hosting/CMakeLists.txt"
build="$work/build-$platform"
options=(-G Ninja -S "$sdk" -B "$build" -DCMAKE_BUILD_TYPE=Release
         -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
         -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
         -DSMTG_CREATE_PLUGIN_LINK=OFF -DSMTG_MYPLUGINS_SRC_PATH="")
if [ "$platform" = windows ]; then
    printf '%s\n' 'set(SMTG_LINUX FALSE CACHE INTERNAL "")' 'set(SMTG_WIN TRUE CACHE INTERNAL "")' > "$work/windows-platform.cmake"
    options+=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake"
              -DCMAKE_PROJECT_INCLUDE="$work/windows-platform.cmake" -DCMAKE_CXX_FLAGS="-DWINVER=0x0A00"
              -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++")
fi
if [ ! -f "$build/build.ninja" ]; then
    say "configuring the SDK for $platform"
    cmake "${options[@]}" > "$work/configure-$platform.log" 2>&1 \
        || { tail -20 "$work/configure-$platform.log"; die "configuring (see $work/configure-$platform.log)"; }
fi
say "building the validator for $platform"
nice -n 10 ninja -C "$build" validator > "$work/build-$platform.log" 2>&1 \
    || { tail -20 "$work/build-$platform.log"; die "building (see $work/build-$platform.log)"; }
validator=$(find "$build" -type f \( -name validator -o -name validator.exe \) -perm -u+x | head -1)
[ -n "$validator" ] || validator=$(find "$build" -type f -name validator.exe | head -1)
[ -n "$validator" ] || die "no validator program under $build"

run() { # mode, then the validator's options
    local mode=$1 report="$work/report-$platform-$1.txt"
    shift
    if [ "$platform" = linux ]; then
        "$validator" "$@" "$bundle" > "$report" 2>&1
    else
        WINEPREFIX=${WINEPREFIX:-$work/wine} WINEDEBUG=-all xvfb-run -a wine "$validator" "$@" \
            "$(WINEPREFIX=${WINEPREFIX:-$work/wine} winepath -w "$bundle" 2> /dev/null)" > "$report" 2>&1
    fi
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
