#!/usr/bin/env bash
# The bundle in PipeWire's filter chain (type lv2), in a PipeWire daemon of this check's own: its
# own runtime folder, configuration and D-Bus, no device, nothing of the machine's own audio
# touched. The daemon loads, from its pipewire.conf.d/:
#   - a filter chain written here, with essThresh = -40 and popAmount = 20;
#   - packaging/pipewire/orvan-microphone.conf exactly as a user installs it (the daemon finds
#     the bundle through LV2_PATH, as it finds one in ~/.lv2);
#   - a stand-in for the machine's microphone: a loopback whose "speaker" end pw-play plays into
#     and whose other end is the only other source, so the default one.
# Each time, pw-play plays the voice and pw-record records the chain's output; what the recording
# holds after its leading silence is the renderer's output with the same settings, bit for bit
# (the graph runs at the voice's own rate and in 32-bit float: nothing resamples, converts or
# dithers).
#   1. The chain written here, with no session manager: pw-cli gives each stream its ports (one
#      per channel, as a session manager does) and pw-link links them.
#   2. The microphone chain as it runs on a desktop: WirePlumber links the default microphone to
#      it, and pw-record records from "Orvan (de-essed microphone)" as any program would. Without
#      WirePlumber the chain is linked by hand as in 1, and the check says so.
# The graph runs in real time on PipeWire's timer driver (a freewheeling driver does not wait for
# pw-play, which then misses cycles), about 2.5 s of sound each time, in cycles of 8192 frames: the
# longest PipeWire allows, so that a client has 170 ms to answer each cycle (at 1024 frames a
# machine busy on every core lost one every few runs). A cycle can still be lost: a recording that
# differs is made again (three tries), and the deep check, not the test command, runs this check.
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need pipewire pw-play pw-record pw-cli pw-link pw-dump
microphone_conf="$pipelines_dir/../../packaging/pipewire/orvan-microphone.conf"
[ -f "$microphone_conf" ] || { echo "no $microphone_conf"; exit 1; }
make_voices
# A second of silence after the voice: pw-play leaves out the file's last part-filled cycle.
sox -V1 "$work/voice48.wav" "$work/voice-then-silence.wav" pad 0 1

