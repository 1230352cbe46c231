#!/usr/bin/env bash
# Makes the release artefacts from the Linux build (build/, or $ORVAN_BUILD_DIR) and the Windows
# build (build-windows/, or $ORVAN_WINDOWS_BUILD_DIR) into dist/ (or $ORVAN_DIST_DIR):
#
#   Vantorix-Orvan-<version>-windows-x64-setup.exe   the Windows installer (NSIS), with the factory
#                                                    presets for %PROGRAMDATA%\VST3 Presets
#   Vantorix-Orvan-<version>-windows-x64.zip         the Windows bundle folder and the presets, to
#                                                    copy by hand
#   orvan_<version>_amd64.deb                        the Debian package: the VST3 bundle in
#                                                    /usr/lib/vst3, its presets in
#                                                    /usr/share/vst3/presets, the LV2 bundle in
#                                                    /usr/lib/lv2, orvan-render and its manual page
#   Vantorix-Orvan-<version>-linux-x86_64.tar.gz     the Linux bundle folders (VST3 and LV2), the
#                                                    presets, and where to copy them
#   SHA256SUMS                                       the checksums of the four
#   symbols/                                         what was stripped from the shipped programs,
#                                                    for reading crash reports (never shipped)
#
# The version is the plug-in's own (VERSION in shell/CMakeLists.txt); both builds must carry it, so
# the names, the installer, the package and the window's footer agree. Run it after
# scripts/build.sh and scripts/build-windows.sh. Everything is made in a work folder and replaces
# dist/ only once complete. The files inside the artefacts carry the time of the last commit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVAN_BUILD_DIR:-$root/build}
windows_build_dir=${ORVAN_WINDOWS_BUILD_DIR:-$root/build-windows}
dist=${ORVAN_DIST_DIR:-$root/dist}
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
deps_dir=${ORVAN_DEPS_DIR:-${home}/.cache/orvan}
packaging=$root/packaging

say() { printf 'package: %s\n' "$*"; }
die() { printf 'package: FAILED: %s\n' "$*" >&2; exit 1; }

for tool in makensis dpkg-deb dpkg-shlibdeps objcopy strip x86_64-w64-mingw32-objcopy x86_64-w64-mingw32-strip \
            zip convert icotool gzip; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/setup.sh"
done

product="Vantorix Orvan"
maker="Vantorix"
linux_bundle="$build_dir/shell/Orvan_artefacts/Release/VST3/$product.vst3"
lv2_name=vantorix-orvan.lv2
lv2_bundle="$build_dir/shell/Orvan_artefacts/Release/LV2/$lv2_name"
windows_bundle="$windows_build_dir/shell/Orvan_artefacts/Release/VST3/$product.vst3"
render="$build_dir/render/orvan-render"
[ -f "$linux_bundle/Contents/x86_64-linux/$product.so" ] && [ -x "$render" ] \
    || die "no Linux release build in $build_dir: run scripts/build.sh"
for file in orvan.so manifest.ttl orvan.ttl licences/ChakraPetch-OFL.txt licences/VT323-OFL.txt; do
    [ -f "$lv2_bundle/$file" ] || die "no $file in the LV2 bundle $lv2_bundle: run scripts/build.sh"
done
[ -f "$windows_bundle/Contents/x86_64-win/$product.vst3" ] \
    || die "no Windows release build in $windows_build_dir: run scripts/build-windows.sh"
# The factory presets as VST3 preset files, written by the Linux build from its module; the same
# files serve Windows (the state and the class ID do not depend on the platform).
vst3_presets="$build_dir/presets/vst3"
compgen -G "$vst3_presets/*.vstpreset" >/dev/null \
    || die "no VST3 preset files in $vst3_presets: run scripts/build.sh"
# Where VST3 hosts look for a plug-in's presets, below their presets folder: maker, then product.
presets_path="$maker/$product"
# The user manual (English and Spanish HTML), which the Linux build makes; every artefact carries it.
manual="$build_dir/manual/html"
for page in index.html en/index.html es/index.html; do
    [ -f "$manual/$page" ] || die "no manual page $page in $manual: run scripts/build.sh"
