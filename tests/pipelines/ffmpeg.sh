#!/usr/bin/env bash
# The bundle in ffmpeg's lv2 filter, as a user runs it on a file:
#   ffmpeg -i voice.wav -af 'lv2=p=<URI>:c=essThresh=-40|popAmount=20' out.wav
# gives the renderer's samples with the same settings, bit for bit: the mono plug-in at 48 kHz
# (the recorded 16-bit voice) and at 44.1 kHz, the stereo plug-in on a two-channel file, with
# the defaults and with settings that really change the sound (so a setting that never reached
# the processor fails). Then what ffmpeg does with c= beyond that: "c=help" lists every control
# by its symbol, an unknown symbol is named in a warning and changes nothing, and values outside
# a control's range or not a number reach the plug-in as they are (ffmpeg passes them on
# unchecked): the plug-in holds them to the range, and ignores the not-a-number.
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need ffmpeg
make_voices

# ffmpeg's filter arguments: the colon after "https" is escaped once for the option and once for
# the filter graph.
escaped() { printf '%s' "${1/:/\\\\:}"; }
# lv2 OUT IN URI [CONTROLS]: ffmpeg's output, 32-bit float
lv2() {
    local out=$1 in=$2 uri=$3 controls=${4:-} log filter
    filter="lv2=p=$(escaped "$uri")${controls:+:c=$controls}"
    if ! log=$(ffmpeg -nostdin -hide_banner -loglevel warning -y -i "$in" -af "$filter" -c:a pcm_f32le "$out" 2>&1); then
        printf '%s\n' "$log" | sed 's/^/    /'
        return 1
    fi
    printf '%s' "$log"
}

# --- the same samples as the renderer --------------------------------------------------------------
# name | plug-in | input | c= | the renderer's --set
cases=(
    "mono, 48 kHz, defaults|$mono_uri|$voice||"
    "mono, 48 kHz, essThresh=-40 popAmount=20|$mono_uri|$voice|essThresh=-40|popAmount=20|essThresh=-40 popAmount=20"
    "mono, 44.1 kHz, essThresh=-40 popAmount=20|$mono_uri|$work/voice44.wav|essThresh=-40|popAmount=20|essThresh=-40 popAmount=20"
    "mono, 48 kHz, the pops' band and output|$mono_uri|$voice|popThresh=-50|popFreq=200|outputTrim=-6|popThresh=-50 popFreq=200 outputTrim=-6"
    "mono, 48 kHz, bypass=1|$mono_uri|$voice|bypass=1|bypass=1"
    "stereo, defaults|$stereo_uri|$work/stereo.wav||"
    "stereo, essThresh=-40 essWide=1 popAmount=20|$stereo_uri|$work/stereo.wav|essThresh=-40|essWide=1|popAmount=20|essThresh=-40 essWide=1 popAmount=20"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name uri input rest <<<"$entry"
    controls=${rest%|*}
    settings=${rest##*|}
    n=$((n + 1))
    # shellcheck disable=SC2086 # the settings are words
    if lv2 "$work/ffmpeg-$n.wav" "$input" "$uri" "$controls" >/dev/null && render_to "$work/render-$n.wav" "$input" $settings; then
        expect_samples "ffmpeg = orvan-render ($name)" same "$work/ffmpeg-$n.wav" "$work/render-$n.wav"
    else
        fail "ffmpeg or orvan-render did not run ($name)"
    fi
done
# The settings reach the sound: each case with settings differs from its defaults.
expect_samples "essThresh=-40 popAmount=20 changes the mono voice" differ "$work/render-1.wav" "$work/render-2.wav"
expect_samples "popThresh=-50 popFreq=200 outputTrim=-6 changes the mono voice" differ "$work/render-1.wav" "$work/render-4.wav"
expect_samples "essThresh=-40 essWide=1 popAmount=20 changes the stereo file" differ "$work/render-6.wav" "$work/render-7.wav"

# --- what ffmpeg makes of c= ------------------------------------------------------------------------
# "c=help" prints the controls and stops ffmpeg.
help=$(ffmpeg -nostdin -hide_banner -i "$voice" -af "lv2=p=$(escaped "$mono_uri"):c=help" -f null - 2>&1)
listed=$(sed -n 's/^\[[^]]*\] \([A-Za-z]*\)\t.*/\1/p' <<<"$help" | tr '\n' ' ')
expect "c=help lists the fifteen controls by symbol, in port order: $listed" \
    test "$listed" = "essOn essFreq essThresh essAmount essWide essListen popOn popFreq popThresh popAmount popWide popListen outputTrim bypass enabled "
expect "c=help gives essThresh's range and default" \
    grep -q "essThresh.*from -60.000000 to 0.000000) (default -30.000000)" <<<"$help"

said=$(lv2 "$work/unknown.wav" "$voice" "$mono_uri" "essThresh=-40|essTresh=-50")
expect "an unknown symbol is named in ffmpeg's warning" grep -q "Unknown option: <essTresh>" <<<"$said"
expect_samples "an unknown symbol changes nothing else" same "$work/unknown.wav" "$work/render-2.wav"

if lv2 "$work/below.wav" "$voice" "$mono_uri" "essThresh=-100|popAmount=20" >/dev/null &&
   render_to "$work/floor.wav" "$voice" essThresh=-60 popAmount=20; then
    expect_samples "essThresh=-100 (below its range) works as -60" same "$work/below.wav" "$work/floor.wav"
else
    fail "ffmpeg with essThresh=-100 did not run"
fi
if lv2 "$work/nan.wav" "$voice" "$mono_uri" "essThresh=nan|popAmount=20" >/dev/null &&
   render_to "$work/no-thresh.wav" "$voice" popAmount=20; then
    expect_samples "essThresh=nan is ignored" same "$work/nan.wav" "$work/no-thresh.wav"
else
    fail "ffmpeg with essThresh=nan did not run"
fi
# The host's bypass: "enabled" off from the start passes the voice through untouched.
if lv2 "$work/disabled.wav" "$voice" "$mono_uri" "enabled=0|essThresh=-40" >/dev/null; then
    expect_samples "enabled=0 passes the voice through" same "$work/disabled.wav" "$work/voice48.wav"
else
    fail "ffmpeg with enabled=0 did not run"
fi
finish
