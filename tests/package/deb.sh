#!/usr/bin/env bash
# The Debian package read as dpkg reads it, without installing it: its control fields, where its
# files go and with what owner and mode, the renderer and its manual page from inside it, and
# lintian's verdict (no error and no warning; its notes are printed). Installing it for real is
# tests/package/deb-install.sh, in the deep check.
set -uo pipefail   # a failed check is counted and the others still run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
field() { dpkg-deb -f "$deb" "$1"; }

# --- control fields ------------------------------------------------------------------------------
expect_eq "Package" "$(field Package)" orvan
expect_eq "Version" "$(field Version)" "$version"
expect_eq "Architecture" "$(field Architecture)" amd64
expect_eq "Section" "$(field Section)" sound
expect "Maintainer has a name and an address" bash -c '[[ $1 =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]]' _ "$(field Maintainer)"
expect "Description has a summary and a long text" bash -c '[ "$(dpkg-deb -f "$1" Description | wc -l)" -gt 3 ]' _ "$deb"

# Depends as dpkg-shlibdeps works it out: the libraries both programs link, each a package of this
# system with the least version the programs need, and X11, which the window loads at run time.
depends=$(field Depends)
names() { sed -e 's/([^)]*)//g' -e 's/[,|]/\n/g' <<<"$1" | tr -d ' ' | grep -v '^$'; }
# Debian 13 renamed some libraries for the 64-bit time change (libpng16-16t64): either name is
# the same library, as dpkg-shlibdeps finds it on the release that builds the package.
for package in libc6 libstdc++6 libgcc-s1 libfreetype6 libfontconfig1 libpng16-16 libsndfile1 libebur128-1 libx11-6 libxext6; do
    expect "Depends names $package" grep -q -x -E "${package//+/\\+}(t64)?" <<<"$(names "$depends")"
done
expect "Depends asks for a least version of libc6 and libstdc++6" \
    grep -q -E 'libc6 \(>= [0-9.]+\).*libstdc\+\+6 \(>= [0-9]+\)' <<<"$depends"
unknown=()
for package in $(names "$depends, $(field Recommends)"); do
    apt-cache show "$package" >/dev/null 2>&1 || unknown+=("$package")
done
expect_eq "packages in Depends and Recommends that this system does not know" "${unknown[*]:-}" ""

# --- contents --------------------------------------------------------------------------------------
dpkg-deb -c "$deb" > "$work/contents"
# "mode owner path" for each entry, the "./" and the link targets dropped.
awk '{ $2 = ""; $3 = ""; $4 = ""; $5 = ""; print }' "$work/contents" \
    | sed -e 's/  */ /g' -e 's| \./| /|' -e 's|/$||' > "$work/entries"
mode_of() { awk -v p="$1" '{ m = $1; $1 = ""; sub (/^ /, ""); if ($0 == p) print m }' "$work/entries"; }
bundle="/usr/lib/vst3/$product.vst3"
lv2=/usr/lib/lv2/vantorix-orvan.lv2
while read -r mode path; do
    expect_eq "$path" "$(mode_of "$path")" "$mode"
done <<EOF
-rw-r--r-- $bundle/Contents/x86_64-linux/$product.so
-rw-r--r-- $bundle/Contents/Resources/moduleinfo.json
-rw-r--r-- $bundle/Contents/Resources/licences/ChakraPetch-OFL.txt
-rw-r--r-- $bundle/Contents/Resources/licences/VT323-OFL.txt
-rw-r--r-- $lv2/orvan.so
-rw-r--r-- $lv2/manifest.ttl
-rw-r--r-- $lv2/orvan.ttl
-rw-r--r-- $lv2/presets.ttl
-rw-r--r-- $lv2/licences/ChakraPetch-OFL.txt
-rw-r--r-- $lv2/licences/VT323-OFL.txt
-rwxr-xr-x /usr/bin/orvan-render
-rw-r--r-- /usr/share/man/man1/orvan-render.1.gz
-rw-r--r-- /usr/share/doc/orvan/copyright
-rw-r--r-- /usr/share/doc/orvan/changelog.gz
-rw-r--r-- /usr/share/doc/orvan/README.md.gz
-rw-r--r-- /usr/share/doc/orvan/examples/orvan-microphone.conf
-rw-r--r-- /usr/share/doc/orvan/licences/ChakraPetch-OFL.txt.gz
-rw-r--r-- /usr/share/doc/orvan/licences/VT323-OFL.txt.gz
-rw-r--r-- /usr/share/doc/orvan/manual/index.html
-rw-r--r-- /usr/share/doc/orvan/manual/en/index.html
-rw-r--r-- /usr/share/doc/orvan/manual/es/index.html
-rw-r--r-- /usr/share/doc/orvan/manual/pictures/window-en.png
-rw-r--r-- /usr/share/doc-base/orvan-manual
EOF
expect "every entry belongs to root" bash -c '! awk "{ print \$2 }" "$1" | grep -qv "^root/root$"' _ "$work/contents"
presets="/usr/share/vst3/presets/Vantorix/$product"
expect "six to ten presets in $presets" \
    bash -c 'n=$(grep -c "^-rw-r--r-- $1/[^/]*\.vstpreset$" "$2"); [ "$n" -ge 6 ] && [ "$n" -le 10 ]' _ "$presets" "$work/entries"
