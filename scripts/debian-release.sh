# What differs between the Debian releases the set-up knows, read from /etc/os-release. Sourced by
# scripts/setup.sh and scripts/setup-windows.sh after they define die(); sets:
#
#   debian_codename   bookworm or trixie
#   clang_runtime     the fuzzers' compiler runtime packages, for the release's default clang
#   daw_packages      the DAWs the tests drive (Ardour 7 on Debian 12; Ardour 8 and Qtractor 1.5 on
#                     Debian 13; Ardour's package keeps its name, its programs carry the major version)
#
# The Windows libraries' sources are bookworm's on both releases (setup-windows.sh says why). Any
# other release stops here, before anything is installed, naming what the set-up would not know.
# shellcheck shell=bash disable=SC2034

debian_codename=$( . /etc/os-release 2>/dev/null && printf '%s' "${VERSION_CODENAME:-}" )
debian_id=$( . /etc/os-release 2>/dev/null && printf '%s' "${ID:-}" )
debian_version_id=$( . /etc/os-release 2>/dev/null && printf '%s' "${VERSION_ID:-}" )
if [ -z "$debian_codename" ] && [ "$debian_id" = debian ]; then
    case $debian_version_id in
        12) debian_codename=bookworm ;;
        13) debian_codename=trixie ;;
    esac
fi

case "$debian_id:$debian_codename" in
    debian:bookworm)
        clang_runtime=(libfuzzer-14-dev libclang-rt-14-dev)
        daw_packages=(ardour)
        ;;
    debian:trixie)
        clang_runtime=(libfuzzer-19-dev libclang-rt-19-dev)
        # and Qtractor 1.5 (VST3 on Linux; Debian 12's 0.9 has none) on JACK's dummy backend
        daw_packages=(ardour qtractor jackd2)
        ;;
    *)
        die "this machine runs $( . /etc/os-release 2>/dev/null && printf '%s' "${PRETTY_NAME:-an unnamed system}" \
            || printf 'a system without /etc/os-release' ) (ID=${debian_id:-?}, VERSION_CODENAME=${debian_codename:-?}, VERSION_ID=${debian_version_id:-?}); the set-up knows Debian 12 (bookworm) and Debian 13 (trixie) only, and for another release it does not know which clang runtime the fuzzers link (libfuzzer-N-dev, libclang-rt-N-dev), which package holds the DAW the tests drive, or which pinned sources the Windows libraries build from. Nothing was installed."
        ;;
esac
