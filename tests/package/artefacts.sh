#!/usr/bin/env bash
# The release artefacts in dist/ as a whole: one of each, named for the plug-in's version, their
# checksums, the two bundle archives as users unpack them (the Linux one with its VST3 and LV2
# bundles, the LV2 one loaded from there by a host and played), the shipped modules stripped with
# their symbols kept aside (and matching them), and the version the modules carry, which the
# window's footer shows, the same as the names.
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- names and checksums -------------------------------------------------------------------------
expected_names=$(printf '%s\n' "$installer" "$windows_zip" "$deb" "$linux_tarball" SHA256SUMS symbols \
                     | xargs -I{} basename {} | LC_ALL=C sort)
expect_eq "the artefacts in dist/" "$(ls "$dist" | LC_ALL=C sort | tr '\n' ' ')" "$(tr '\n' ' ' <<<"$expected_names")"
expect_eq "what SHA256SUMS lists" "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')" \
    "$(printf '%s\n' "$installer" "$windows_zip" "$deb" "$linux_tarball" | xargs -I{} basename {} | LC_ALL=C sort | tr '\n' ' ')"
expect "SHA256SUMS matches the artefacts" bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' _ "$dist"

# --- the Windows zip: the bundle folder, the manual beside it, the presets in their folder, and ---
# --- where to copy them ---------------------------------------------------------------------------
presets_folder="VST3 Presets/Vantorix/$product"
expect_eq "the Windows zip's entries outside Manual/ and the presets" \
    "$(unzip -Z1 "$windows_zip" | grep -v -e '^Manual/' -e '^VST3 Presets/' | LC_ALL=C sort | tr '\n' '|')" \
    "INSTALL.txt|$product.vst3/|$product.vst3/Contents/|$product.vst3/Contents/Resources/|$product.vst3/Contents/Resources/licences/|$product.vst3/Contents/Resources/licences/ChakraPetch-OFL.txt|$product.vst3/Contents/Resources/licences/VT323-OFL.txt|$product.vst3/Contents/Resources/moduleinfo.json|$product.vst3/Contents/x86_64-win/|$product.vst3/Contents/x86_64-win/$product.vst3|"
zip_presets=$(unzip -Z1 "$windows_zip" | sed -n "s|^$presets_folder/\(..*\)|\1|p" | LC_ALL=C sort)
expect "the Windows zip holds six to ten presets in $presets_folder" \
    bash -c '[ "$(grep -c "\.vstpreset$" <<<"$1")" -ge 6 ] && [ "$(grep -c "\.vstpreset$" <<<"$1")" -le 10 ]' _ "$zip_presets"
mkdir -p "$work/zip"
unzip -q "$windows_zip" -d "$work/zip"
expect "the Windows zip's INSTALL.txt names where the bundle and the presets go" \
    bash -c 'for place in "C:\\Program Files\\Common Files\\VST3" "C:\\ProgramData\\VST3 Presets"; do
                 grep -q -F "$place" "$1" || { echo "  no $place in INSTALL.txt"; exit 1; }
             done' _ "$work/zip/INSTALL.txt"
dll="$work/zip/$product.vst3/Contents/x86_64-win/$product.vst3"

# --- the Linux tarball: the bundle folders and where to copy them ----------------------------------
top="Vantorix-Orvan-$version-linux-x86_64"
lv2_name=vantorix-orvan.lv2
expect_eq "the Linux tarball's top folders" "$(tar -tzf "$linux_tarball" | cut -d/ -f1-2 | LC_ALL=C sort -u | tr '\n' '|')" \
    "$top/|$top/INSTALL.txt|$top/VST3 Presets|$top/$product.vst3|$top/manual|$top/orvan-microphone.conf|$top/$lv2_name|"
expect_eq "the Linux tarball's presets are the Windows zip's" \
    "$(tar -tzf "$linux_tarball" | sed -n "s|^$top/$presets_folder/\(..*\)|\1|p" | LC_ALL=C sort)" "$zip_presets"
expect_eq "the LV2 bundle's entries in the tarball" \
    "$(tar -tvzf "$linux_tarball" | awk -v top="$top/$lv2_name/" '{ p = $6; for (i = 7; i <= NF; ++i) p = p " " $i; if (index (p, top) == 1) print $1, substr (p, length (top) + 1) }' | LC_ALL=C sort -k2 | tr '\n' '|')" \
    "drwxr-xr-x |drwxr-xr-x licences/|-rw-r--r-- licences/ChakraPetch-OFL.txt|-rw-r--r-- licences/VT323-OFL.txt|-rw-r--r-- manifest.ttl|-rw-r--r-- orvan.so|-rw-r--r-- orvan.ttl|-rw-r--r-- presets.ttl|"
mkdir -p "$work/tar"
tar -xzf "$linux_tarball" -C "$work/tar"
so="$work/tar/$top/$product.vst3/Contents/x86_64-linux/$product.so"
expect "the Linux bundle holds the module, moduleinfo.json and the typefaces' licences" \
    test -f "$so" -a -f "$work/tar/$top/$product.vst3/Contents/Resources/moduleinfo.json" \
         -a -f "$work/tar/$top/$product.vst3/Contents/Resources/licences/ChakraPetch-OFL.txt" \
         -a -f "$work/tar/$top/$product.vst3/Contents/Resources/licences/VT323-OFL.txt"
