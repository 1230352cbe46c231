#!/usr/bin/env bash
# What the LV2 tools say of the built bundle: lv2_validate checks its Turtle against the LV2
# vocabularies installed on the machine (it exits 0 even when it finds errors, so its report
# is read), and lv2info, with only this bundle on LV2_PATH, lists both plug-ins with every port.
#   conformance.sh BUNDLE_FOLDER
set -euo pipefail
bundle=${1:?usage: conformance.sh BUNDLE_FOLDER}
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# The report of lv2_validate on some files: passes only when every file was read and none has
# an error.
validate() {
    local report
    report=$(lv2_validate "$@" 2>&1) || true
    if ! grep -q '^Found 0 errors among [0-9]* files' <<<"$report"; then
        echo "$report" >&2
        return 1
    fi
    local f
    for f in "$@"; do
        if grep -qF "Skipping file $f" <<<"$report"; then
            echo "lv2_validate did not read $f" >&2
            return 1
        fi
    done
    return 0
}

for f in manifest.ttl orvan.ttl presets.ttl; do
    [ -s "$bundle/$f" ] || problem "$bundle/$f is missing or empty"
done
validate "$bundle/manifest.ttl" "$bundle/orvan.ttl" "$bundle/presets.ttl" || problem "lv2_validate found errors in the bundle"

# The reading of the report is checked on a description with known faults: it must fail.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:orvan:broken> a lv2:Plugin ; lv2:port [ a lv2:ControlPort ; lv2:index "x" ] .\n' \
    > "$scratch/broken.ttl"
if validate "$scratch/broken.ttl" 2>/dev/null; then
    problem "a description with errors passed: the report is not read as it should be"
fi

# lv2ls and lv2info with this bundle alone.
export LV2_PATH
LV2_PATH=$(dirname "$bundle")
listed=$(lv2ls | sort)
expected=$(printf '%s\n' "https://www.vantorix.com/plugins/orvan" "https://www.vantorix.com/plugins/orvan#mono" | sort)
[ "$listed" = "$expected" ] || problem "lv2ls lists:"$'\n'"$listed"

parameters="essOn essFreq essThresh essAmount essWide essListen popOn popFreq popThresh popAmount popWide popListen outputTrim bypass enabled"
check_info() {
    local uri=$1 name=$2 audio=$3 info symbols
    info=$(lv2info "$uri" 2>&1) || { problem "lv2info $uri failed: $info"; return; }
    grep -qE "^[[:space:]]*Name:[[:space:]]+$name\$" <<<"$info" || problem "$uri: not named \"$name\""
    grep -q "http://lv2plug.in/ns/extensions/ui#X11UI" <<<"$info" || problem "$uri: no X11 window listed"
    symbols=$(sed -n 's/^[[:space:]]*Symbol:[[:space:]]*//p' <<<"$info" | tr '\n' ' ' | sed 's/ $//')
    [ "$symbols" = "$parameters $audio" ] || problem "$uri: ports are \"$symbols\""
    # Every factory preset the bundle describes, listed for this plug-in by its label.
    listed=$(awk '/^[[:space:]]*Presets:/ { on = 1; next } on && /^[[:space:]]*$/ { exit } on { sub (/^[[:space:]]+/, ""); print }' <<<"$info" | sort)
    [ "$listed" = "$presets" ] || problem "$uri: lv2info lists the presets"$'\n'"$listed"$'\n'"not"$'\n'"$presets"
}
presets=$(sed -n 's/^[[:space:]]*rdfs:label "\(.*\)" ;$/\1/p' "$bundle/presets.ttl" | sort)
[ "$(wc -l <<<"$presets")" -ge 6 ] || problem "presets.ttl labels fewer than six presets"
check_info "https://www.vantorix.com/plugins/orvan" "Vantorix Orvan" "in_l in_r out_l out_r"
check_info "https://www.vantorix.com/plugins/orvan#mono" "Vantorix Orvan \\(mono\\)" "in out"

[ "$fail" = 0 ] && echo "lv2_validate: 0 errors; lv2ls and lv2info list both plug-ins with their ports and presets"
exit "$fail"
