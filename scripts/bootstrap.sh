#!/usr/bin/env bash
# From a fresh machine to a built plug-in, and a demonstration of what it does: installs and
# fetches everything, builds, loads the built bundle the way a host does and prints what the host
# sees, then renders the two demo voices through the plug-in's audio path with orvan-render, at
# the default settings and at the settings orvan-render suggests for each after listening to it
# (printed with their reasons), and says where the results are.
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

# Each voice at the settings orvan-render suggests after listening to it, printed with their
# reasons, then rendered with them.
for voice in Side_Left sibilants; do
    echo
    echo "Listening to $voice.wav for the settings to suggest (orvan-render --suggest):"
    "$render" --suggest "$demo/before/$voice.wav" --save-state "$demo/suggested/$voice.state"
    echo
    echo "$voice.wav at the suggested settings:"
    "$render" --state "$demo/suggested/$voice.state" "$demo/before/$voice.wav" -o "$demo/suggested/$voice.wav" \
        --picture "$demo/suggested/$voice.png" --report "$demo/suggested/$voice.json"
done

echo
echo "Before:   $demo/before/"
echo "After:    $demo/default/ and $demo/suggested/ (the sound files, a history picture of each, the JSON reports"
echo "          and, for the suggested ones, the settings as a state file: orvan-render --state FILE)"