done

# --- the version ---------------------------------------------------------------------------------
version=$(sed -n '/juce_add_plugin/,/)/ s/^[[:space:]]*VERSION[[:space:]]\{1,\}\([^[:space:]]*\)[[:space:]]*$/\1/p' \
              "$root/shell/CMakeLists.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "no version of the form N.N.N in shell/CMakeLists.txt (found '$version')"
for bundle in "$linux_bundle" "$windows_bundle"; do
    built=$(sed -n 's/^[[:space:]]*"Version": "\([^"]*\)".*/\1/p' "$bundle/Contents/Resources/moduleinfo.json" | head -n 1)
    [ "$built" = "$version" ] || die "$bundle was built as version '$built', not $version: build it again"
done
# The LV2 bundle says its version as the minor and micro versions of its plug-ins (the major
# version stays in the URI).
lv2_versions=$(sed -n 's/^[[:space:]]*lv2:\(minor\|micro\)Version[[:space:]]\{1,\}\([0-9]\{1,\}\).*/\1 \2/p' "$lv2_bundle/orvan.ttl" \
                   | sort -u | tr '\n' ' ')
[ "$lv2_versions" = "micro ${version##*.} minor $(cut -d. -f2 <<<"$version") " ] \
    || die "$lv2_bundle describes version '$lv2_versions', not $version: build it again"
say "version $version"

# The time every file inside the artefacts carries.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$epoch

mkdir -p "$(dirname "$dist")"
work=$(mktemp -d "$(dirname "$dist")/.orvan-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
out="$work/dist"
symbols="$out/symbols"
mkdir -p "$out" "$symbols/linux-x86_64" "$symbols/windows-x64"

# --- the programs, stripped; what is stripped kept beside them -----------------------------------
# Each stripped program names its symbol file (a GNU debug link), which gdb and addr2line follow.
strip_program() { # tool prefix, strip option, program (changed in place), symbol file
    local prefix=$1 option=$2 program=$3 symbol_file=$4
    "${prefix}objcopy" --only-keep-debug "$program" "$symbol_file"
    "${prefix}strip" "$option" --remove-section=.comment "$program"
    (cd "$(dirname "$symbol_file")" && "${prefix}objcopy" --add-gnu-debuglink="$(basename "$symbol_file")" "$program")
    chmod 0644 "$symbol_file"
}

# Folders 0755, files 0644 (programs 0755), all dated at the last commit.
normalise() { # folder
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod 0644 {} +
}
date_all() { # folder
    find "$1" -exec touch -h -d "@$epoch" {} +
}

stage="$work/stage"
mkdir -p "$stage/linux" "$stage/windows"
cp -R "$linux_bundle" "$lv2_bundle" "$stage/linux/"
cp -R "$windows_bundle" "$stage/windows/"
staged_presets="$stage/presets/VST3 Presets/$presets_path"
mkdir -p "$staged_presets"
cp "$vst3_presets/"*.vstpreset "$staged_presets/"
normalise "$stage/presets"
cp -R "$manual" "$stage/manual"
normalise "$stage/manual"
staged_linux="$stage/linux/$product.vst3"
staged_lv2="$stage/linux/$lv2_name"
staged_windows="$stage/windows/$product.vst3"
normalise "$staged_linux"
normalise "$staged_lv2"
normalise "$staged_windows"
strip_program "" --strip-unneeded "$staged_linux/Contents/x86_64-linux/$product.so" "$symbols/linux-x86_64/$product.so.debug"
strip_program "" --strip-unneeded "$staged_lv2/orvan.so" "$symbols/linux-x86_64/orvan.so.debug"
strip_program x86_64-w64-mingw32- --strip-all "$staged_windows/Contents/x86_64-win/$product.vst3" \
    "$symbols/windows-x64/$product.vst3.debug"
install -m 0755 "$render" "$stage/orvan-render"
strip_program "" --strip-all "$stage/orvan-render" "$symbols/linux-x86_64/orvan-render.debug"
date_all "$stage"

# --- the Windows bundle folder, zipped ------------------------------------------------------------
windows_zip="Vantorix-Orvan-$version-windows-x64.zip"
cp -R --preserve=timestamps "$stage/manual" "$stage/windows/Manual"
# The presets beside them in the folders they go to, and a note of where to copy each.
cp -R --preserve=timestamps "$stage/presets/VST3 Presets" "$stage/windows/"
sed "s/@VERSION@/$version/g" "$packaging/windows/INSTALL.txt" | sed 's/$/\r/' > "$stage/windows/INSTALL.txt"
chmod 0644 "$stage/windows/INSTALL.txt"
touch -h -d "@$epoch" "$stage/windows/INSTALL.txt"
(cd "$stage/windows" && find "$product.vst3" Manual "VST3 Presets" INSTALL.txt | LC_ALL=C sort \
    | TZ=UTC zip -q -X -9 -@ "$out/$windows_zip")
say "$windows_zip"

# --- the Windows installer -------------------------------------------------------------------------
nsis="$work/nsis"
mkdir -p "$nsis"
# The icon and the side picture: the maker's dog, from the artwork the window shows.
convert "$root/resources/dog.png" -crop 640x640+130+90 +repage "$nsis/head.png"
for size in 256 48 32 16; do
    convert "$nsis/head.png" -filter Lanczos -resize "${size}x${size}" -define png:exclude-chunks=date,time \
        "png32:$nsis/head-$size.png"
done
icotool -c -o "$nsis/orvan.ico" -r "$nsis/head-256.png" "$nsis/head-48.png" "$nsis/head-32.png" "$nsis/head-16.png"
convert "$root/resources/dog.png" -resize 140x -background white -gravity center -extent 164x314 \
    -alpha remove -type truecolor "BMP3:$nsis/wizard.bmp"

# A folder's files, one line each, as two macros: one writes them, the other removes them (files
# first, then the folders, deepest first), each under the installed folder as it names it.
nsis_file_macros() { # folder, install macro, remove macro, installed folder to write, to remove
    local root=$1 folder file relative
    case "$root" in *'$'*|*'"'*) die "the work folder's path has a character NSIS cannot quote: $root" ;; esac
    echo "!macro $2"
    while IFS= read -r -d '' folder; do
        relative=${folder#"$root"}
        printf '    SetOutPath "%s%s"\n' "$4" "${relative//\//\\}"
        while IFS= read -r -d '' file; do
            printf '    File "%s"\n' "$file"
        done < <(find "$folder" -mindepth 1 -maxdepth 1 -type f -print0 | LC_ALL=C sort -z)
    done < <(find "$root" -type d -print0 | LC_ALL=C sort -z)
    echo '!macroend'
    echo "!macro $3"
    while IFS= read -r -d '' file; do
        relative=${file#"$root"}
        printf '    Delete "%s%s"\n' "$5" "${relative//\//\\}"
    done < <(find "$root" -type f -print0 | LC_ALL=C sort -z)
    while IFS= read -r -d '' folder; do
        relative=${folder#"$root"}
        printf '    RMDir "%s%s"\n' "$5" "${relative//\//\\}"
    done < <(find "$root" -depth -type d -print0)
    echo '!macroend'
}
# The bundle's files, written by the installer, removed by the uninstaller; the manual's the same.
nsis_file_macros "$staged_windows" ORVAN_INSTALL_FILES ORVAN_REMOVE_FILES '$INSTDIR' '${ORVAN_BUNDLE}' > "$nsis/files.nsh"
nsis_file_macros "$stage/manual" ORVAN_INSTALL_MANUAL_FILES ORVAN_REMOVE_MANUAL_FILES '${ORVAN_MANUAL}' '${ORVAN_MANUAL}' \
    > "$nsis/manual-files.nsh"
# The presets: into the shared presets folder, removed with the folders they leave empty.
nsis_file_macros "$staged_presets" ORVAN_INSTALL_PRESETS ORVAN_REMOVE_PRESETS '${ORVAN_PRESETS}' '${ORVAN_PRESETS}' \
    > "$nsis/preset-files.nsh"

installer="Vantorix-Orvan-$version-windows-x64-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVI_VERSION="$version.0" -DFILES="$nsis/files.nsh" \
    -DMANUAL_FILES="$nsis/manual-files.nsh" -DPRESET_FILES="$nsis/preset-files.nsh" \
    -DICON="$nsis/orvan.ico" -DWIZARD="$nsis/wizard.bmp" -DOUTFILE="$out/$installer" \
    "$packaging/windows/orvan.nsi" || die "makensis"
say "$installer"

# --- the Linux bundle folders, with where to copy them ----------------------------------------------
linux_name="Vantorix-Orvan-$version-linux-x86_64"
mkdir -p "$work/tar/$linux_name"
cp -R "$staged_linux" "$staged_lv2" "$stage/presets/VST3 Presets" "$work/tar/$linux_name/"
sed "s/@VERSION@/$version/g" "$packaging/linux/INSTALL.txt" > "$work/tar/$linux_name/INSTALL.txt"
chmod 0644 "$work/tar/$linux_name/INSTALL.txt"
install -m 0644 "$packaging/pipewire/orvan-microphone.conf" "$work/tar/$linux_name/orvan-microphone.conf"
cp -R "$stage/manual" "$work/tar/$linux_name/manual"
chmod 0755 "$work/tar/$linux_name"
date_all "$work/tar"
tar -C "$work/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$linux_name" \
    | gzip -9n > "$out/$linux_name.tar.gz"
say "$linux_name.tar.gz"

# --- the Debian package ---------------------------------------------------------------------------
deb="$work/deb"
doc="$deb/usr/share/doc/orvan"
mkdir -p "$deb/DEBIAN" "$deb/usr/lib/vst3" "$deb/usr/lib/lv2" "$deb/usr/bin" "$deb/usr/share/man/man1" "$doc" \
    "$deb/usr/share/vst3/presets"
cp -R "$staged_linux" "$deb/usr/lib/vst3/"
cp -R "$stage/presets/VST3 Presets/$maker" "$deb/usr/share/vst3/presets/"
cp -R "$staged_lv2" "$deb/usr/lib/lv2/"
install -m 0755 "$stage/orvan-render" "$deb/usr/bin/orvan-render"
maintainer=$(sed -n 's/^Maintainer: //p' "$packaging/debian/control.in")
changelog_date=$(LC_ALL=C date -u -R -d "@$epoch")

# The manual page, its parameter table taken from the renderer's own help.
parameters=$("$deb/usr/bin/orvan-render" --help | awk '
    /^  ID  / { table = 1; next }
    table && /^[[:space:]]*$/ { exit }
    table { sub (/^  /, ""); n = split ($0, f, /  +/); gsub (/-/, "\\-", f[2]); gsub (/-/, "\\-", f[3]);
            print f[1] "|" f[2] "|" f[3] "|" f[4] }')
[ "$(printf '%s\n' "$parameters" | grep -c '|')" -ge 10 ] || die "could not read the parameter table from orvan-render --help"
awk -v version="$version" -v date="$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')" -v rows="$parameters" '
    { gsub (/@VERSION@/, version); gsub (/@DATE@/, date) }
    /^@PARAMETERS@$/ { print rows; next }
    { print }' "$packaging/man/orvan-render.1.in" | gzip -9n > "$deb/usr/share/man/man1/orvan-render.1.gz"

# The documents: compressed when larger than 4 kB, as Debian's tools do.
cp "$root/README.md" "$doc/README.md"
mkdir -p "$doc/examples"
install -m 0644 "$packaging/pipewire/orvan-microphone.conf" "$doc/examples/orvan-microphone.conf"
mkdir -p "$doc/licences"
cp "$staged_linux/Contents/Resources/licences/"*.txt "$doc/licences/"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$changelog_date/" -e "s/@MAINTAINER@/$maintainer/" \
    "$packaging/debian/changelog.in" | gzip -9n > "$doc/changelog.gz"
find "$doc" -type f ! -name '*.gz' -size +4k -exec gzip -9n {} +
# The manual after that: a browser opens its pages and pictures as they are. Registered with
# doc-base, so that documentation browsers list it.
cp -R "$stage/manual" "$doc/manual"
install -D -m 0644 "$packaging/debian/doc-base" "$deb/usr/share/doc-base/orvan-manual"

# The copyright file: Orvan's own paragraphs, then those of Debian's framework package for the
# framework's modules (its paths under juce/), then the texts of the licences they name.
juce_dir=$(sed -n 's/^set(ORVAN_JUCE_DIR "\([^"]*\)".*/\1/p' "$deps_dir/paths.cmake" 2>/dev/null || true)
juce_copyright="$juce_dir/debian/copyright"
[ -f "$juce_copyright" ] || die "the framework's Debian copyright file is missing ($juce_copyright): run scripts/setup.sh"
juce_version=$(basename "$juce_dir"); juce_version=${juce_version#juce-}
font_copyright() { sed -n '1s/^Copyright \{1,\}//p' "$staged_linux/Contents/Resources/licences/$1"; }
{
    sed -e "s/@MAINTAINER@/$maintainer/" -e "s/@JUCE_VERSION@/$juce_version/" \
        -e "s|@CHAKRA_PETCH_COPYRIGHT@|$(font_copyright ChakraPetch-OFL.txt)|" \
        -e "s|@VT323_COPYRIGHT@|$(font_copyright VT323-OFL.txt)|" "$packaging/debian/copyright.in"
    awk -v ours="$(sed -n 's/^License: //p' "$packaging/debian/copyright.in" | sort -u | tr '\n' ' ')" \
        -f "$packaging/debian/copyright.awk" "$juce_copyright"
} > "$doc/copyright" || die "writing the copyright file"

mkdir -p "$deb/usr/share/lintian/overrides"
cp "$packaging/debian/lintian-overrides" "$deb/usr/share/lintian/overrides/orvan"

normalise "$deb"
chmod 0755 "$deb/usr/bin/orvan-render"

# The libraries the programs link, as dpkg-shlibdeps finds them; the window also loads X11 and its
# extension at run time (and the cursor, screen and rendering extensions where they are present),
# which no linker records.
mkdir -p "$work/shlibs/debian"
printf 'Source: orvan\nMaintainer: %s\n\nPackage: orvan\nArchitecture: amd64\n' "$maintainer" > "$work/shlibs/debian/control"
shlibs=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$deb/usr/bin/orvan-render" \
             -e"$deb/usr/lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so" \
             -e"$deb/usr/lib/lv2/$lv2_name/orvan.so" 2>"$work/shlibdeps.log") \
    || { cat "$work/shlibdeps.log" >&2; die "dpkg-shlibdeps"; }
depends=${shlibs#shlibs:Depends=}
[ -n "$depends" ] && [ "$depends" != "$shlibs" ] || die "dpkg-shlibdeps found no dependencies"
depends="$depends, libx11-6, libxext6"
recommends="libxcursor1, libxinerama1, libxrandr2, libxrender1"

# Installed-Size as dpkg counts it: each file in KiB, rounded up, and one for each folder.
installed_size=$(find "$deb/usr" \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) \
                     | awk '{ total += int (($1 + 1023) / 1024) } END { print total }')
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@RECOMMENDS@/$recommends/" "$packaging/debian/control.in" > "$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$deb/DEBIAN/md5sums"
chmod 0644 "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
date_all "$deb"
deb_name="orvan_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/$deb_name" >/dev/null || die "dpkg-deb"
say "$deb_name"

# --- checksums, and into place ----------------------------------------------------------------------
artefacts=("$installer" "$windows_zip" "$deb_name" "$linux_name.tar.gz")
(cd "$out" && sha256sum "${artefacts[@]}" > SHA256SUMS)
# dist/ holds only what this script makes; git leaves it alone.
printf '*\n' > "$out/.gitignore"
rm -rf "$dist"
mv "$out" "$dist"

echo
echo "In $dist:"
for name in "${artefacts[@]}"; do
    printf '  %-50s %9s bytes\n' "$name" "$(stat -c %s "$dist/$name")"
done
printf '  %-50s %s\n' "SHA256SUMS" "(their checksums)"
printf '  %-50s %s\n' "symbols/" "(what was stripped from the programs: not shipped)"
