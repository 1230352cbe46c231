#!/usr/bin/env bash
# Prepares this Debian 12 or 13 x86-64 machine (as root) to cross-build Orvan's 64-bit Windows
# module and to check it under Wine. Run by scripts/setup.sh after the framework is in place; on
# its own it expects that to have happened.
#
#   1. installs the MinGW-w64 cross compiler (POSIX threads: GCC 12 on Debian 12, GCC 14 on
#      Debian 13), its static zlib, the PE inspection tools, Wine and the X tools that capture the
#      window;
#   2. fetches the newer mingw-w64 12 Windows headers and import libraries the framework needs
#      (Debian trixie's architecture-independent packages; bookworm's mingw-w64 10 lacks the
#      Direct2D 1.3 headers) through a private apt configuration, and unpacks them privately (on
#      Debian 13 they are the very version the system has);
#   3. cross-builds static libpng and libjpeg-turbo for Windows from Debian 12's source packages,
#      on either release: they build with both compilers, and one pinned set means the Windows
#      module links the same library code whichever release built it;
#   4. makes a copy of the framework tree (with the project's common mends already in it) and
#      applies the Windows mends, scripts/windows/*.patch, to that copy only;
#   5. builds the VST3 SDK's own editor host for Windows (tools/editorhost-windows/build.sh), in
#      which the Windows checks open the module too.
#
# Everything is pinned by version and checked by SHA-256, and lands in ORVAN_DEPS_DIR/windows
# (default ~/.cache/orvan/windows). The system's own apt sources are never changed. A second run
# reuses what is there; a failure stops with a message and leaves nothing half-made behind.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
win_dir="$deps_dir/windows"
mkdir -p "$win_dir"

say() { printf 'setup-windows: %s\n' "$*"; }
die() { printf 'setup-windows: FAILED: %s\n' "$*" >&2; exit 1; }
run_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else die "installing packages needs root: $*"
    fi
}
checksum_ok() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

# shellcheck source-path=SCRIPTDIR source=debian-release.sh
. "$here/debian-release.sh"

# --- 1. packages -------------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev icoutils wine64 wine xvfb xauth
          imagemagick x11-utils dpkg-dev nsis)
absent=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || absent+=("$p")
done
if [ ${#absent[@]} -gt 0 ]; then
    say "installing: ${absent[*]}"
    run_root apt-get update -qq || die "apt-get update"
    run_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${absent[@]}" \
        || die "apt-get install ${absent[*]}"
fi

# --- the private apt configuration ---------------------------------------------------------------
# trixie's binary packages (the arch-independent mingw-w64 12) and bookworm's source packages,
# from the mirror the machine's apt already uses. Only the amd64 index is read: it lists the
# arch-independent packages too.
apt_dir="$win_dir/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::status=/dev/null" -o "APT::Sandbox::User=root" -o "APT::Architectures::=amd64")
apt_ready=0
private_apt() {
    if [ "$apt_ready" = 0 ]; then
        local mirror
        mirror=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null \
                   | awk '$1 == "Debian" { print $2; exit }')
        [ -n "$mirror" ] || mirror=$(grep -o -E '(https?|file)://[^ ]*/debian/?' \
                                        "$deps_dir/apt/etc/sources.list" 2>/dev/null | head -n 1)
        [ -n "$mirror" ] || die "could not find a Debian mirror in the machine's apt configuration"
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        {
            printf 'deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' "${mirror%/}"
            printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s bookworm main\n' "${mirror%/}"
        } > "$apt_dir/sources.list"
        apt-get -qq "${apt_opts[@]}" update || die "apt-get update of the private source list"
        apt_ready=1
    fi
    apt-get -qq "${apt_opts[@]}" "$@"
}

# Moves a finished work folder into place with its completion stamp.
settle() { # work-folder target
    rm -rf "$2"
    mv "$1" "$2"
    touch "$2/.orvan-complete"
    trap - EXIT
}

