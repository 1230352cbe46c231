#!/usr/bin/env bash
# Configures and builds Orvan (plug-in, tests, tools and benchmarks) into ORVAN_BUILD_DIR
# (default: build/ in the checkout), or only the targets in ORVAN_BUILD_TARGETS (space-separated)
# when it is set. Expects scripts/setup.sh to have run. Extra arguments go to CMake, e.g.
# ORVAN_BUILD_DIR=build-asan scripts/build.sh -DORVAN_SANITIZE=address,undefined
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}

# Lets ccache reuse objects between checkouts in different folders.
export CCACHE_BASEDIR="$root"

cmake -G Ninja -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${ORVAN_BUILD_TYPE:-Release}" -DORVAN_DEPS_DIR="$deps_dir" "$@" >/dev/null
# ORVAN_BUILD_TARGETS, when set, builds only those targets (and what they need).
targets=()
for t in ${ORVAN_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
