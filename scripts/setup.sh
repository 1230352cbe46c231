#!/usr/bin/env bash
# Prepares a Debian 12 or 13 x86-64 machine (as root) to build and test Orvan. The few packages
# that differ between the two releases (scripts/debian-release.sh) are picked from /etc/os-release;
# another release stops before anything is installed, with a message naming what is unknown.
#
#   1. installs the build and test packages with apt (skipped when all are present);
#   2. fetches the framework's source package (pinned version, SHA-256 checked) through a
#      private apt configuration, so the system's own apt sources are never changed, and
#      unpacks it with its patches applied;
#   3. fetches the three typefaces the editor embeds (pinned, SHA-256 checked);
#   4. prepares the voice recordings the audio tests listen to;
#   5. runs scripts/setup-windows.sh: the Windows cross build and the checks under Wine need it.
#
#   scripts/setup.sh [--without-windows]     (the latter skips step 5, for the first command,
#                                             which builds nothing for Windows)
#
# Everything outside the repository lands in ORVAN_DEPS_DIR (default ~/.cache/orvan). A second
# run reuses what is there; a failed download or a checksum mismatch stops with a message and
# leaves nothing half-made behind.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
with_windows=1
if [ "${1:-}" = "--without-windows" ]; then with_windows=0; shift; fi
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
mkdir -p "$deps_dir"
deps_dir=$(cd "$deps_dir" && pwd)

say() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: FAILED: %s\n' "$*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else die "installing packages needs root (run as root or install sudo): $*"
    fi
}

# shellcheck source-path=SCRIPTDIR source=debian-release.sh
. "$here/debian-release.sh"