# --- the daemon ----------------------------------------------------------------------------------
export XDG_RUNTIME_DIR="$work/runtime" PIPEWIRE_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled:
unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR
mkdir -p "$XDG_RUNTIME_DIR" "$work/pipewire/pipewire.conf.d"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$work/pipewire/pipewire.conf" <<'CONF'
context.properties = {
    core.daemon = true
    core.name   = pipewire-0
    default.clock.rate          = 48000
    default.clock.allowed-rates = [ 48000 ]
    default.clock.quantum       = 8192
    default.clock.min-quantum   = 8192
    default.clock.max-quantum   = 8192
    support.dbus    = false
    mem.allow-mlock = false
    log.level       = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    # Real-time scheduling for the graph where the system allows it (root, or rtprio in limits).
    { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 88 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
    { name = libpipewire-module-client-device }
    # The machine's microphone, played into through its "speaker" end.
    {   name = libpipewire-module-loopback
        args = {
            node.description = "Test microphone"
            audio.position   = [ MONO ]
            capture.props    = { node.name = "test_speaker" media.class = "Audio/Sink" }
            playback.props   = { node.name = "test_microphone" media.class = "Audio/Source" priority.session = 3000 }
        }
    }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
]
CONF
cat > "$work/pipewire/pipewire.conf.d/orvan-settings.conf" <<'CONF'
context.modules = [
    {   name = libpipewire-module-filter-chain
        args = {
            node.description = "Orvan, settings"
            filter.graph = {
                nodes = [
                    {
                        type    = lv2
                        name    = orvan
                        plugin  = "https://www.vantorix.com/plugins/orvan#mono"
                        control = { essThresh = -40 popAmount = 20 }
                    }
                ]
            }
            audio.channels = 1
            audio.position = [ MONO ]
            # Linked here by hand only, never by a session manager.
            capture.props  = { node.name = "orvan_settings.capture" node.autoconnect = false }
            playback.props = { node.name = "orvan_settings" node.autoconnect = false }
        }
    }
]
CONF
cp "$microphone_conf" "$work/pipewire/pipewire.conf.d/"

daemon_pid=
# shellcheck disable=SC2317 # run by cleanup
stop_daemon() {
    [ -n "$daemon_pid" ] || return 0
    kill "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
    daemon_pid=
}
cleanup_hooks+=(stop_daemon)
# The configuration folder is the daemon's alone; the clients read their own defaults.
PIPEWIRE_CONFIG_DIR="$work/pipewire" pipewire > "$work/pipewire.log" 2>&1 < /dev/null &
daemon_pid=$!

# The nodes as the daemon lists them, one a line: id, node.name, media.class, node.description.
nodes() {
    timeout 10 pw-dump 2>/dev/null | python3 -c '
import json, sys
try:
    objects = json.load(sys.stdin)
except ValueError:
    sys.exit(0)
for o in objects:
    if o.get("type", "").endswith(":Node"):
        p = o["info"]["props"]
        print(o["id"], p.get("node.name", ""), p.get("media.class", ""), p.get("node.description", ""), sep="\t")'
}
node_id() { nodes | awk -F'\t' -v name="$1" '$2 == name { print $1; exit }'; }
# wait_for_node NAME: its id once the daemon lists it (up to ten seconds; a start-up bound only)
wait_for_node() {
    local id i
    for ((i = 0; i < 100; i++)); do
        id=$(node_id "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$daemon_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# dsp_ports ID DIRECTION: one mono port for the node, as the session manager gives a stream
dsp_ports() {
    timeout 10 pw-cli set-param "$1" PortConfig "{ direction: $2, mode: dsp, format: { mediaType: audio,
        mediaSubtype: raw, format: F32P, rate: 48000, channels: 1, position: [ MONO ] } }" >/dev/null
}
# port_of NODE-NAME in|out: the node's one port, as pw-link names it
port_of() {
    local flag=-i
    [ "$2" = out ] && flag=-o
    local i port
    for ((i = 0; i < 100; i++)); do
        port=$(timeout 10 pw-link "$flag" 2>/dev/null | grep -m1 "^$1:")
        [ -n "$port" ] && { echo "$port"; return 0; }
        sleep 0.1
    done
    return 1
}

if ! wait_for_node orvan_settings >/dev/null || ! wait_for_node orvan_microphone >/dev/null; then
    fail "the daemon did not start both filter chains; its log:"
    sed 's/^/    /' "$work/pipewire.log"
    finish
fi
ok "the daemon runs both filter chains"
# The filter chain warns of a control it has no port for, and goes on without it.
# TEXT FILE: passes when no line of FILE holds TEXT (and prints those that do)
# shellcheck disable=SC2317 # run by expect
lacks() { ! grep -F "$1" "$2"; }
expect "every control in both chains names one of the plug-in's ports" lacks "can not be set" "$work/pipewire.log"
microphone=$(nodes | awk -F'\t' '$2 == "orvan_microphone"')
expect "orvan-microphone.conf makes a virtual microphone, \"Orvan (de-essed microphone)\"" \
    test "$(cut -f3,4 <<<"$microphone")" = "Audio/Source	Orvan (de-essed microphone)"

# through CHAIN OUT: plays the voice (then silence) into the chain's input and records its output
through() {
    local chain=$1 out=$2 play_pid record_pid record_id play_id
    dsp_ports "$(node_id "$chain.capture")" Input && dsp_ports "$(node_id "$chain")" Output || return 1
    pw-record -P "{ node.name = orvan-test-record }" --format f32 --rate 48000 --channels 1 "$out" \
        > "$work/record.log" 2>&1 &
    record_pid=$!
    if ! { record_id=$(wait_for_node orvan-test-record) && dsp_ports "$record_id" Input &&
           timeout 10 pw-link "$(port_of "$chain" out)" "$(port_of orvan-test-record in)"; }; then
        kill "$record_pid"
        return 1
    fi
    pw-play -P "{ node.name = orvan-test-play }" "$work/voice-then-silence.wav" > "$work/play.log" 2>&1 &
    play_pid=$!
    if ! { play_id=$(wait_for_node orvan-test-play) && dsp_ports "$play_id" Output &&
           timeout 10 pw-link "$(port_of orvan-test-play out)" "$(port_of "$chain.capture" in)"; }; then
        kill "$play_pid" "$record_pid"
        return 1
    fi
    if ! wait "$play_pid"; then
        kill "$record_pid"
        return 1
    fi
    # The chain's last cycles reach the recorder in the cycles that follow the player's last.
    sleep 1
    kill -INT "$record_pid"
    wait "$record_pid"
    return 0
}

# check NAME OUT SETTINGS...: the recording against the renderer's output with those settings
check() {
    local name=$1 out=$2 reference
    reference="$work/render-$(basename "$2")"
    shift 2
    if render_to "$reference" "$work/voice-then-silence.wav" "$@"; then
        expect_samples "PipeWire = orvan-render ($name)" aligned "$reference" "$out"
    else
        fail "orvan-render did not run ($name)"
    fi
}
report_logs() { sed 's/^/    /' "$work/pipewire.log" "$work/record.log" "$work/play.log" "$work/session.log" 2>/dev/null; }

# retried FUNCTION ARGS...: runs a recording and its checks, and when one of them fails, records
# and checks again, three tries in all. The graph runs in real time: on a machine busy on every
# core it can lose a cycle, and the recording then differs from the renderer from that cycle on
# (a fault of ours differs at every try: the comparisons are bit for bit). Each retry is said.
retried() {
    local try output
    for try in 1 2 3; do
        output=$("$@" 2>&1)
        if ! grep -q '^FAIL' <<< "$output" || [ $try -eq 3 ]; then
            printf '%s\n' "$output"
            failures=$((failures + $(grep -c '^FAIL' <<< "$output")))
            return 0
        fi
        grep '^FAIL' <<< "$output" | sed "s/^FAIL: /note: try $try of 3 differs, tried again (a cycle lost on a busy machine?): /"
    done
}

# --- 1. by hand --------------------------------------------------------------------------------------
by_hand() {
    if through orvan_settings "$work/settings.wav"; then
        check "essThresh = -40, popAmount = 20" "$work/settings.wav" essThresh=-40 popAmount=20
    else
        fail "the voice did not go through the filter chain"
        report_logs
    fi
}
retried by_hand

# --- 2. the microphone, as on a desktop --------------------------------------------------------------
# The settings as the file has them: "symbol = value" in its control block.
# shellcheck disable=SC2207 # the settings are words
microphone_settings=($(sed -n '/control = {/,/}/ s/^ *\([A-Za-z]*\) *= *\([-0-9.]*\) *$/\1=\2/p' "$microphone_conf"))
expect "orvan-microphone.conf's settings: ${microphone_settings[*]}" test "${#microphone_settings[@]}" -gt 0

session_pid=
bus_pid=
# shellcheck disable=SC2317 # run by cleanup
stop_session() {
    if [ -n "$session_pid" ]; then
        kill "$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
        session_pid=
    fi
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null
        wait "$bus_pid" 2>/dev/null
        bus_pid=
    fi
}
cleanup_hooks=(stop_session "${cleanup_hooks[@]}")
# links FROM TO: waits until FROM's port is linked to TO's (up to ten seconds; a start-up bound)
links() {
    local i
    for ((i = 0; i < 100; i++)); do
        timeout 10 pw-link -l 2>/dev/null | awk -v from="$1:" -v to="$2:" \
            'index($0, from) == 1 { f = 1; next } /^[^ ]/ { f = 0 } f && index($0, "|-> " to) { found = 1 } END { exit !found }' && return 0
        sleep 0.1
    done
    return 1
}
if command -v wireplumber >/dev/null 2>&1 && command -v dbus-daemon >/dev/null 2>&1; then
    # A session bus of its own for WirePlumber, which will not run without one.
    dbus-daemon --session --nofork --address="unix:path=$work/bus" > "$work/bus.log" 2>&1 < /dev/null &
    bus_pid=$!
    for ((i = 0; i < 100; i++)); do [ -S "$work/bus" ] && break; sleep 0.1; done
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" wireplumber > "$work/session.log" 2>&1 < /dev/null &
    session_pid=$!
    from_microphone() {
        pw-record --target orvan_microphone -P "{ node.name = orvan-test-record }" --format f32 --rate 48000 \
            --channels 1 "$work/microphone.wav" > "$work/record.log" 2>&1 &
        record_pid=$!
        if links orvan_microphone orvan-test-record &&
           pw-play --target test_speaker "$work/voice-then-silence.wav" > "$work/play.log" 2>&1; then
            sleep 1
            kill -INT "$record_pid"
            wait "$record_pid"
            check "orvan-microphone.conf as installed, recorded from the virtual microphone" "$work/microphone.wav" \
                "${microphone_settings[@]}"
        else
            kill "$record_pid"
            fail "pw-record was not linked to the virtual microphone, or pw-play did not play"
            report_logs
        fi
    }
    if links test_microphone orvan_microphone.capture; then
        ok "WirePlumber feeds the virtual microphone from the default microphone"
        retried from_microphone
    else
        fail "WirePlumber did not link the default microphone to the virtual one"
        report_logs
    fi
else
    echo "note: WirePlumber (or D-Bus) is not installed: the microphone chain is linked by hand"
    microphone_by_hand() {
        if through orvan_microphone "$work/microphone.wav"; then
            check "orvan-microphone.conf as installed, linked by hand" "$work/microphone.wav" "${microphone_settings[@]}"
        else
            fail "the voice did not go through the microphone chain"
            report_logs
        fi
    }
    retried microphone_by_hand
fi
# The chain's settings reached the sound: the microphone's (the defaults) sound different.
expect_samples "essThresh = -40, popAmount = 20 change the sound" differ "$work/render-settings.wav" "$work/render-microphone.wav"
finish
