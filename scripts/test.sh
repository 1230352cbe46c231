#!/usr/bin/env bash
# Runs every test: makes sure the dependencies are in place (quick when they are), builds the
# Linux and the Windows modules, then runs the whole suite under a virtual display (the Windows
# module's checks among them, under Wine).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# The 64-bit Windows module too, when the cross compiler and Wine are here (set-up installs them);
# its checks then must run rather than be skipped.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v wine >/dev/null 2>&1; then
    "$root/scripts/build-windows.sh"
    export ORVAN_REQUIRE_WINDOWS=1
    # The release artefacts (installer, zip, Debian package, tarball) in dist/, checked by the
    # package tests below.
    "$root/scripts/package.sh"
    export ORVAN_REQUIRE_PACKAGES=1
fi

cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --no-tests=error --timeout 600
