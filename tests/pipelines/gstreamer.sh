#!/usr/bin/env bash
# The bundle in GStreamer, through the lv2 plugin of gst-plugins-bad, which makes an element of
# each LV2 plug-in on LV2_PATH when it builds its registry (a registry file of this check's own):
#   1. the two elements, www-vantorix-com-plugins-orvan (stereo) and ...-orvan-mono, named from
#      the plug-ins' URIs, with one property per control port named by its symbol;
#   2. gst-launch-1.0 ... ! audioconvert ! <element> essThresh=-40 ... ! wavenc ! ... gives the
#      renderer's samples with the same settings, bit for bit: mono at 48 and 44.1 kHz, stereo;
#   3. GStreamer gives every on/off control a default of off, whatever the plug-in says, so the
#      element as it comes has the host's bypass on (enabled=false) and passes the voice through
#      untouched: enabled=true essOn=true popOn=true switch it on, as the README says.
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need gst-inspect-1.0 gst-launch-1.0
gst-inspect-1.0 lv2 >/dev/null 2>&1 || skip "GStreamer's lv2 plugin is not installed (gstreamer1.0-plugins-bad)"
export GST_REGISTRY="$work/gstreamer-registry.bin"
make_voices

stereo_element=www-vantorix-com-plugins-orvan
mono_element=www-vantorix-com-plugins-orvan-mono
switched_on="enabled=true essOn=true popOn=true"

# --- 1. the elements and their properties ---------------------------------------------------------
elements=$(gst-inspect-1.0 lv2 2>&1 | sed -n 's/^ *\(www-vantorix[^:]*\): \(.*\)$/\1=\2/p' | LC_ALL=C sort | tr '\n' '|')
expect "the lv2 plugin makes both elements: $elements" \
    test "$elements" = "$mono_element=Vantorix Orvan (mono)|$stereo_element=Vantorix Orvan|"
for element in "$stereo_element" "$mono_element"; do
    inspected=$(gst-inspect-1.0 "$element" 2>&1)
    # One property's three lines: its name and nick, its flags, its type, range and default.
    property() { sed -n '/^Element Properties:/,$p' <<<"$inspected" | grep -A2 -E "^  $1 +:"; }
    properties=$(sed -n '/^Element Properties:/,$ s/^  \([A-Za-z]*\) *: .*/\1/p' <<<"$inspected" \
                     | grep -v -x -E 'name|parent|qos' | LC_ALL=C sort | tr '\n' ' ')
    expect "$element: one property per control port, named by its symbol" \
        test "$properties" = "bypass enabled essAmount essFreq essListen essOn essThresh essWide outputTrim popAmount popFreq popListen popOn popThresh popWide "
    expect "$element: essThresh is a float from -60 to 0, -30 by default" \
        grep -q -E 'Float\. Range: +-60 - +0 Default: +-30 *$' <<<"$(property essThresh)"
    expect "$element: essOn is a switch, off by default (GStreamer's default for every switch)" \
        grep -q 'Boolean\. Default: false' <<<"$(property essOn)"
    channels=$([ "$element" = "$stereo_element" ] && echo 2 || echo 1)
    expect "$element: 32-bit float, $channels channel(s), in and out" \
        test "$(grep -c -E "^ +channels: $channels$" <<<"$inspected")" = 2
done

# --- 2. the same samples as the renderer ----------------------------------------------------------
# gst OUT IN ELEMENT [PROPERTY=VALUE...]: the file through the element, written as 32-bit float
gst() {
    local out=$1 in=$2 element=$3 log
    shift 3
    if ! log=$(gst-launch-1.0 -q filesrc location="$in" ! wavparse ! audioconvert ! audio/x-raw,format=F32LE \
                   ! "$element" "$@" ! wavenc ! filesink location="$out" 2>&1); then
        printf '%s\n' "$log" | sed 's/^/    /'
        return 1
    fi
}
# name | element | input | the element's properties | the renderer's --set
cases=(
    "mono, 48 kHz, defaults|$mono_element|$voice|$switched_on|"
    "mono, 48 kHz, essThresh=-40 popAmount=20|$mono_element|$voice|$switched_on essThresh=-40 popAmount=20|essThresh=-40 popAmount=20"
    "mono, 48 kHz, outputTrim=-6 popFreq=200|$mono_element|$voice|$switched_on outputTrim=-6 popFreq=200|outputTrim=-6 popFreq=200"
    "mono, 44.1 kHz, essThresh=-40 popAmount=20|$mono_element|$work/voice44.wav|$switched_on essThresh=-40 popAmount=20|essThresh=-40 popAmount=20"
    "stereo, essThresh=-40 essWide=true popAmount=20|$stereo_element|$work/stereo.wav|$switched_on essThresh=-40 essWide=true popAmount=20|essThresh=-40 essWide=1 popAmount=20"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name element input properties settings <<<"$entry"
    n=$((n + 1))
    # shellcheck disable=SC2086 # the properties and settings are words
    if gst "$work/gst-$n.wav" "$input" "$element" $properties && render_to "$work/render-$n.wav" "$input" $settings; then
        expect_samples "GStreamer = orvan-render ($name)" same "$work/gst-$n.wav" "$work/render-$n.wav"
    else
        fail "gst-launch-1.0 or orvan-render did not run ($name)"
    fi
done
expect_samples "essThresh=-40 popAmount=20 changes the voice" differ "$work/render-1.wav" "$work/render-2.wav"

# --- 3. the element as it comes -------------------------------------------------------------------
if gst "$work/as-it-comes.wav" "$voice" "$mono_element" essThresh=-40; then
    expect_samples "without enabled=true the element passes the voice through" same "$work/as-it-comes.wav" "$work/voice48.wav"
else
    fail "gst-launch-1.0 did not run the element as it comes"
fi
finish
