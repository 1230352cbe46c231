#!/usr/bin/env bash
# Cross-builds Orvan's 64-bit Windows module into ORVAN_WINDOWS_BUILD_DIR (default: build-windows/
# in the checkout), with the small VST3 host that checks it under Wine. Expects scripts/setup.sh to
# have run (it runs scripts/setup-windows.sh). Extra arguments go to CMake.
#
# The bundle lands in build-windows/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_WINDOWS_BUILD_DIR:-$root/build-windows}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
win_deps=$deps_dir/windows

for need in "$win_deps/mingw-w64/.orvan-complete" "$win_deps/prefix/.orvan-complete" "$win_deps/JUCE/.orvan-complete"; do
    [ -f "$need" ] || { echo "build-windows: $need is missing: run scripts/setup.sh" >&2; exit 1; }
done
for tool in x86_64-w64-mingw32-g++-posix wine; do
    command -v "$tool" >/dev/null || { echo "build-windows: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

export CCACHE_BASEDIR="$root"
# Wine runs the helper that writes moduleinfo.json, in a Wine prefix of the build's own. No
# display is needed for that, nor the .NET and HTML engines Wine would offer to install.
export WINEPREFIX="$build_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY='' wine wineboot --init >/dev/null 2>&1 || true
    wineserver --wait || true
fi

cmake -G Ninja -S "$root" -B "$build_dir" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE="${ORVAN_BUILD_TYPE:-Release}" \
    -DORVAN_DEPS_DIR="$deps_dir" -DORVAN_WINDOWS_DEPS_DIR="$win_deps" -DORVAN_JUCE_DIR="$win_deps/JUCE" \
    -DORVAN_BUILD_TESTS=OFF -DORVAN_BUILD_BENCHMARKS=OFF -DORVAN_BUILD_TOOLS=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;wine" \
    "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