# --- 1. packages -------------------------------------------------------------------------------
packages=(
    build-essential g++ cmake ninja-build ccache pkgconf dpkg-dev xz-utils ca-certificates patch
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxtst-dev
    libfreetype-dev libfontconfig-dev fonts-dejavu-core libasound2-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsndfile1-dev libcli11-dev libebur128-dev
    xvfb xauth
    alsa-utils espeak-ng sox calf-plugins lsp-plugins-lv2
    clang "${clang_runtime[@]}"
    "${daw_packages[@]}" openbox xdotool x11-utils imagemagick python3 python3-xlib
    debian-archive-keyring
    lintian zip unzip file man-db
    lv2-dev liblilv-dev lilv-utils sordi jalv ffmpeg
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad pipewire pipewire-bin
    audacity qtractor libqt5x11extras5 wireplumber dbus-daemon
    chromium
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    as_root apt-get update -qq || die "apt-get update"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || die "apt-get install ${missing[*]}"
else
    say "packages: all present"
fi

sha_ok() { # file expected-sha256
    [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]
}

# --- 2. the framework ---------------------------------------------------------------------------
juce_pkg=juce
juce_version=8.0.6+ds-2
juce_suite=trixie
juce_files=(
    "juce_8.0.6+ds-2.dsc 875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58"
    "juce_8.0.6+ds.orig.tar.xz 4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef"
    "juce_8.0.6+ds-2.debian.tar.xz 98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1"
)
juce_dir="$deps_dir/juce-$juce_version"

# shellcheck source-path=SCRIPTDIR source=debian-mirror.sh
. "$here/debian-mirror.sh"

fetch_juce() {
    local mirror apt_dir work opts entry name sum
    mirror=$(debian_mirror) || die "could not find a Debian mirror in the machine's apt configuration"
    apt_dir="$deps_dir/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc"
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
        "$mirror" "$juce_suite" > "$apt_dir/etc/sources.list"
    opts=(-o "Dir::Etc::SourceList=$apt_dir/etc/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")
    say "fetching $juce_pkg $juce_version source from the $juce_suite suite"
    apt-get -qq "${opts[@]}" update || die "apt-get update of the private $juce_suite source list"

    work=$(mktemp -d "$deps_dir/.juce-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get -qq "${opts[@]}" source --download-only "$juce_pkg=$juce_version") \
        || die "download of $juce_pkg $juce_version source"
    for entry in "${juce_files[@]}"; do
        name=${entry%% *}; sum=${entry##* }
        sha_ok "$work/$name" "$sum" || die "SHA-256 mismatch or missing file: $name"
    done
    (cd "$work" && dpkg-source --no-check -x "juce_$juce_version.dsc" tree >/dev/null) \
        || die "unpacking $juce_pkg $juce_version with its patches"
    [ -f "$work/tree/modules/juce_audio_processors/juce_audio_processors.h" ] \
        || die "unpacked $juce_pkg tree lacks its modules"
    rm -rf "$juce_dir"
    mv "$work/tree" "$juce_dir"
    touch "$juce_dir/.orvan-complete"
    rm -rf "$work"
    trap - EXIT
}

if [ -f "$juce_dir/.orvan-complete" ]; then
    say "framework: reusing $juce_dir"
else
    fetch_juce
    say "framework: unpacked to $juce_dir"
fi

# The project's own mends to the framework, applied to the unpacked tree (once; a second run sees
# them in place). Each is described at its top and in scripts/juce-patches/README. A patch that
# applies neither forwards nor backwards was changed since the tree was patched (or the tree was
# edited): the framework is then unpacked afresh and every patch applied to the new tree.
apply_juce_patches() {   # returns 1 at the first patch that applies neither way
    local juce_patch name
    for juce_patch in "$here/juce-patches/"*.patch; do
        [ -e "$juce_patch" ] || continue
        name=$(basename "$juce_patch")
        if patch -d "$juce_dir" -p1 -R --dry-run -s -f < "$juce_patch" >/dev/null 2>&1; then
            say "framework: $name already in place"
        elif patch -d "$juce_dir" -p1 --dry-run -s -f < "$juce_patch" >/dev/null 2>&1; then
            patch -d "$juce_dir" -p1 -s -f < "$juce_patch" >/dev/null || die "applying $name to $juce_dir"
            say "framework: applied $name"
        else
            say "framework: $name applies neither forwards nor backwards to $juce_dir"
            return 1
        fi
    done
}
if ! apply_juce_patches; then
    say "framework: unpacking it afresh for the patches as they are now"
    fetch_juce
    apply_juce_patches || die "the patches do not apply to a freshly unpacked $juce_pkg $juce_version"
fi

# --- 3. typefaces -------------------------------------------------------------------------------
fonts_dir="$deps_dir/fonts-0.4.1"
font_entries=(
    # npm package, file inside it, name the build embeds, SHA-256
    "@expo-google-fonts/chakra-petch@0.4.1 400Regular/ChakraPetch_400Regular.ttf ChakraPetch-Regular.ttf 75a36533799a5354f59fe4263fdb5c4077d80c0284d9c68ca9d518a6a4cf0333"
    "@expo-google-fonts/chakra-petch@0.4.1 700Bold/ChakraPetch_700Bold.ttf ChakraPetch-Bold.ttf fb428d38d46b0a9ccb72165157d320c784d9c2e3e84148a06fd5eee325ba1798"
    "@expo-google-fonts/vt323@0.4.1 400Regular/VT323_400Regular.ttf VT323-Regular.ttf cee34b1d391e4b77b07b514f2c9c98fb2f60b49d4936fde107d212cceac5e012"
)

fetch_fonts() {
    local work entry pkg inner out sum tgz
    work=$(mktemp -d "$deps_dir/.fonts-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/out"
    for entry in "${font_entries[@]}"; do
        read -r pkg inner out sum <<<"$entry"
        tgz=$(cd "$work" && npm pack --silent "$pkg" 2>/dev/null | tail -n 1) || die "npm pack $pkg"
        [ -f "$work/$tgz" ] || die "npm pack $pkg gave no archive"
        mkdir -p "$work/x"
        tar -xzf "$work/$tgz" -C "$work/x" "package/$inner" package/LICENSE_FONT || die "unpacking $pkg"
        cp "$work/x/package/$inner" "$work/out/$out"
        sha_ok "$work/out/$out" "$sum" || die "SHA-256 mismatch: $out from $pkg"
        cp "$work/x/package/LICENSE_FONT" "$work/out/${out%%-*}-OFL.txt"
        rm -rf "$work/x"
    done
    rm -rf "$fonts_dir"
    mv "$work/out" "$fonts_dir"
    touch "$fonts_dir/.orvan-complete"
    rm -rf "$work"
    trap - EXIT
}

if [ -f "$fonts_dir/.orvan-complete" ]; then
    say "typefaces: reusing $fonts_dir"
else
    say "fetching typefaces"
    fetch_fonts
    say "typefaces: in $fonts_dir"
fi

# --- 4. voice recordings for the audio tests ----------------------------------------------------
audio_dir="$deps_dir/audio-2"
make_audio() {
    local work
    work=$(mktemp -d "$deps_dir/.audio-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    [ -f /usr/share/sounds/alsa/Side_Left.wav ] || die "alsa-utils' Side_Left.wav is missing"
    cp /usr/share/sounds/alsa/Side_Left.wav "$work/Side_Left.wav"
    espeak-ng -v en -s 140 -w "$work/espeak.wav" \
        "She sells sea shells by the sea shore, and six sick sheep sit sadly in the mist" \
        || die "espeak-ng recording"
    # -D: no dither, so the file comes out the same every time.
    sox -D "$work/espeak.wav" -r 48000 -b 16 "$work/sibilants.wav" || die "sox resampling"
    rm -f "$work/espeak.wav"
    rm -rf "$audio_dir"
    mv "$work" "$audio_dir"
    touch "$audio_dir/.orvan-complete"
    trap - EXIT
}

if [ -f "$audio_dir/.orvan-complete" ]; then
    say "voice recordings: reusing $audio_dir"
else
    make_audio
    say "voice recordings: in $audio_dir"
fi

# What the build reads.
cat > "$deps_dir/paths.cmake" <<EOF
set(ORVAN_JUCE_DIR "$juce_dir" CACHE PATH "JUCE 8 source tree")
set(ORVAN_FONTS_DIR "$fonts_dir" CACHE PATH "Folder holding the embedded typefaces")
set(ORVAN_TEST_AUDIO_DIR "$audio_dir" CACHE PATH "Folder holding the voice recordings for the audio tests")
EOF
if [ "$with_windows" = 1 ]; then
    "$here/setup-windows.sh"   # the Windows cross build and the checks under Wine
fi
say "done (dependencies in $deps_dir)"