expect "INSTALL.txt names both places to copy each bundle, and the presets, to" \
    bash -c 'for place in "~/.vst3/" /usr/lib/vst3/ "~/.lv2/" /usr/lib/lv2/ "~/.vst3/presets/" /usr/share/vst3/presets/; do
                 grep -q -F "$place" "$1" || { echo "  no $place in INSTALL.txt"; exit 1; }
             done' _ "$work/tar/$top/INSTALL.txt"
expect "the tarball's files belong to root, not to whoever packed them" \
    bash -c '! tar -tvzf "$1" | awk "{ print \$2 }" | grep -qv "^0/0$"' _ "$linux_tarball"

# The Debian package carries the same module as the tarball.
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
expect "the Debian package's module is the tarball's" \
    cmp -s "$so" "$work/deb/usr/lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so"
lv2="$work/tar/$top/$lv2_name"
expect "the Debian package's LV2 bundle is the tarball's" diff -r "$lv2" "$work/deb/usr/lib/lv2/$lv2_name"
expect "the Debian package's presets are the tarball's" \
    diff -r "$work/tar/$top/VST3 Presets/Vantorix" "$work/deb/usr/share/vst3/presets/Vantorix"

# The manual, the same in all three, with its choice of language and a page in each.
expect "the tarball's manual has its index and a page in English and in Spanish" \
    test -f "$work/tar/$top/manual/index.html" -a -f "$work/tar/$top/manual/en/index.html" -a -f "$work/tar/$top/manual/es/index.html"
expect "the zip's manual is the tarball's" diff -r "$work/tar/$top/manual" "$work/zip/Manual"
expect "the Debian package's manual is the tarball's" diff -r "$work/tar/$top/manual" "$work/deb/usr/share/doc/orvan/manual"

# --- the LV2 bundle: its description, and a host that loads it from the tarball ------------------
uri=https://www.vantorix.com/plugins/orvan
for u in "$uri" "$uri#mono" "$uri#ui"; do
    expect "manifest.ttl and orvan.ttl name <$u>" \
        bash -c 'grep -q -F "<$1>" "$2/manifest.ttl" && grep -q -F "<$1>" "$2/orvan.ttl"' _ "$u" "$lv2"
done
expect_eq "the LV2 description's version (minor, micro)" \
    "$(sed -n 's/^[[:space:]]*lv2:\(minor\|micro\)Version[[:space:]]*\([0-9]*\).*/\1 \2/p' "$lv2/orvan.ttl" | sort -u | tr '\n' ' ')" \
    "micro ${version##*.} minor $(cut -d. -f2 <<<"$version") "
# lilv reads the bundle as hosts do: both plug-ins, with their ports and the window. It is given a
# folder that holds only the tarball's LV2 bundle (a link to it), as ~/.lv2 would.
mkdir -p "$work/lv2-path"
ln -s "$lv2" "$work/lv2-path/$lv2_name"
for plugin in "$uri 19 in_r" "$uri#mono 17 in"; do
    read -r u ports port <<<"$plugin"
    lilv_says=$(LV2_PATH="$work/lv2-path" lv2info "$u" 2>&1)
    expect "lv2info finds <$u> in the unpacked tarball, its $ports ports (essThresh, $port) and the window" \
        bash -c 'grep -q -F "Bundle:            file://$2/" <<<"$1" && [ "$(grep -c "^	Port [0-9]*:$" <<<"$1")" -eq "$4" ] \
                 && grep -q -F "	$3#ui" <<<"$1" && grep -q -x "		Symbol: *essThresh" <<<"$1" && grep -q -x "		Symbol: *$5" <<<"$1"' \
        _ "$lilv_says" "$work/lv2-path/$lv2_name" "$uri" "$ports" "$port"
done
# The stripped module plays: ffmpeg runs a voice through the tarball's mono plug-in with a setting
# that reduces it: the samples are the renderer's with that setting, not those with both sections off.
voice="$(audio_dir)/Side_Left.wav"
if [ -f "$voice" ] && command -v ffmpeg >/dev/null; then
    LV2_PATH="$work/lv2-path" ffmpeg -nostdin -v error -i "$voice" \
        -af "lv2=p=https\\\\://www.vantorix.com/plugins/orvan#mono:c=essThresh=-40" -c:a pcm_f32le "$work/lv2.wav" \
        > "$work/ffmpeg.log" 2>&1 || sed 's/^/    /' "$work/ffmpeg.log"
    "$work/deb/usr/bin/orvan-render" --quiet --float --set essThresh=-40 "$voice" -o "$work/render.wav"
    "$work/deb/usr/bin/orvan-render" --quiet --float --set essOn=0 --set popOn=0 "$voice" -o "$work/untouched.wav"
    same_samples() { [ -s "$1" ] && [ -s "$2" ] && cmp -s <(wav_data "$1") <(wav_data "$2"); }
    other_samples() { [ -s "$1" ] && [ -s "$2" ] && ! cmp -s <(wav_data "$1") <(wav_data "$2"); }
    expect "ffmpeg through the tarball's LV2 gives the renderer's samples at essThresh=-40" \
        same_samples "$work/lv2.wav" "$work/render.wav"
    expect "and they differ from the voice with both sections off" \
        other_samples "$work/lv2.wav" "$work/untouched.wav"