expect_eq "entries outside /usr/lib/{vst3,lv2}, /usr/bin and /usr/share/{doc/orvan,man/man1,lintian/overrides,doc-base,vst3/presets/Vantorix}" \
    "$(sed 's/^[^ ]* //' "$work/entries" | grep -v -E "^(|/usr|/usr/lib|/usr/lib/vst3|$bundle(/.*)?|/usr/lib/lv2|$lv2(/licences(/[^/]*)?|/[^/]*)?|/usr/bin(/orvan-render)?|/usr/share|/usr/share/vst3|/usr/share/vst3/presets|/usr/share/vst3/presets/Vantorix|$presets(/[^/]*\.vstpreset)?|/usr/share/doc(/orvan(/.*)?)?|/usr/share/man(/man1(/orvan-render\.1\.gz)?)?|/usr/share/lintian(/overrides(/orvan)?)?|/usr/share/doc-base(/orvan-manual)?)$" || true)" ""

# --- what the files say ----------------------------------------------------------------------------
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
expect "md5sums covers every file and matches it" \
    bash -c 'cd "$1" && [ "$(wc -l < "$2/md5sums")" -eq "$(find usr -type f | wc -l)" ] && md5sum --quiet -c "$2/md5sums"' \
    _ "$work/root" "$work/control"
help=$("$work/root/usr/bin/orvan-render" --help)
expect "orvan-render from the package prints its help" grep -q 'Parameters (--set ID=VALUE' <<<"$help"

# The manual page: rendered without a complaint from man, with its sections and every parameter the
# renderer knows (the table comes from the renderer's help when packaging).
page=$(LC_ALL=C.UTF-8 MANWIDTH=120 man --warnings -E UTF-8 -l "$work/root/usr/share/man/man1/orvan-render.1.gz" 2>"$work/man-warnings" | col -bx)
expect_eq "man's warnings on the page" "$(cat "$work/man-warnings")" ""
for section in NAME SYNOPSIS DESCRIPTION OPTIONS PARAMETERS "EXIT STATUS" EXAMPLES; do
    expect "the page has $section" grep -q "^$section\$" <<<"$page"
done
for option in --output --set --state --save-state --block --float --jobs --report --picture --suggest --quiet --help; do
    expect "the page explains $option" grep -q -E "^ +(-[a-z], )?$option( |$)" <<<"$page"
done
while read -r id range; do
    expect "the page's table has $id: $range" grep -q -E "^ +$id +$(sed 's/[().]/\\&/g' <<<"$range")" <<<"$page"
done < <(awk '/^  ID  / { t = 1; next } t && /^[[:space:]]*$/ { exit } t { sub (/^  /, ""); split ($0, f, /  +/); print f[1], f[2] }' <<<"$help")
expect "the page gives the version" grep -q "Orvan $version" <<<"$page"

expect_eq "changelog's first entry" "$(zcat "$work/root/usr/share/doc/orvan/changelog.gz" | head -n 1 | cut -d';' -f1)" \
    "orvan ($version) unstable"
copyright="$work/root/usr/share/doc/orvan/copyright"
expect "copyright is machine-readable and covers Orvan, the framework and the typefaces" \
    bash -c 'head -n 1 "$1" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
             && grep -q "^Files: \*$" "$1" && grep -q "^Files: juce/\*" "$1" && grep -q "^Files: fonts/VT323" "$1" \
             && grep -q "^License: OFL-1.1$" "$1" && grep -q "^License: AGPL-3$" "$1"' _ "$copyright"

# --- lintian -----------------------------------------------------------------------------------------
status=0
lintian --pedantic --display-level '>=pedantic' --fail-on error,warning "$deb" > "$work/lintian" 2>"$work/lintian-errors" \
    || status=$?
grep -v 'running with root privileges' "$work/lintian-errors" >&2 || true
echo "lintian says:"
grep -E '^[EWIPX]: ' "$work/lintian" | sed 's/^/    /' || echo "    nothing"
serious=$(grep -c -E '^[EW]: ' "$work/lintian" || true)
if [ "$status" -eq 0 ] && [ "$serious" -eq 0 ]; then
    ok "lintian: no error, no warning"
elif [ "$serious" -gt 0 ]; then
    fail "lintian: $serious error(s) or warning(s)"
else
    fail "lintian could not check the package (exit code $status)"
fi

finish
