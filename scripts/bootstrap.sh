#!/usr/bin/env bash
# From a fresh machine to a built plug-in: installs and fetches everything, builds, then loads
# the built bundle the way a host does and prints what the host sees.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

bundle="$build_dir/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3"
echo
echo "Built: $bundle"
xvfb-run -a "$build_dir/tests/host/orvan_host_artefacts/Release/orvan_host" scan "$bundle"
