#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a prefix of the check's own:
#   1. the file: a 64-bit program with the product's name, maker, version and icon in its version
#      resource, that asks for administrator rights;
#   2. installed with /S: the bundle, byte for byte the zip's, in the 64-bit Common Files VST3
#      folder and nowhere else, the factory presets, byte for byte the zip's, in the VST3 presets
#      folder for all users (ProgramData), and an uninstall entry in the 64-bit registry view with
#      its fields;
#   3. the project's Wine host loads the module from there, checks it as a host does, and renders
#      real voices that must be identical to the Linux renderer's output (the one in the package);
#   4. installed again over a damaged copy, which comes back whole;
#   5. the uninstaller with /S leaves neither files (presets included) nor the entry, and leaves
#      what is not its own: another plug-in, a file beside them, another maker's presets, a file a
#      user put inside the bundle;
#   6. a 32-bit prefix, where one can be made: nothing is installed there.
# Needs the Windows build's host (scripts/build-windows.sh) and a display for it (the test command
# runs the tests under Xvfb; run alone, the check starts Xvfb itself).
set -uo pipefail   # a failed check is counted and the others still run
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1 && [ -z "${ORVAN_PACKAGE_XVFB:-}" ]; then
    ORVAN_PACKAGE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

windows_build=${ORVAN_WINDOWS_BUILD_DIR:-$package_root/build-windows}
host="$windows_build/tests/windows/orvan-wine-host.exe"
for tool in wine wineserver winepath wrestool icotool unzip dpkg-deb; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs it)"
done
[ -f "$host" ] || skip "no Wine host in $windows_build (scripts/build-windows.sh builds it)"
voices=$(audio_dir)
[ -f "$voices/Side_Left.wav" ] && [ -f "$voices/sibilants.wav" ] || skip "no voice recordings (scripts/setup.sh makes them)"