# --- 2. mingw-w64 12 headers and import libraries ------------------------------------------------
mingw_version=12.0.0-5
mingw_debs=(
    "mingw-w64-common_${mingw_version}_all.deb 97dce5d0d8aff1cade4786ad4ef5078345477a598829afcac2e7f2fbc5399990"
    "mingw-w64-x86-64-dev_${mingw_version}_all.deb 0bf89cf7454cccb49cd2a46a6f7b33896f6ae3a1a2fe33e02c40be6155bbb385"
)
mingw_dir="$win_dir/mingw-w64"
if [ ! -f "$mingw_dir/.orvan-complete" ] || [ "$(cat "$mingw_dir/.orvan-versions" 2>/dev/null)" != "$mingw_version" ]; then
    say "fetching mingw-w64 $mingw_version headers and import libraries"
    work=$(mktemp -d "$win_dir/.mingw-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && private_apt download "mingw-w64-common=$mingw_version" "mingw-w64-x86-64-dev=$mingw_version") \
        || die "download of mingw-w64 $mingw_version"
    mkdir "$work/tree"
    for entry in "${mingw_debs[@]}"; do
        name=${entry%% *}
        checksum_ok "$work/$name" "${entry##* }" || die "SHA-256 mismatch or missing file: $name"
        dpkg-deb -x "$work/$name" "$work/tree"
    done
    [ -f "$work/tree/usr/x86_64-w64-mingw32/include/d2d1_3.h" ] || die "mingw-w64 tree lacks d2d1_3.h"
    printf '%s\n' "$mingw_version" > "$work/tree/.orvan-versions"
    settle "$work/tree" "$mingw_dir"
    rm -rf "$work"
fi
say "mingw-w64: $mingw_dir"

# --- 3. static image libraries for Windows -------------------------------------------------------
toolchain="$here/windows/mingw-w64-x86_64.cmake"
prefix="$win_dir/prefix"
source_files=(
    "libpng1.6_1.6.39-2+deb12u5.dsc 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188"
    "libpng1.6_1.6.39.orig.tar.gz a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441"
    "libpng1.6_1.6.39-2+deb12u5.debian.tar.xz ab14906eda9fddf14cbb1e589b9ba7439c22e233dc3c5e3cf9356c9625565a82"
    "libjpeg-turbo_2.1.5-2.dsc d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d"
    "libjpeg-turbo_2.1.5.orig.tar.gz 254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c"
    "libjpeg-turbo_2.1.5-2.debian.tar.xz cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237"
)
prefix_stamp="libpng 1.6.39-2+deb12u5, libjpeg-turbo 2.1.5-2, zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev), mingw-w64 $mingw_version"

build_image_libraries() {
    local work entry name cmake_common
    work=$(mktemp -d "$win_dir/.libs-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    say "fetching and cross-building libpng and libjpeg-turbo"
    (cd "$work" && private_apt source --download-only "libpng1.6=1.6.39-2+deb12u5" "libjpeg-turbo=1:2.1.5-2") \
        || die "download of the image libraries' source packages"
    for entry in "${source_files[@]}"; do
        name=${entry%% *}
        checksum_ok "$work/$name" "${entry##* }" || die "SHA-256 mismatch or missing file: $name"
    done
    (cd "$work" && dpkg-source --no-check -x libpng1.6_1.6.39-2+deb12u5.dsc png >/dev/null \
                && dpkg-source --no-check -x libjpeg-turbo_2.1.5-2.dsc jpeg >/dev/null) \
        || die "unpacking the image libraries' source packages"

    mkdir -p "$work/prefix/include" "$work/prefix/lib"
    cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$work/prefix/include/"
    cp /usr/x86_64-w64-mingw32/lib/libz.a "$work/prefix/lib/"
    cmake_common=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$toolchain" -DCMAKE_BUILD_TYPE=Release
                  "-DORVAN_WINDOWS_DEPS_DIR=$win_dir" "-DCMAKE_INSTALL_PREFIX=$work/prefix")
    nice -n 10 cmake -S "$work/png" -B "$work/png-build" "${cmake_common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -Wno-dev \
        "-DZLIB_INCLUDE_DIR=$work/prefix/include" "-DZLIB_LIBRARY=$work/prefix/lib/libz.a" >/dev/null \
        && nice -n 10 cmake --build "$work/png-build" --target install >/dev/null \
        || die "cross-building libpng"
    nice -n 10 cmake -S "$work/jpeg" -B "$work/jpeg-build" "${cmake_common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=0 -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null \
        && nice -n 10 cmake --build "$work/jpeg-build" --target install >/dev/null \
        || die "cross-building libjpeg-turbo"
    # The framework's JPEG reader asks for the library's internal declarations too.
    cp "$work/jpeg/jpegint.h" "$work/prefix/include/"
    for lib in libz.a libpng16.a libjpeg.a; do
        [ -f "$work/prefix/lib/$lib" ] || die "cross build left no $lib"
    done
    printf '%s\n' "$prefix_stamp" > "$work/prefix/.orvan-versions"
    settle "$work/prefix" "$prefix"
    rm -rf "$work"
}

if [ -f "$prefix/.orvan-complete" ] && [ "$(cat "$prefix/.orvan-versions" 2>/dev/null)" = "$prefix_stamp" ]; then
    say "image libraries: reusing $prefix"
else
    build_image_libraries
    say "image libraries: in $prefix"
fi

# --- 4. the framework, mended for MinGW ----------------------------------------------------------
# A copy of the tree setup.sh prepared, so the Linux build never sees the Windows mends. The copy is
# made again whenever the source tree or any mend changes.
juce_source=$(sed -n 's/^set(ORVAN_JUCE_DIR "\([^"]*\)".*/\1/p' "$deps_dir/paths.cmake" 2>/dev/null || true)
[ -n "$juce_source" ] && [ -f "$juce_source/CMakeLists.txt" ] || die "no framework tree yet: run scripts/setup.sh"
juce_copy="$win_dir/JUCE"
juce_stamp=$(cat "$here/juce-patches/"*.patch "$here/windows/"*.patch | sha256sum | cut -d' ' -f1)
juce_stamp="$juce_source $juce_stamp"
if [ -f "$juce_copy/.orvan-complete" ] && [ "$(cat "$juce_copy/.orvan-mends" 2>/dev/null)" = "$juce_stamp" ]; then
    say "framework for Windows: reusing $juce_copy"
else
    work=$(mktemp -d "$win_dir/.juce-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cp -a "$juce_source" "$work/tree"
    rm -f "$work/tree/.orvan-complete"
    for mend in "$here/windows/"*.patch; do
        patch -d "$work/tree" -p1 -s -f < "$mend" >/dev/null || die "applying $(basename "$mend") to the copy of $juce_source"
    done
    printf '%s\n' "$juce_stamp" > "$work/tree/.orvan-mends"
    settle "$work/tree" "$juce_copy"
    rm -rf "$work"
    say "framework for Windows: mended copy in $juce_copy"
fi

# --- 5. the VST3 SDK's own editor host ------------------------------------------------------------
# The Windows checks open the module in a host not our own too: the SDK's editorhost.exe, built
# from Debian's vst3sdk source (pinned, SHA-256 checked) with the set-up above. A few minutes the
# first time; afterwards nothing is rebuilt.
"$here/../tools/editorhost-windows/build.sh" "$win_dir/editorhost" > /dev/null || die "building the VST3 SDK's editor host"
say "editor host: in $win_dir/editorhost/bin"
