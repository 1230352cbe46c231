#!/usr/bin/env bash
# Fetches files of a Debian source package from the trixie suite, each checked against its pinned
# SHA-256 sum, for the developer tools that build outside programs (never part of the tests).
#
#   tools/debian-source.sh WORK_DIR PACKAGE=VERSION FILE SHA256 [FILE SHA256...]
#
# The files land in WORK_DIR/src; one already there with the right sum is kept. They come through
# a private apt configuration (a deb-src line for trixie on the mirror the machine's apt already
# uses, with its own lists and cache under WORK_DIR/apt), so the system's apt sources are never
# changed. Each file is fetched by itself: the archive's mirror here serves some files of a source
# package and not others (vst3sdk's upstream tarballs, but not its .dsc).
set -euo pipefail

usage="usage: tools/debian-source.sh WORK_DIR PACKAGE=VERSION FILE SHA256 [FILE SHA256...]"
[ $# -ge 4 ] && [ $(($# % 2)) -eq 0 ] || { echo "$usage" >&2; exit 2; }
work=$1 package=$2
shift 2
mkdir -p "$work/src"
work=$(cd "$work" && pwd)
src="$work/src"

die() { printf 'debian-source: FAILED: %s\n' "$*" >&2; exit 1; }
sha_ok() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

apt_dir="$work/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/etc/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
uris=""
while [ $# -gt 0 ]; do
    name=$1 sum=$2
    shift 2
    sha_ok "$src/$name" "$sum" && continue
    if [ -z "$uris" ]; then
        mirror=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2> /dev/null | awk '$1 == "Debian" { print $2; exit }')
        [ -n "$mirror" ] || die "no Debian mirror in the machine's apt configuration"
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc"
        printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
            "${mirror%/}" > "$apt_dir/etc/sources.list"
        apt-get -qq "${apt_opts[@]}" update || die "apt-get update of the private trixie source list"
        uris=$(cd "$src" && apt-get -qq "${apt_opts[@]}" source --print-uris "$package") \
            || die "no source package $package in trixie"
    fi
    uri=$(awk -v n="$name" '$2 == n { gsub("\047", "", $1); print $1 }' <<< "$uris")
    [ -n "$uri" ] || die "no address for $name in $package"
    printf 'debian-source: fetching %s\n' "$name" >&2
    /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$src/$name" "SHA256:$sum" > /dev/null \
        || die "download of $name"
    sha_ok "$src/$name" "$sum" || die "SHA-256 mismatch: $name"
done
