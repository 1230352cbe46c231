# Shared by make-chroot.sh and run.sh: where the Debian 13 system lives, the mirror, the mounts.
# Sourced, not run.
# shellcheck shell=bash disable=SC2016

chroot_dir=${ORVAN_CHROOT_DIR:-/var/tmp/orvan-trixie}

say() { printf '%s: %s\n' "$(basename "$0")" "$*"; }
die() { printf '%s: FAILED: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "making and entering a chroot needs root"

# shellcheck source=../debian-mirror.sh
. "$(dirname "${BASH_SOURCE[0]}")/../debian-mirror.sh"

# /proc, /sys, /dev (with /dev/pts and /dev/shm) inside the system; mount_all records what it
# mounted, unmount_all takes exactly that down again, innermost first.
mounted=()
mount_all() {
    local target
    for target in proc sys dev dev/pts dev/shm; do
        mkdir -p "$chroot_dir/$target"
        mountpoint -q "$chroot_dir/$target" && continue
        case $target in
            proc)    mount -t proc proc "$chroot_dir/proc" ;;
            sys)     mount -t sysfs sysfs "$chroot_dir/sys" ;;
            dev)     mount --bind /dev "$chroot_dir/dev" ;;
            dev/pts) mount --bind /dev/pts "$chroot_dir/dev/pts" ;;
            dev/shm) mount -t tmpfs -o mode=1777 shm "$chroot_dir/dev/shm" ;;
        esac || die "mounting /$target in $chroot_dir"
        mounted+=("$chroot_dir/$target")
    done
}
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
    done
    mounted=()
}
