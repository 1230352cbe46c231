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
vst3sdk_version=3.7.10.14+~4.13.3-4
vst3sdk_upstream=3.7.10.14+~4.13.3
audacity_files=(
    "audacity_3.7.3+dfsg-1.dsc e81bc1be3683ac8e79a1bd8c6f40123fd2d009dfb0a5df052898dd5c075dc0f1"
    "audacity_3.7.3+dfsg.orig.tar.xz 4fe25fc25cb994ac663836ae5b2563a8ab473391655747cb1a12cb59d1cad789"
    "audacity_3.7.3+dfsg-1.debian.tar.xz 1640bbd8bf145469408d1f9fa9c1214b0a841ff7f9b30565397bb154c28503a6"
)
# The SDK's upstream tarballs: the top folder, then its parts (Debian's components).
vst3sdk_parts=(
    ". 0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81"
    "base b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb"
    "cmake f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349"
    "pluginterfaces fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a"
    "public-sdk ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335"
    "vstgui4 5a7673c7b22a66086a6749a0c7ff447fcfc4a10d2c2013d58ff1320be4e8456f"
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
debian_mirror() {
    local uri
    uri=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null \
            | awk '$1 == "Debian" { print $2; exit }')
    [ -n "$uri" ] || return 1
    printf '%s\n' "${uri%/}"
}
sha_ok() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

src="$work/src"
mkdir -p "$src"
apt_dir="$work/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/etc/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
lists_ready=
private_apt() {
    [ -n "$lists_ready" ] && return 0
    local mirror
    mirror=$(debian_mirror) || die "no Debian mirror in the machine's apt configuration"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc"
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
        "$mirror" > "$apt_dir/etc/sources.list"
    apt-get -qq "${apt_opts[@]}" update || die "apt-get update of the private trixie source list"
    lists_ready=1
}

audacity_ok() {
    local entry
    for entry in "${audacity_files[@]}"; do sha_ok "$src/${entry%% *}" "${entry##* }" || return 1; done
}
if ! audacity_ok; then
    private_apt
    say "fetching audacity $audacity_version source"
    (cd "$src" && apt-get -qq "${apt_opts[@]}" source --download-only "audacity=$audacity_version") \
        || die "download of the audacity source"
    audacity_ok || die "SHA-256 mismatch in the audacity source files"
fi

# The archive's mirror here serves the SDK's upstream tarballs but not its .dsc and Debian
# tarball, and the build needs only the former: each is fetched by itself, its sum checked.
sdk_tarball() { # part
    if [ "$1" = . ]; then echo "vst3sdk_$vst3sdk_upstream.orig.tar.gz"
    else echo "vst3sdk_$vst3sdk_upstream.orig-$1.tar.gz"; fi
}
for entry in "${vst3sdk_parts[@]}"; do
    part=${entry%% *}; sum=${entry##* }; name=$(sdk_tarball "$part")
    sha_ok "$src/$name" "$sum" && continue
    private_apt
    uri=$(cd "$src" && apt-get -qq "${apt_opts[@]}" source --print-uris "vst3sdk=$vst3sdk_version" \
            | awk -v n="$name" '$2 == n { gsub("\047", "", $1); print $1 }')
    [ -n "$uri" ] || die "no address for $name"
    say "fetching $name"
    /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$src/$name" "SHA256:$sum" >/dev/null \
        || die "download of $name"
    sha_ok "$src/$name" "$sum" || die "SHA-256 mismatch: $name"
done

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

sdk="$src/vst3sdk"
if [ ! -f "$sdk/.orvan-complete" ]; then
    say "assembling vst3sdk $vst3sdk_upstream"
    rm -rf "$sdk"
    mkdir -p "$sdk"
    for entry in "${vst3sdk_parts[@]}"; do
        part=${entry%% *}
        mkdir -p "$sdk/$part"
        tar -xzf "$src/$(sdk_tarball "$part")" -C "$sdk/$part" --strip-components=1 || die "unpacking $part"
    done
    ln -s public-sdk "$sdk/public.sdk"   # as Debian's rules name it
    touch "$sdk/.orvan-complete"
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
