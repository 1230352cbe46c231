#!/usr/bin/env bash
# From a fresh machine to a built plug-in, and a demonstration of what it does: installs and
# fetches everything, builds, loads the built bundle the way a host does and prints what the host
# sees, then renders the two demo voices through the plug-in's audio path with orvan-render, at
# the default settings and at settings tuned for each, and says where the results are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}

# Everything but the Windows cross build's tools, which the test command sets up when it needs them.
"$root/scripts/setup.sh" --without-windows
# Only what the demonstration uses: the plug-in, the renderer and the small host that prints the
# scan (it speaks only the VST3 interfaces, so the framework is not compiled a third time for it).
# The test command builds the rest (the test programs, the benchmarks, the Windows module).
ORVAN_BUILD_TARGETS="Orvan_VST3 Orvan_LV2 orvan-render orvan_plain_scan" "$root/scripts/build.sh"

bundle="$build_dir/shell/Orvan_artefacts/Release/VST3/Vantorix Orvan.vst3"
echo
echo "Built: $bundle"
xvfb-run -a "$build_dir/tests/plainhost/orvan_plain_scan" "$bundle"

# --- the demonstration --------------------------------------------------------------------------
render="$build_dir/render/orvan-render"
voices="$deps_dir/audio-2"
demo="$build_dir/demo"
rm -rf "$demo"
mkdir -p "$demo/before"
cp "$voices/Side_Left.wav" "$voices/sibilants.wav" "$demo/before/"

echo
echo "Rendering the demo voices through Orvan's audio path (orvan-render):"
echo
echo "At the default settings:"
"$render" --jobs 2 "$demo/before/Side_Left.wav" "$demo/before/sibilants.wav" -o "$demo/default/" \
    --picture "$demo/default/" --report "$demo/default/report.json"

echo
echo "Tuned for the recorded voice (a lower threshold, a gentler amount):"
"$render" --set essThresh=-36 --set essAmount=6 "$demo/before/Side_Left.wav" -o "$demo/tuned/Side_Left.wav" \
    --picture "$demo/tuned/Side_Left.png" --report "$demo/tuned/Side_Left.json" --save-state "$demo/tuned/Side_Left.state"

echo
echo "Tuned for the synthetic sentence (only its loudest esses; the pops section off, as the voice has no plosives):"
"$render" --set essThresh=-22 --set popOn=0 "$demo/before/sibilants.wav" \
    -o "$demo/tuned/sibilants.wav" --picture "$demo/tuned/sibilants.png" --report "$demo/tuned/sibilants.json" \
    --save-state "$demo/tuned/sibilants.state"

echo
echo "Before:   $demo/before/"
echo "After:    $demo/default/ and $demo/tuned/ (the sound files, a history picture of each, the JSON reports"
echo "          and, for the tuned ones, the settings as a state file: orvan-render --state FILE)"
