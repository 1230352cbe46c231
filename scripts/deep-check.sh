#!/usr/bin/env bash
# The deep check: what a hostile host and hostile bytes can do to the plug-in, beyond the test
# suite. Builds what it needs (two sanitizer builds of their own under build-deep/) and runs, in
# order:
#   1. the parameter storm at full length: every parameter moved at every block for 60 s of real
#      voice, at five rates, five block sizes, mono and stereo, through the built bundle;
#   2. the DAW test: the VST3 and the LV2 bundles, each in a headless Ardour session, saved while
#      rolling and reloaded; then the plug-in's window opened and closed in Ardour's own window,
#      the VST3's 100 times under a window manager and 50 times without one, the LV2's 30 and 20,
#      counting crashes; then the LV2 in PipeWire's filter chain (a daemon of the check's own),
#      the de-essed microphone configuration among it; then the Debian package installed, found
#      by the DAW and purged;
#   3. the fuzz targets (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) for a fixed
#      number of inputs each, after replaying the committed corpus;
#   4. the processor, window and host tests under ThreadSanitizer;
#   5. the switch-click report (figures, not a pass or fail).
# Ends with one summary line. Environment: ORVAN_DEEP_DIR (default build-deep/ in the checkout),
# ORVAN_STORM_SECONDS (default 60), ORVAN_FUZZ_RUNS_STATE / ORVAN_FUZZ_RUNS_SETTINGS,
# ORVAN_GUI_CYCLES_LV2 / ORVAN_GUI_CYCLES_NOWM_LV2 (default 30 and 20).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}
deep_dir=${ORVAN_DEEP_DIR:-$root/build-deep}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
storm_seconds=${ORVAN_STORM_SECONDS:-60}
state_runs=${ORVAN_FUZZ_RUNS_STATE:-30000}
settings_runs=${ORVAN_FUZZ_RUNS_SETTINGS:-20000}
export CCACHE_BASEDIR="$root"

