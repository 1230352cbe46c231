#!/usr/bin/env bash
# Debian's vst3sdk 3.7.10 source (trixie), laid out as Debian's packaging lays it out, for the
# tools that need the SDK itself: the validator and Audacity with VST3 on (developer tools), and
# the SDK's editor host for Windows, which set-up builds for the Windows checks
# (tools/editorhost-windows/build.sh).
#
#   tools/vst3sdk/fetch.sh WORK_DIR [PART...]     prints the SDK's folder, WORK_DIR/src/vst3sdk
#
# PARTs are Debian's components of the source: ". base cmake pluginterfaces public-sdk vstgui4"
# by default; "." is the top folder, with the SDK's CMakeLists.txt. Only the upstream tarballs are
# fetched (tools/debian-source.sh: pinned sums, a private apt configuration).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: tools/vst3sdk/fetch.sh WORK_DIR [PART...]}
shift

upstream=3.7.10.14+~4.13.3
declare -A sums=(
    [.]=0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81
    [base]=b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb
    [cmake]=f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349
    [pluginterfaces]=fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a
    [public-sdk]=ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335
    [vstgui4]=5a7673c7b22a66086a6749a0c7ff447fcfc4a10d2c2013d58ff1320be4e8456f
)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(. base cmake pluginterfaces public-sdk vstgui4)
tarball() { # part
    if [ "$1" = . ]; then echo "vst3sdk_$upstream.orig.tar.gz"; else echo "vst3sdk_$upstream.orig-$1.tar.gz"; fi
}
files=()
for part in "${parts[@]}"; do
    [ -n "${sums[$part]:-}" ] || { echo "vst3sdk: no such part: $part" >&2; exit 2; }
    files+=("$(tarball "$part")" "${sums[$part]}")
done
"$here/../debian-source.sh" "$work" "vst3sdk=$upstream-4" "${files[@]}"

sdk="$(cd "$work" && pwd)/src/vst3sdk"
stamp="$upstream ${parts[*]}"
if [ "$(cat "$sdk/.orvan-complete" 2> /dev/null)" != "$stamp" ]; then
    echo "vst3sdk: assembling $upstream (${parts[*]})" >&2
    rm -rf "$sdk"
    for part in "${parts[@]}"; do
        mkdir -p "$sdk/$part"
        tar -xzf "$work/src/$(tarball "$part")" -C "$sdk/$part" --strip-components=1 \
            || { echo "vst3sdk: FAILED: unpacking $part" >&2; exit 1; }
    done
    ln -s public-sdk "$sdk/public.sdk"   # as Debian's rules name it
    printf '%s\n' "$stamp" > "$sdk/.orvan-complete"
fi
printf '%s\n' "$sdk"
