#!/usr/bin/env bash
# Runs every test: makes sure the dependencies are in place (quick when they are), builds,
# then runs the whole suite under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --no-tests=error --timeout 600
