#!/usr/bin/env bash
# Builds the VST3 SDK's own editor host (editorhost) for 64-bit Windows with the project's MinGW-w64
# set-up, from Debian's vst3sdk 3.7.10 source (tools/vst3sdk/fetch.sh: only the SDK's top folder,
# base, cmake, pluginterfaces and public.sdk; the editor host needs no VSTGUI), the driver's small
# helper window-probe.exe and font-probe.exe. Prints the folder that holds them (WORK_DIR/bin).
#
#   tools/editorhost-windows/build.sh [WORK_DIR]
#
# WORK_DIR (default ORVAN_EDITORHOST_WORK, else ORVAN_DEPS_DIR/windows/editorhost, else
# ~/.cache/orvan/windows/editorhost) gets the SDK's source, its build and the programs (bin/).
# A second run rebuilds nothing that is up to date. Builds at the lowest priority, two jobs at most.
#
# The SDK builds its Windows editor host with MinGW unchanged but for three things, set here and
# never written into the SDK's files but one: its platform set again right after its project()
# call (its detection runs before CMake reads the cross toolchain and takes the build machine's
# Linux); WINVER raised to Windows 10 for mingw-w64 12's headers; and, of the hosting examples,
# only the editor host added (samples/vst-hosting/CMakeLists.txt rewritten in the work folder's copy:
# the others need JACK or more of the SDK).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
work=${1:-${ORVAN_EDITORHOST_WORK:-${ORVAN_DEPS_DIR:-$home/.cache/orvan}/windows/editorhost}}
mkdir -p "$work"
work=$(cd "$work" && pwd)

say() { printf 'editorhost-windows: %s\n' "$*" >&2; }
die() { printf 'editorhost-windows: FAILED: %s\n' "$*" >&2; exit 1; }
command -v x86_64-w64-mingw32-g++-posix > /dev/null || die "no MinGW-w64 compiler: run scripts/setup.sh"

sdk=$("$root/tools/vst3sdk/fetch.sh" "$work" . base cmake pluginterfaces public-sdk) || die "fetching the SDK"

hosting="$sdk/public.sdk/samples/vst-hosting/CMakeLists.txt"
[ "$(cat "$hosting")" = 'add_subdirectory(editorhost)' ] || printf '%s\n' 'add_subdirectory(editorhost)' > "$hosting"
printf '%s\n' 'set(SMTG_LINUX FALSE CACHE INTERNAL "")' 'set(SMTG_WIN TRUE CACHE INTERNAL "")' > "$work/windows-platform.cmake"

build="$work/build"
toolchain="$root/scripts/windows/mingw-w64-x86_64.cmake"
# The build folder lives in the shared dependency cache, so any checkout may have configured it,
# and its build files name that checkout's toolchain file: one configured from another checkout
# (which may be gone since) is configured again from this one.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt"; then
    say "the SDK's build was configured from another checkout: configuring it again from this one"
    rm -rf "$build"
fi
if [ ! -f "$build/build.ninja" ]; then
    say "configuring the SDK for Windows"
    nice -n 19 cmake -G Ninja -S "$sdk" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
        -DSMTG_CREATE_PLUGIN_LINK=OFF -DSMTG_MYPLUGINS_SRC_PATH="" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PROJECT_INCLUDE="$work/windows-platform.cmake" -DCMAKE_CXX_FLAGS="-DWINVER=0x0A00" \
        -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" > "$work/configure.log" 2>&1 \
        || { tail -20 "$work/configure.log" >&2; die "configuring (see $work/configure.log)"; }
fi
nice -n 19 ninja -C "$build" -j 2 editorhost > "$work/build.log" 2>&1 \
    || { tail -20 "$work/build.log" >&2; die "building (see $work/build.log)"; }

mkdir -p "$work/bin"
# Replaced by a rename, never overwritten: a host may be running it.
if ! cmp -s "$build/bin/Release/editorhost.exe" "$work/bin/editorhost.exe"; then
    cp -p "$build/bin/Release/editorhost.exe" "$work/bin/.editorhost.exe.new"
    mv -f "$work/bin/.editorhost.exe.new" "$work/bin/editorhost.exe"
fi
# The driver's helper, and the probe of the framework's typeface look-up (see the README).
helper() { # name, extra options
    local source="$here/$1.cpp" program="$work/bin/$1.exe"
    shift
    if [ ! -f "$program" ] || [ "$source" -nt "$program" ]; then
        nice -n 19 x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -static -DWINVER=0x0A00 \
            -o "$program" "$source" "$@" || die "building $(basename "$program")"
    fi
}
helper window-probe
helper font-probe -municode -ldwrite -lgdi32
printf '%s\n' "$work/bin"
