#!/usr/bin/env bash
# Makes a fresh Debian 13 (trixie) x86-64 system in a folder with debootstrap, from the Debian
# mirror this machine's apt configuration uses, to try the project's two commands on the other
# release this project supports. Run as root on the host; debootstrap must be installed
# (apt-get install debootstrap).
#
#   scripts/debian13/make-chroot.sh [--deps DIR | --no-deps] [--force] [FOLDER]
#
# FOLDER defaults to ORVAN_CHROOT_DIR or /var/tmp/orvan-trixie. --force removes an existing system
# there first. --deps copies the release-independent part of a dependency cache (the framework's
# source tree and the typefaces, both already checked by their SHA-256 when they were fetched)
# into the new system's ~/.cache/orvan, so they are not fetched twice; DIR defaults to
# ORVAN_DEPS_DIR or ~/.cache/orvan, and --no-deps leaves the cache empty. Everything the set-up
# builds or installs for a release (packages, the Windows libraries, the voice recordings) is
# made inside. The cache is copied, not shared: the set-up in the new system writes its own
# paths and Windows builds into it, which must not land in this machine's cache.
#
# Then scripts/debian13/run.sh runs commands inside with a copy of the checkout.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_src=${ORVAN_DEPS_DIR:-$home/.cache/orvan}
copy_deps=1
force=0
while [ $# -gt 0 ]; do
    case $1 in
        --deps) deps_src=${2:?--deps needs a folder}; shift 2 ;;
        --no-deps) copy_deps=0; shift ;;
        --force) force=1; shift ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        -*) printf 'unknown option: %s\n' "$1" >&2; exit 2 ;;
        *) ORVAN_CHROOT_DIR=$1; shift ;;
    esac
done
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

command -v debootstrap >/dev/null 2>&1 || die "debootstrap is not installed (apt-get install debootstrap)"
[ -f /usr/share/keyrings/debian-archive-keyring.gpg ] || die "debian-archive-keyring is not installed"
mirror=$(debian_mirror) || die "could not find a Debian mirror in the machine's apt configuration"

if [ -e "$chroot_dir/.orvan-system-complete" ] && [ "$force" = 0 ]; then
    say "a Debian 13 system is already in $chroot_dir (--force makes it again)"
else
    if [ -e "$chroot_dir" ]; then
        [ "$force" = 1 ] || [ -z "$(ls -A "$chroot_dir" 2>/dev/null)" ] \
            || die "$chroot_dir exists and is not a finished system (--force removes it)"
        for m in dev/shm dev/pts dev sys proc; do
            mountpoint -q "$chroot_dir/$m" && { umount "$chroot_dir/$m" || die "$chroot_dir/$m is still mounted"; }
        done
        rm -rf --one-file-system "$chroot_dir"
    fi
    mkdir -p "$chroot_dir"
    say "debootstrap trixie from $mirror into $chroot_dir"
    nice -n 15 debootstrap --arch=amd64 --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
        trixie "$chroot_dir" "$mirror" > "$chroot_dir.debootstrap.log" 2>&1 \
        || die "debootstrap (log: $chroot_dir.debootstrap.log)"
    printf 'deb %s trixie main\n' "$mirror" > "$chroot_dir/etc/apt/sources.list"
    cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
    # No services start inside.
    printf '#!/bin/sh\nexit 101\n' > "$chroot_dir/usr/sbin/policy-rc.d"
    chmod 755 "$chroot_dir/usr/sbin/policy-rc.d"
    touch "$chroot_dir/.orvan-system-complete"
    say "Debian $(cat "$chroot_dir/etc/debian_version") in $chroot_dir"
fi

if [ "$copy_deps" = 1 ]; then
    [ -d "$deps_src" ] || die "no dependency cache in $deps_src (--no-deps makes the system without one)"
    dest="$chroot_dir/root/.cache/orvan"
    mkdir -p "$dest"
    for d in "$deps_src"/juce-* "$deps_src"/fonts-*; do
        [ -f "$d/.orvan-complete" ] || continue
        name=$(basename "$d")
        if [ -f "$dest/$name/.orvan-complete" ]; then
            say "cache: $name already inside"
        else
            rm -rf "${dest:?}/$name" "${dest:?}/$name.part"
            cp -a "$d" "$dest/$name.part" || die "copying $d into the system"
            mv "$dest/$name.part" "$dest/$name"
            say "cache: copied $name"
        fi
    done
fi
say "done: $chroot_dir (scripts/debian13/run.sh -- COMMAND runs a command inside)"
