#!/usr/bin/env bash
# Builds Audacity 3.7.3 from Debian's trixie source with VST3 hosting turned on (Debian builds it
# with -Daudacity_has_vst3=Off), against Debian's vst3sdk 3.7.10 source, for trying Orvan in it.
# A developer's tool: about an hour on two cores, never part of the tests.
#
#   tools/audacity/build.sh [WORK_DIR]        (default /work/audacity-work; run as root)
#
# Steps, each skipped when its result is already there:
#   1. the build packages, from the machine's own (bookworm) apt sources;
#   2. the two source packages through a private apt configuration (a deb-src line for trixie on
#      the mirror the machine's apt already uses), so the system's apt sources are never changed;
#      files checked against pinned SHA-256 sums;
#   3. Audacity unpacked with Debian's patches, then build-fixes.patch and run-loop-probe.patch
#      (see README.md); the SDK assembled from its upstream tarballs as Debian lays them out;
#   4. the SDK, then Audacity, configured and built at low priority with two jobs at most
#      (ORVAN_AUDACITY_JOBS to change), -O1 and the optional features off.
#
# The result: WORK_DIR/build/Release/bin/audacity; tools/audacity/run.sh starts it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:-/work/audacity-work}
jobs=${ORVAN_AUDACITY_JOBS:-2}
mkdir -p "$work"
work=$(cd "$work" && pwd)

say() { printf 'audacity: %s\n' "$*"; }
die() { printf 'audacity: FAILED: %s\n' "$*" >&2; exit 1; }
low() { nice -n 19 ionice -c3 "$@"; }

audacity_version=3.7.3+dfsg-1
audacity_files=(
    audacity_3.7.3+dfsg-1.dsc e81bc1be3683ac8e79a1bd8c6f40123fd2d009dfb0a5df052898dd5c075dc0f1
    audacity_3.7.3+dfsg.orig.tar.xz 4fe25fc25cb994ac663836ae5b2563a8ab473391655747cb1a12cb59d1cad789
    audacity_3.7.3+dfsg-1.debian.tar.xz 1640bbd8bf145469408d1f9fa9c1214b0a841ff7f9b30565397bb154c28503a6
)

# --- 1. packages ------------------------------------------------------------------------------
packages=(
    build-essential cmake ninja-build pkgconf dpkg-dev gettext python3 debian-archive-keyring
    libwxgtk3.2-dev libgtk-3-dev libasound2-dev portaudio19-dev libsndfile1-dev libsoxr-dev
    libsqlite3-dev rapidjson-dev libexpat1-dev uuid-dev zlib1g-dev libpng-dev libjpeg-dev
    libmp3lame-dev libmpg123-dev libopusfile-dev libportmidi-dev libportsmf-dev libx11-dev
    # for running and watching it
    xvfb xauth openbox xdotool imagemagick x11-utils xtrace gdb
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    apt-get update -qq || die "apt-get update"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || die "apt-get install ${missing[*]}"
fi

# --- 2. sources -------------------------------------------------------------------------------
src="$work/src"
"$here/../debian-source.sh" "$work" "audacity=$audacity_version" "${audacity_files[@]}" \
    || die "fetching the audacity source"
sdk=$("$here/../vst3sdk/fetch.sh" "$work") || die "fetching the SDK"

# --- 3. unpacked and mended ---------------------------------------------------------------------
tree="$src/audacity"
if [ ! -f "$tree/.orvan-complete" ]; then
    say "unpacking audacity with Debian's patches"
    rm -rf "$tree"
    (cd "$src" && dpkg-source --no-check -x "audacity_$audacity_version.dsc" audacity >/dev/null) \
        || die "dpkg-source -x"
    for p in build-fixes.patch run-loop-probe.patch; do
        patch -d "$tree" -p1 -s -f < "$here/$p" || die "applying $p"
    done
    touch "$tree/.orvan-complete"
fi

# --- 4. build --------------------------------------------------------------------------------
build="$work/build"
mkdir -p "$build"
start=$(date +%s)

# Audacity's find module builds the SDK itself while configuring, with as many jobs as ninja likes;
# building it first, into the same folder and with the same options, leaves that step nothing to do.
if [ ! -f "$build/vst3sdk/lib/Release/libsdk_hosting.a" ]; then
    say "building the SDK"
    low cmake -G Ninja -S "$sdk" -B "$build/vst3sdk" -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_CREATE_BUNDLE_FOR_WINDOWS=Off \
        -DSMTG_MYPLUGINS_SRC_PATH="" -DSMTG_RUN_VST_VALIDATOR=Off > "$build/sdk-configure.log" 2>&1 \
        || die "configuring the SDK (see $build/sdk-configure.log)"
    low ninja -C "$build/vst3sdk" -j "$jobs" > "$build/sdk-build.log" 2>&1 \
        || die "building the SDK (see $build/sdk-build.log)"
fi

# Audacity's find module reads the SDK's place from the environment, also when ninja configures
# again after a CMakeLists.txt changed: both steps need it.
export VST3_SDK_DIR="$sdk" WX_CONFIG=/usr/lib/x86_64-linux-gnu/wx/config/gtk3-unicode-3.2
if [ ! -f "$build/build.ninja" ]; then
    say "configuring audacity"
    # -DAUDACITY_BUILD_LEVEL=2 and the wx flavour as Debian's rules; MIDI stays on because
    # switching it off leaves lib-note-track linking a target that is never made.
    low cmake -G Ninja -S "$tree" -B "$build" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" \
        -DAUDACITY_BUILD_LEVEL=2 \
        -Daudacity_conan_enabled=Off -Daudacity_lib_preference=system -Daudacity_has_networking=Off \
        -Daudacity_has_vst3=On -Daudacity_has_whats_new=Off \
        -Daudacity_use_ffmpeg=off -Daudacity_use_nyquist=Off -Daudacity_use_lv2=off -Daudacity_use_vamp=off \
        -Daudacity_use_libflac=off -Daudacity_use_libid3tag=off -Daudacity_use_libmpg123=off \
        -Daudacity_use_libogg=off -Daudacity_use_libopus=off -Daudacity_use_libvorbis=off \
        -Daudacity_use_sbsms=off -Daudacity_use_soundtouch=off -Daudacity_use_twolame=off \
        -Daudacity_use_wavpack=off -Daudacity_use_midi=system -Daudacity_use_portsmf=system \
        > "$build/audacity-configure.log" 2>&1 \
        || die "configuring audacity (see $build/audacity-configure.log)"
fi

say "building audacity ($jobs jobs at low priority; about an hour on two cores)"
low ninja -C "$build" -j "$jobs" > "$build/audacity-build.log" 2>&1 \
    || die "building audacity (see $build/audacity-build.log)"
binary=$(find "$build" -path "*/bin/audacity" -type f -perm -u+x | head -n 1)
[ -n "$binary" ] || die "no audacity program under $build"
say "built $binary in $(( ($(date +%s) - start) / 60 )) min"