started=$(date +%s)
step="set-up"
findings=()
say() { printf '\ndeep-check: %s\n' "$*"; }
elapsed() { local s=$(( $(date +%s) - started )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
trap 'status=$?; [ $status -eq 0 ] || echo "deep check: FAILED at $step after $(elapsed)"' EXIT
display() { xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; }

"$root/scripts/setup.sh"
mkdir -p "$deep_dir"

# --- 1. parameter storm ------------------------------------------------------------------------
step="the main build"
ORVAN_BUILD_DIR="$build_dir" "$root/scripts/build.sh"
host=$(find "$build_dir/tests/host" -type f -name orvan_host -perm -u+x | head -1)
bundle=$(find "$build_dir/shell" -type d -name "Vantorix Orvan.vst3" | head -1)
lv2_bundle=$(find "$build_dir/shell" -type d -name "vantorix-orvan.lv2" | head -1)
[ -n "$host" ] && [ -n "$bundle" ] && [ -n "$lv2_bundle" ] || { echo "no host, VST3 or LV2 bundle in $build_dir"; exit 1; }

step="the parameter storm"
say "parameter storm, $storm_seconds s of voice per case"
t=$(date +%s)
ORVAN_STORM_SECONDS=$storm_seconds display "$host" --gtest_filter='HostStress.ParameterStorm*'
findings+=("storm: 50 cases x ${storm_seconds} s clean in $(( $(date +%s) - t )) s")

# --- 2. the DAW ----------------------------------------------------------------------------------
step="the DAW test"
say "the bundle in a DAW session"
"$root/tests/daw/run.sh" "$bundle" "$build_dir/presets/vst3"
findings+=("DAW: the factory presets listed from the VST3 presets folder, session saved while rolling and reloaded with every value")

step="the DAW test of the LV2"
say "the LV2 bundle in a DAW session"
t=$(date +%s)
"$root/tests/daw/run.sh" "$lv2_bundle" "$build_dir/presets/vst3"
findings+=("DAW LV2: mono and stereo plug-ins, the factory presets listed and loaded, the DAW's bypass, session saved while rolling and reloaded with every value ($(( $(date +%s) - t )) s)")

# window_cycles LABEL LOG BUNDLE: the window cycles of tests/daw/gui.sh, its summary a finding
window_cycles() {
    local t log=$deep_dir/$2 summary
    t=$(date +%s)
    "$root/tests/daw/gui.sh" "$3" 2>&1 | tee "$log"
    summary=$(grep -E '^gui: ' "$log" | tail -1)
    findings+=("$1: ${summary#gui: } ($(( $(date +%s) - t )) s)")
}

step="the DAW's window cycles"
say "the plug-in's window opened and closed in the DAW's own window, with and without a window manager"
window_cycles "DAW window" daw-gui.log "$bundle"

step="the DAW's window cycles with the LV2"
say "the LV2's window opened and closed in the DAW's own window, with and without a window manager"
ORVAN_GUI_CYCLES=${ORVAN_GUI_CYCLES_LV2:-30} ORVAN_GUI_CYCLES_NOWM=${ORVAN_GUI_CYCLES_NOWM_LV2:-20} \
    window_cycles "DAW window, LV2" daw-gui-lv2.log "$lv2_bundle"

# Qtractor 1.5 and later host VST3 on Linux (Debian 13's; Debian 12's 0.9 has no VST3).
if dpkg --compare-versions "$(dpkg-query -W -f '${Version}' qtractor 2>/dev/null || echo 0)" ge 1.5; then
    step="Qtractor's window cycles"
    say "the plug-in's window opened, covered, raised and closed in Qtractor's"
    t=$(date +%s)
    "$root/tests/daw/qtractor.sh" "$bundle" 2>&1 | tee "$deep_dir/qtractor.log"
    findings+=("Qtractor window: $(grep -E '^qtractor: [0-9]+ cycles' "$deep_dir/qtractor.log" | tail -1 | sed 's/^qtractor: //') ($(( $(date +%s) - t )) s)")
fi

step="typing and the first hover in the DAW's window"
say "the first hover and three values typed in the first window of the DAW's life, VST3 and LV2"
for typed_bundle in "$bundle" "$lv2_bundle"; do
    t=$(date +%s)
    "$root/tests/daw/gui.sh" --typing "$typed_bundle" 2>&1 | tee "$deep_dir/daw-typing-$(basename "$typed_bundle").log"
    findings+=("DAW window, $(basename "$typed_bundle"): the first hover lights the switch and shows its tip, three values typed in one opening all saved ($(( $(date +%s) - t )) s)")
done

step="PipeWire's filter chain"
say "the LV2 in PipeWire's filter chain, and the de-essed microphone configuration as installed"
t=$(date +%s)
ORVAN_LV2_BUNDLE="$lv2_bundle" ORVAN_RENDER="$build_dir/render/orvan-render" \
    "$root/tests/pipelines/pipewire.sh"
findings+=("PipeWire: the filter chain and the virtual microphone give the renderer's samples ($(( $(date +%s) - t )) s)")

step="the Debian package"
say "the Debian package installed, found by the DAW, and purged"
[ -f "$root/dist/SHA256SUMS" ] || { "$root/scripts/build-windows.sh" && "$root/scripts/package.sh"; }
ORVAN_REQUIRE_PACKAGES=1 "$root/tests/package/deb-install.sh"
findings+=("package: installed, its VST3 and LV2 plug-ins found by Ardour, the LV2 ones by lv2info and played by ffmpeg, purged clean")

# --- 3. fuzzing ---------------------------------------------------------------------------------
step="the fuzz build"
say "fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$deep_dir/fuzz" -DCMAKE_BUILD_TYPE=Release \
    -DORVAN_DEPS_DIR="$deps_dir" -DORVAN_FUZZ=ON -DORVAN_BUILD_BENCHMARKS=OFF \
    -DORVAN_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$deep_dir/fuzz" --parallel "$(nproc)" --target orvan_fuzz_state orvan_fuzz_settings

fuzz() {   # target, seed folder, runs
    local target=$1 seeds=$2 runs=$3
    step="fuzzing $target"
    local scratch="$deep_dir/fuzz-corpus/$target" crashes="$deep_dir/fuzz-crashes/$target/"
    mkdir -p "$scratch" "$crashes"
    local log="$deep_dir/fuzz-$target.log"
    if ! timeout 1800 "$deep_dir/fuzz/tests/fuzz/orvan_fuzz_$target" -runs="$runs" -timeout=30 -print_final_stats=1 \
            -artifact_prefix="$crashes" "$scratch" "$seeds" >"$log" 2>&1; then
        tail -30 "$log"
        echo "The input that failed is in $crashes; once mended, add it to $seeds as a regression case."
        return 1
    fi
    # libFuzzer's last words: "Done <inputs> runs in <seconds> second(s)".
    local done_line n s
    done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)
    read -r _ n _ _ s _ <<<"$done_line"
    local rate=$(( n / (s > 0 ? s : 1) ))
    echo "$target: $n inputs in $s s ($rate per second), corpus replayed from $seeds, no failure"
    findings+=("fuzz $target: $n inputs, $rate/s")
}
fuzz state "$root/tests/fuzz/corpus/state" "$state_runs"
fuzz settings "$root/tests/fuzz/corpus/settings" "$settings_runs"

# --- 4. ThreadSanitizer -------------------------------------------------------------------------
step="the thread sanitizer build"
say "processor, window and host tests under ThreadSanitizer"
cmake -G Ninja -S "$root" -B "$deep_dir/tsan" -DCMAKE_BUILD_TYPE=Release -DORVAN_DEPS_DIR="$deps_dir" \
    -DORVAN_SANITIZE=thread -DORVAN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$deep_dir/tsan" --parallel "$(nproc)" --target orvan_processor_tests orvan_editor_tests orvan_host
tsan_tests() {   # name, TSAN_OPTIONS, executable
    step="$1 under ThreadSanitizer"
    local exe
    exe=$(find "$deep_dir/tsan/tests" -type f -name "$3" -perm -u+x | head -1)
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $2" display "$exe" --gtest_brief=1
}
tsan_tests "processor tests" "" orvan_processor_tests
tsan_tests "window tests" "" orvan_editor_tests
# The framework's message manager destroys a locked mutex at shutdown and takes its locks in an
# order the deadlock detector dislikes; neither involves the plug-in's code.
tsan_tests "host tests" "report_destroy_locked=0 detect_deadlocks=0" orvan_host
findings+=("ThreadSanitizer: processor, window and host tests clean")

# --- 5. switch clicks ---------------------------------------------------------------------------
step="the switch-click report"
say "switch clicks (a report)"
cmake --build "$build_dir" --target orvan_switch_clicks >/dev/null
"$(find "$build_dir/tools" -type f -name orvan_switch_clicks -perm -u+x | head -1)" "$deps_dir/audio-2/Side_Left.wav"

step="the summary"
summary=$(IFS=';'; echo "${findings[*]}" | sed 's/;/; /g')
echo
echo "deep check: PASSED in $(elapsed): $summary"
