# shellcheck shell=bash
# Shared by the checks of the release artefacts (sourced, not run): where the artefacts are, the
# version they must carry, and how a check reports. Each check prints "ok: ..." or "FAIL: ..." per
# item and ends with finish, whose exit code is 1 when anything failed. When dist/ holds no
# artefacts the check is skipped (exit code 77), unless ORVAN_REQUIRE_PACKAGES=1 says they were
# meant to be made (scripts/test.sh sets it after scripts/package.sh).

package_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=${ORVAN_DIST_DIR:-$package_root/dist}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
product="Vantorix Orvan"
failures=0

ok() { printf 'ok: %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
expect_eq() { # what, actual, expected
    if [ "$2" = "$3" ]; then ok "$1: $2"; else fail "$1: got '$2', expected '$3'"; fi
}
expect() { # what, command...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
finish() {
    if [ "$failures" -eq 0 ]; then
        echo "all checks passed"
        exit 0
    fi
    echo "$failures check(s) failed"
    exit 1
}
skip() { # reason
    if [ "${ORVAN_REQUIRE_PACKAGES:-0}" = 1 ]; then
        echo "FAIL: $1 (ORVAN_REQUIRE_PACKAGES=1)"
        exit 1
    fi
    echo "skipped: $1"
    exit 77
}

# The version the plug-in is built with, as its build reads it.
version=$(sed -n '/juce_add_plugin/,/)/ s/^[[:space:]]*VERSION[[:space:]]\{1,\}\([^[:space:]]*\)[[:space:]]*$/\1/p' \
              "$package_root/shell/CMakeLists.txt")
installer="$dist/Vantorix-Orvan-$version-windows-x64-setup.exe"
windows_zip="$dist/Vantorix-Orvan-$version-windows-x64.zip"
deb="$dist/orvan_${version}_amd64.deb"
linux_tarball="$dist/Vantorix-Orvan-$version-linux-x86_64.tar.gz"

[ -f "$dist/SHA256SUMS" ] || skip "no artefacts in $dist (scripts/package.sh makes them)"

# The voice recordings that set-up prepared.
audio_dir() {
    if [ -n "${ORVAN_TEST_AUDIO_DIR:-}" ]; then
        printf '%s\n' "$ORVAN_TEST_AUDIO_DIR"
    else
        sed -n 's/^set(ORVAN_TEST_AUDIO_DIR "\([^"]*\)".*/\1/p' "$deps_dir/paths.cmake" 2>/dev/null
    fi
}

# The sample data of a WAV file (its "data" chunk), for comparing two renderings sample for sample
# whatever else their headers hold.
wav_data() { # file
    local file=$1 offset=12 size id total
    total=$(stat -c %s "$file")
    while [ $((offset + 8)) -le "$total" ]; do
        id=$(dd if="$file" bs=1 skip="$offset" count=4 status=none)
        size=$(od -An -tu4 -j $((offset + 4)) -N4 "$file" | tr -d ' ')
        if [ "$id" = data ]; then
            tail -c +$((offset + 9)) "$file" | head -c "$size"
            return 0
        fi
        offset=$((offset + 8 + size + size % 2))
    done
    return 1
}

# The format of a WAV file: "<format tag> <channels> <rate> <bits>".
wav_format() { # file
    local file=$1 offset=12 size id total
    total=$(stat -c %s "$file")
    while [ $((offset + 8)) -le "$total" ]; do
        id=$(dd if="$file" bs=1 skip="$offset" count=4 status=none)
        size=$(od -An -tu4 -j $((offset + 4)) -N4 "$file" | tr -d ' ')
        if [ "$id" = "fmt " ]; then
            printf '%s %s %s %s\n' "$(od -An -tu2 -j $((offset + 8)) -N2 "$file" | tr -d ' ')" \
                "$(od -An -tu2 -j $((offset + 10)) -N2 "$file" | tr -d ' ')" \
                "$(od -An -tu4 -j $((offset + 12)) -N4 "$file" | tr -d ' ')" \
                "$(od -An -tu2 -j $((offset + 22)) -N2 "$file" | tr -d ' ')"
            return 0
        fi
        offset=$((offset + 8 + size + size % 2))
    done
    return 1
}