else
    fail "no $voice or no ffmpeg to play the LV2 bundle with: run scripts/setup.sh"
fi

# --- the version, everywhere ---------------------------------------------------------------------
for bundle in "$work/zip/$product.vst3" "$work/tar/$top/$product.vst3"; do
    expect_eq "moduleinfo.json's version ($(basename "$(dirname "$bundle")"))" \
        "$(sed -n 's/^[[:space:]]*"Version": "\([^"]*\)".*/\1/p' "$bundle/Contents/Resources/moduleinfo.json" | sort -u)" "$version"
done
# The window's footer: "VANTORIX / ORVAN <version>", a string in each module.
for module in "$so" "$dll" "$lv2/orvan.so"; do
    expect_eq "the footer's version in $(basename "$module")" \
        "$(grep -a -o 'VANTORIX / ORVAN [0-9][0-9.]*' "$module" | sort -u | tr '\n' ' ')" "VANTORIX / ORVAN $version "
done

# --- stripped, with the symbols kept aside --------------------------------------------------------
symbols_of() { # program, tool prefix: how many symbols its symbol table holds
    "${2}nm" "$1" 2>/dev/null | wc -l
}
# A debug link names the symbol file and carries its checksum: re-making the link from the kept
# file gives the same bytes only when the file is the one stripped from this very module.
link_matches() { # program, symbol file, tool prefix
    local program=$1 symbol_file=$2 prefix=$3 copy="$work/relinked"
    "${prefix}objcopy" --remove-section=.gnu_debuglink "$program" "$copy"
    (cd "$(dirname "$symbol_file")" && "${prefix}objcopy" --add-gnu-debuglink="$(basename "$symbol_file")" "$copy")
    rm -f "$work/link-shipped" "$work/link-remade"
    "${prefix}objcopy" --dump-section .gnu_debuglink="$work/link-shipped" "$program" "$work/discard"
    "${prefix}objcopy" --dump-section .gnu_debuglink="$work/link-remade" "$copy" "$work/discard"
    [ -s "$work/link-shipped" ] && cmp -s "$work/link-shipped" "$work/link-remade"
}
check_stripped() { # what, program, symbol file, tool prefix, a function its symbols must name
    local what=$1 program=$2 symbol_file=$3 prefix=$4 function=$5
    expect_eq "$what: symbols left in the shipped file" "$(symbols_of "$program" "$prefix")" 0
    if [ -f "$symbol_file" ]; then
        local count
        count=$(symbols_of "$symbol_file" "$prefix")
        if [ "$count" -le 1000 ]; then
            fail "$what: $(basename "$symbol_file") holds only $count symbols"
        elif [ "$("${prefix}nm" "$symbol_file" | grep -c -w "$function")" -eq 0 ]; then
            fail "$what: $function is not among the $count symbols of $(basename "$symbol_file")"
        else
            ok "$what: $count symbols kept in $(basename "$symbol_file"), $function among them"
        fi
        expect "$what: its debug link names and matches $(basename "$symbol_file")" link_matches "$program" "$symbol_file" "$prefix"
    else
        fail "$what: no symbol file $symbol_file"
    fi
}
check_stripped "Linux module" "$so" "$dist/symbols/linux-x86_64/$product.so.debug" "" GetPluginFactory
check_stripped "LV2 module" "$lv2/orvan.so" "$dist/symbols/linux-x86_64/orvan.so.debug" "" lv2_descriptor
check_stripped "Windows module" "$dll" "$dist/symbols/windows-x64/$product.vst3.debug" x86_64-w64-mingw32- GetPluginFactory
check_stripped "orvan-render" "$work/deb/usr/bin/orvan-render" "$dist/symbols/linux-x86_64/orvan-render.debug" "" main

# The modules still load as hosts load them: the entry points are exported.
expect "the Linux module exports GetPluginFactory, ModuleEntry and ModuleExit" \
    bash -c 'for s in GetPluginFactory ModuleEntry ModuleExit; do nm -D --defined-only "$1" | grep -qw "$s" || exit 1; done' _ "$so"
expect_eq "what the LV2 module exports" "$(nm -D --defined-only "$lv2/orvan.so" | awk '{ print $3 }' | LC_ALL=C sort | tr '\n' ' ')" \
    "lv2_descriptor lv2ui_descriptor "
expect "the Windows module exports GetPluginFactory, InitDll and ExitDll" \
    bash -c 'd=$(x86_64-w64-mingw32-objdump -p "$1"); for s in GetPluginFactory InitDll ExitDll; do grep -qw "$s" <<<"$d" || exit 1; done' _ "$dll"

finish
