#!/usr/bin/env bash
# Runs a command inside the Debian 13 system make-chroot.sh made, in a copy of this checkout at
# /root/orvan there, with /proc, /sys and /dev mounted for the time of the command.
#
#   scripts/debian13/run.sh [--chroot FOLDER] [--overlay PATH]... [--patch FILE]... [--jobs N]
#                           -- COMMAND [ARG]...
#   e.g. scripts/debian13/run.sh -- scripts/bootstrap.sh
#
# The copy is a git clone of the checkout's committed tree (made on the first run, brought to the
# checkout's HEAD on each later one; its build folders are kept, so a second run builds only what
# changed), with the uncommitted changes under each --overlay path laid on top (default: the
# set-up's own files, scripts/setup.sh, scripts/setup-windows.sh, scripts/debian-release.sh,
# scripts/debian-mirror.sh and scripts/debian13, so set-up changes can be tried before they are
# committed, without whatever else is half-done in the checkout), and then each --patch FILE (made
# with paths a/... b/... from the checkout's top, as git diff makes them) applied to the copy, for
# a change not yet in the checkout at all. The checkout itself is only read.
# --jobs N (default this machine's nproc, or ORVAN_CHROOT_JOBS) is what nproc answers inside, and
# so how many jobs the build scripts run; the command runs at a low priority (nice 15) beside other
# work on the machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
overlays=()
patches=()
jobs=${ORVAN_CHROOT_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
    case $1 in
        --chroot) ORVAN_CHROOT_DIR=${2:?--chroot needs a folder}; shift 2 ;;
        --overlay) overlays+=("${2:?--overlay needs a path}"); shift 2 ;;
        --patch) patches+=("$(realpath -e "${2:?--patch needs a file}")") || exit 2; shift 2 ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
        --) shift; break ;;
        -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
        *) printf 'unknown option: %s (the command comes after --)\n' "$1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { printf 'usage: %s [options] -- COMMAND [ARG]...\n' "$0" >&2; exit 2; }
[ ${#overlays[@]} -gt 0 ] || overlays=(scripts/setup.sh scripts/setup-windows.sh scripts/debian-release.sh scripts/debian-mirror.sh scripts/debian13)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

[ -f "$chroot_dir/.orvan-system-complete" ] || die "no finished system in $chroot_dir: run scripts/debian13/make-chroot.sh"
command -v git >/dev/null 2>&1 || die "git is needed on this machine to copy the checkout"

# --- the copy of the checkout ---------------------------------------------------------------------
copy="$chroot_dir/root/orvan"
if [ ! -d "$copy/.git" ]; then
    say "cloning $root into $copy"
    git clone -q --no-hardlinks "$root" "$copy" || die "git clone of $root"
fi
git -C "$copy" fetch -q "$root" HEAD || die "git fetch from $root"
git -C "$copy" reset -q --hard FETCH_HEAD || die "bringing $copy to the checkout's HEAD"
say "copy at $(git -C "$copy" log -1 --format='%h %s' | cut -c1-72)"
for path in "${overlays[@]}"; do
    (cd "$root" && git ls-files -m -o --exclude-standard -z -- "$path") > "$chroot_dir/.overlay-list"
    if [ -s "$chroot_dir/.overlay-list" ]; then
        (cd "$root" && tar -c --null -T "$chroot_dir/.overlay-list" -f -) | tar -x -C "$copy" -f - \
            || die "laying the uncommitted changes under $path on the copy"
        say "uncommitted: $(tr '\0' ' ' < "$chroot_dir/.overlay-list")"
    fi
    rm -f "$chroot_dir/.overlay-list"
done
for p in ${patches[@]+"${patches[@]}"}; do
    patch -d "$copy" -p1 -s -f < "$p" >/dev/null || die "applying $p to the copy"
    say "applied $p to the copy"
done

# --- the command ----------------------------------------------------------------------------------
trap unmount_all EXIT
mount_all
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
say "running in $chroot_dir: $*"
rc=0
nice -n 15 chroot "$chroot_dir" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    TERM="${TERM:-dumb}" OMP_NUM_THREADS="$jobs" \
    /bin/bash -c 'cd /root/orvan && exec "$@"' bash "$@" || rc=$?
say "command ended with status $rc"
exit "$rc"