work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$work/wine64"
cleanup() {
    WINEPREFIX="$work/wine64" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$work/wine32" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- 1. the file --------------------------------------------------------------------------------------
expect "the installer is a 64-bit Windows program" \
    bash -c 'file -b "$1" | grep -q -E "^PE32\+ executable (\(GUI\) x86-64|for MS Windows [0-9.]+ \(GUI\), x86-64)"' _ "$installer"
# The version resource's strings, UTF-16 in the file: each key is followed by its value.
wrestool -x --raw -t 16 "$installer" > "$work/version.res"
version_string() { strings -e l -n 1 "$work/version.res" | awk -v key="$1" 'found { print; exit } $0 == key { found = 1 }'; }
expect_eq "version resource: ProductName" "$(version_string ProductName)" "$product"
expect_eq "version resource: CompanyName" "$(version_string CompanyName)" "Vantorix"
expect_eq "version resource: ProductVersion" "$(version_string ProductVersion)" "$version"
expect_eq "version resource: FileVersion" "$(version_string FileVersion)" "$version"
wrestool -x -t 14 "$installer" -o "$work/installer.ico" 2>/dev/null || true
expect "the installer carries an icon from 16 to 256 pixels" \
    bash -c 'l=$(icotool -l "$1") && grep -q -- "--width=256" <<<"$l" && grep -q -- "--width=16" <<<"$l"' _ "$work/installer.ico"
expect "the installer's manifest asks for administrator rights" \
    bash -c 'wrestool -x --raw -t 24 "$1" | grep -q "level=\"requireAdministrator\""' _ "$installer"

# --- the prefix, and what is in its VST3 folder before Orvan -----------------------------------------
wineboot --init >/dev/null 2>&1 || true
wineserver -w
drive_c="$WINEPREFIX/drive_c"
vst3="$drive_c/Program Files/Common Files/VST3"
installed="$vst3/$product.vst3"
[ -d "$drive_c/windows" ] || { fail "Wine could not make a prefix in $WINEPREFIX"; finish; }
mkdir -p "$vst3/Another Maker.vst3/Contents/x86_64-win"
echo "another plug-in" > "$vst3/Another Maker.vst3/Contents/x86_64-win/Another Maker.vst3"
echo "a user's notes" > "$vst3/notes.txt"
vst3_presets="$drive_c/ProgramData/VST3 Presets"
installed_presets="$vst3_presets/Vantorix/$product"
mkdir -p "$vst3_presets/Another Maker/Another Plug-in"
echo "another maker's preset" > "$vst3_presets/Another Maker/Another Plug-in/Warm.vstpreset"
others() { (cd "$vst3" && find "Another Maker.vst3" notes.txt -type f -exec sha256sum {} +) 2>/dev/null
           (cd "$vst3_presets" && find "Another Maker" -type f -exec sha256sum {} +) 2>/dev/null; }
others_before=$(others)
# Every file and folder of the prefix's drive outside the users' folders (where the uninstaller
# runs from a copy of itself in Temp), before the first install and after the first uninstall.
drive_listing() { (cd "$drive_c" && find . -path ./users -prune -o -print | LC_ALL=C sort); }
drive_listing > "$work/drive-before"
others_intact() { [ "$(others)" = "$others_before" ]; }

mkdir -p "$work/zip"
unzip -q "$windows_zip" -d "$work/zip"
shipped="$work/zip/$product.vst3"
shipped_presets="$work/zip/VST3 Presets/Vantorix/$product"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorix Orvan'
declare -A entry
read_entry() { # fills "entry" from the 64-bit view; fails when the key is not there
    local output line
    entry=()
    output=$(wine reg query "$key" /reg:64 2>/dev/null) || return 1
    while IFS= read -r line; do
        line=${line%$'\r'}
        if [[ $line =~ ^\ {4}([^ ]+)\ {4}(REG_[A-Z_]+)\ {4}(.*)$ ]]; then
            entry[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
        fi
    done <<<"$output"
}
run_installer() { # what
    local status=0
    wine "$installer" /S >/dev/null 2>&1 || status=$?
    wineserver -w
    expect_eq "$1: the installer's exit code" "$status" 0
}
installed_as_shipped() { diff -r "$shipped" "$installed" >/dev/null 2>&1; }
presets_as_shipped() { [ -n "$(ls "$shipped_presets"/*.vstpreset 2>/dev/null)" ] && diff -r "$shipped_presets" "$installed_presets" >/dev/null 2>&1; }

# --- 2. installed quietly -------------------------------------------------------------------------
run_installer "first install"
expect "the bundle is in Program Files\\Common Files\\VST3, file for file and byte for byte the zip's" installed_as_shipped
expect "nothing went to the 32-bit Common Files folder" test ! -e "$drive_c/Program Files (x86)/Common Files/VST3/$product.vst3"
expect "the presets are in ProgramData\\VST3 Presets\\Vantorix\\$product, file for file and byte for byte the zip's" presets_as_shipped
expect "the manual is beside the uninstaller, file for file the zip's" \
    diff -r "$work/zip/Manual" "$drive_c/Program Files/Vantorix/Orvan/Manual"
expect "the Start menu has an entry for the manual" \
    test -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product Manual.lnk"

uninstaller_windows='C:\Program Files\Vantorix\Orvan\Uninstall Vantorix Orvan.exe'
if read_entry; then
    ok "the uninstall entry is in the 64-bit registry view"
    expect_eq "entry: DisplayName" "${entry[DisplayName]:-}" "$product"
    expect_eq "entry: Publisher" "${entry[Publisher]:-}" "Vantorix"
    expect_eq "entry: DisplayVersion" "${entry[DisplayVersion]:-}" "$version"
    expect_eq "entry: InstallLocation" "${entry[InstallLocation]:-}" "C:\\Program Files\\Common Files\\VST3\\$product.vst3"
    expect_eq "entry: UninstallString" "${entry[UninstallString]:-}" "\"$uninstaller_windows\""
    expect_eq "entry: QuietUninstallString" "${entry[QuietUninstallString]:-}" "\"$uninstaller_windows\" /S"
    expect_eq "entry: NoModify, NoRepair" "${entry[NoModify]:-} ${entry[NoRepair]:-}" "0x1 0x1"
    # The size Windows shows: the bundle, the uninstaller and the manual, in KiB.
    uninstaller=$(winepath -u "$uninstaller_windows" 2>/dev/null)
    if [ -f "$uninstaller" ]; then
        ok "the uninstaller is where the entry says"
        bytes=$(find "$installed" "$uninstaller" "$(dirname "$uninstaller")/Manual" -type f -printf '%s\n' 2>/dev/null | awk '{ total += $1 } END { print total + 0 }')
        size=$(( ${entry[EstimatedSize]:-0} ))
        if [ $((size * 1024)) -le "$bytes" ] && [ $(((size + 2) * 1024)) -ge "$bytes" ]; then
            ok "entry: EstimatedSize: $size KiB for $bytes bytes"
        else
            fail "entry: EstimatedSize: $size KiB for $bytes bytes"
        fi
    else
        fail "no uninstaller at $uninstaller_windows"
    fi
else
    fail "no uninstall entry in the 64-bit registry view"
fi
expect "no uninstall entry in the 32-bit registry view" bash -c '! wine reg query "$1" /reg:32 >/dev/null 2>&1' _ "$key"

# --- 3. a host loads the installed module ------------------------------------------------------------
module_windows="C:\\Program Files\\Common Files\\VST3\\$product.vst3\\Contents\\x86_64-win\\$product.vst3"
checked=$(wine "$host" check "$module_windows" 2>&1) && status=0 || status=$?
if [ "$status" -eq 0 ] && grep -q ' 0 failed' <<<"$checked"; then
    ok "the Wine host loads the installed module and finds what a host needs ($(grep -c '^PASS' <<<"$checked") checks)"
else
    fail "the Wine host's check of the installed module (exit code $status):"
    grep -v '^PASS' <<<"$checked" | sed 's/^/    /'
fi

# Real voices at the defaults and at settings that make both sections work hard, through the
# installed module under Wine and through the packaged renderer on Linux.
mkdir -p "$work/deb" "$work/audio"
dpkg-deb -x "$deb" "$work/deb"
render="$work/deb/usr/bin/orvan-render"
case_number=0
while read -r voice settings; do
    case_number=$((case_number + 1))
    from_wine="$work/audio/wine-$case_number.wav" from_linux="$work/audio/linux-$case_number.wav"
    linux_settings=()
    for s in $settings; do linux_settings+=(--set "$s"); done
    wine "$host" render "$module_windows" "Z:$(sed 's|/|\\|g' <<<"$voices/$voice")" \
        "Z:$(sed 's|/|\\|g' <<<"$from_wine")" 512 $settings >/dev/null 2>&1 || true
    "$render" --quiet --float --block 512 "${linux_settings[@]}" "$voices/$voice" -o "$from_linux" || true
    what="$voice ${settings:-at the defaults}"
    if [ ! -s "$from_wine" ] || [ ! -s "$from_linux" ]; then
        fail "$what: no rendering from $([ -s "$from_wine" ] && echo Linux || echo Wine)"
        continue
    fi
    expect_eq "$what: the format under Wine and on Linux" \
        "$(wav_format "$from_wine" | cut -d' ' -f2-)" "$(wav_format "$from_linux" | cut -d' ' -f2-)"
    wav_data "$from_wine" > "$work/audio/wine.raw"
    wav_data "$from_linux" > "$work/audio/linux.raw"
    if [ "$(od -An -tf4 -w4 -v "$work/audio/linux.raw" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 0.001) { print "sound"; exit } }')" != sound ]; then
        fail "$what: the Linux rendering is silent"
    elif cmp -s "$work/audio/wine.raw" "$work/audio/linux.raw"; then
        ok "$what: all $(( $(stat -c %s "$work/audio/linux.raw") / 4 )) samples identical under Wine and on Linux"
    else
        fail "$what: the renderings differ in $(cmp -l "$work/audio/wine.raw" "$work/audio/linux.raw" 2>/dev/null | wc -l) bytes"
    fi
done <<'EOF'
Side_Left.wav
sibilants.wav essThresh=-45 essAmount=18 essWide=1 popThresh=-40 popAmount=20 outputTrim=-2.5
EOF

# --- 4. installed again over a damaged copy -----------------------------------------------------------
echo '{}' > "$installed/Contents/Resources/moduleinfo.json"
rm -f "$installed/Contents/Resources/licences/VT323-OFL.txt"
head -c 4096 "$shipped/Contents/x86_64-win/$product.vst3" > "$installed/Contents/x86_64-win/$product.vst3"
run_installer "install over an installed copy"
expect "the copy is whole again, file for file and byte for byte" installed_as_shipped
read_entry || true
expect_eq "the entry after installing again: DisplayVersion" "${entry[DisplayVersion]:-}" "$version"

# --- 5. uninstalled quietly --------------------------------------------------------------------------
run_uninstaller() { # what
    local status=0 target
    if ! read_entry || [ -z "${entry[QuietUninstallString]:-}" ]; then
        fail "$1: no uninstall entry to run"
        return
    fi
    target=$(winepath -u "$uninstaller_windows")
    wine "$target" /S >/dev/null 2>&1 || status=$?
    # The uninstaller runs on from a copy of itself, so that it can delete itself; wait for it.
    wineserver -w
    expect_eq "$1: the uninstaller's exit code" "$status" 0
}
run_uninstaller "uninstall"
expect "the bundle is gone" test ! -e "$installed"
expect "the presets and the maker's presets folder are gone" test ! -e "$vst3_presets/Vantorix"
expect "the uninstaller and its folders are gone" test ! -e "$drive_c/Program Files/Vantorix"
expect "the uninstall entry is gone" bash -c '! wine reg query "$1" /reg:64 >/dev/null 2>&1' _ "$key"
expect "another plug-in, a file beside them and another maker's presets are left as they were" others_intact
drive_listing > "$work/drive-after"
expect_eq "what install and uninstall left on the drive" \
    "$(diff "$work/drive-before" "$work/drive-after" | grep '^[<>]' | tr '\n' ' ' || true)" ""

run_installer "install after uninstalling"
echo "mine" > "$installed/Contents/Resources/my notes.txt"
run_uninstaller "uninstall with a user's file in the bundle"
expect_eq "what is left of the bundle: only the user's file" \
    "$(cd "$vst3" && find "$product.vst3" | LC_ALL=C sort | tr '\n' '|')" \
    "$product.vst3|$product.vst3/Contents|$product.vst3/Contents/Resources|$product.vst3/Contents/Resources/my notes.txt|"
expect "another plug-in, a file beside them and another maker's presets are still left as they were" others_intact

# --- 6. 32-bit Windows ------------------------------------------------------------------------------
if WINEARCH=win32 WINEPREFIX="$work/wine32" wineboot --init >/dev/null 2>&1 && [ -d "$work/wine32/drive_c/windows/system32" ] \
        && ! [ -d "$work/wine32/drive_c/windows/syswow64" ]; then
    WINEPREFIX="$work/wine32" wineserver -w
    status=0
    WINEPREFIX="$work/wine32" wine "$installer" /S >/dev/null 2>&1 || status=$?
    WINEPREFIX="$work/wine32" wineserver -w
    expect "32-bit Windows refuses to run the installer (exit code $status)" test "$status" -ne 0
    expect "nothing was installed on 32-bit Windows" \
        test ! -e "$work/wine32/drive_c/Program Files/Common Files/VST3/$product.vst3"
else
    echo "note: no 32-bit Wine prefix can be made here (32-bit Wine is not installed, or this system cannot run it);"
    echo "      the installer is a 64-bit program, which 32-bit Windows refuses to start"
fi

finish
