#!/bin/sh
# The Debian package, looked at without installing it: its fields and files,
# the programs run from the unpacked tree (the console finding its installed
# database there), the manual pages through man's own checks and against the
# programs' --help, the metainfo through appstreamcli, and lintian.
#
# Arguments: the package (or the folder that holds it alone), the version
# it must have, and optionally the demo ROM maker (for the console's run on a ROM).
set -u
package=$1
version=$2
make_demo_rom=${3:-}
if [ -d "$package" ]; then
    set -- "$package"/*.deb
    [ $# -eq 1 ] || { echo "FAIL: not one package in $package: $*"; exit 1; }
    package=$1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

[ -f "$package" ] || { echo "FAIL: no package $package"; exit 1; }
case $(basename "$package") in
    "pelloran_${version}_amd64.deb") ;;
    *) fail "the package is named $(basename "$package"), not pelloran_${version}_amd64.deb" ;;
esac

# The fields: written for us, and the dependencies worked out from the
# programs (the libraries they link, with versions), not a fixed list.
field() { dpkg-deb --field "$package" "$1" 2>"$work/field.err"; }
for expected in "Package pelloran" "Version $version" "Architecture amd64" "Section graphics"; do
    name=${expected%% *}
    value=$(field "$name")
    [ "$value" = "${expected#* }" ] || fail "field $name is '$value', not '${expected#* }'"
done
for name in Maintainer Description Homepage; do
    [ -n "$(field "$name")" ] || fail "no field $name"
done
field Description | grep -q "MIT licence" || fail "the description does not name the MIT licence"
depends=$(field Depends)
printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
for library in libc6 libstdc++6 libpng16-16 libqt6widgets6; do
    grep -Fqx "$library" "$work/depends" || fail "Depends does not name $library: $depends"
done
printf '%s\n' "$depends" | grep -q 'libc6 (>= ' || fail "Depends gives libc6 no version: $depends"

# The files, owned by root, and nothing outside /usr.
dpkg-deb --contents "$package" >"$work/contents" 2>&1 || fail "dpkg-deb --contents: $(cat "$work/contents")"
for file in \
    usr/bin/pelloran \
    usr/bin/pelloran-cli \
    usr/share/pelloran/pokeroms.ini \
    usr/share/applications/pelloran.desktop \
    usr/share/icons/hicolor/16x16/apps/pelloran.png \
    usr/share/icons/hicolor/32x32/apps/pelloran.png \
    usr/share/icons/hicolor/48x48/apps/pelloran.png \
    usr/share/doc/pelloran/README.md \
    usr/share/doc/pelloran/pokeroms.md \
    usr/share/doc/pelloran/copyright \
    usr/share/doc/pelloran/changelog.gz \
    usr/share/man/man1/pelloran.1.gz \
    usr/share/man/man1/pelloran-cli.1.gz \
    usr/share/bash-completion/completions/pelloran-cli \
    usr/share/metainfo/org.example.pelloran.metainfo.xml; do
    grep -q " \./$file\$" "$work/contents" || fail "the package holds no /$file"
done
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0 }' "$work/contents"
awk '$2 != "root/root" { n++ } END { exit n > 0 }' "$work/contents" || failures=$((failures + 1))
grep -v ' \./usr/' "$work/contents" | grep -v ' \./$' >"$work/outside"
[ -s "$work/outside" ] && fail "files outside /usr: $(cat "$work/outside")"

tree="$work/tree"
dpkg-deb -x "$package" "$tree" || { echo "FAIL: dpkg-deb -x failed"; exit 1; }

# The copyright file in Debian's machine-readable format, and the changelog
# of this version.
copyright="$tree/usr/share/doc/pelloran/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
grep -q '^Copyright: .*The Pelloran authors$' "$copyright" || fail "the copyright file names no holder"
changelog_head=$(gzip -dc "$tree/usr/share/doc/pelloran/changelog.gz" | head -n 1)
case $changelog_head in
    "pelloran ($version) "*) ;;
    *) fail "the changelog begins with '$changelog_head', not version $version" ;;
esac

# The programs as installed: the console finds the database installed beside
# it (../share/pelloran/pokeroms.ini) from a folder that has none.
export ASAN_OPTIONS=detect_leaks=0
"$tree/usr/bin/pelloran-cli" --version >"$work/version" 2>&1
[ "$(cat "$work/version")" = "pelloran-cli $version" ] || fail "pelloran-cli --version: $(cat "$work/version")"
"$tree/usr/bin/pelloran" --version >"$work/version" 2>&1 || fail "pelloran --version: $(cat "$work/version")"
if [ -n "$make_demo_rom" ]; then
    mkdir "$work/roms"
    "$make_demo_rom" "$work/roms/demo.gba" >"$work/demo.log" 2>&1 || fail "make_demo_rom: $(cat "$work/demo.log")"
    (cd "$work/roms" && "$tree/usr/bin/pelloran-cli" info demo.gba) >"$work/info" 2>&1 ||
        fail "pelloran-cli info on the demo ROM: $(cat "$work/info")"
    grep -q '^name Ruby' "$work/info" || fail "pelloran-cli info found no record in the installed database: $(cat "$work/info")"
fi

# The manual pages: no warning from man, and every command and option that
# --help lists (its examples aside) is an entry of the page.
for program in pelloran pelloran-cli; do
    page="$tree/usr/share/man/man1/$program.1.gz"
    MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$program.txt" 2>"$work/$program.warnings" ||
        fail "man could not show $program(1): $(cat "$work/$program.warnings")"
    [ -s "$work/$program.warnings" ] && fail "man warns about $program(1): $(cat "$work/$program.warnings")"
    "$tree/usr/bin/$program" --help >"$work/$program.help" 2>&1
    gzip -dc "$page" >"$work/$program.1"
    sed -n 's/^  \([a-z-][a-z-]*\).*/\1/p' "$work/$program.help" | grep -vx "$program" >"$work/$program.entries"
    [ -s "$work/$program.entries" ] || fail "$program --help lists nothing"
    while read -r entry; do
        roff=$(printf '%s' "$entry" | sed 's/-/\\\\-/g')
        grep -A 1 '^\.TP$' "$work/$program.1" | grep -q "^\\\\fB$roff\\\\fR" ||
            fail "$program(1) has no entry for '$entry', which $program --help lists"
    done <"$work/$program.entries"
done
grep -q '^BANKS$' "$work/pelloran-cli.txt" || fail "pelloran-cli(1) has no BANKS section"
for section in SYNOPSIS COMMANDS OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section\$" "$work/pelloran-cli.txt" || fail "pelloran-cli(1) has no $section section"
done

# What software centres read.
metainfo="$tree/usr/share/metainfo/org.example.pelloran.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream")"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no MIT licence"
grep -q '<launchable type="desktop-id">pelloran.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch pelloran.desktop"
desktop-file-validate "$tree/usr/share/applications/pelloran.desktop" >"$work/desktop" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop")"

# Lintian: no error. Its warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$package" >"$work/lintian" 2>&1 ||
    fail "lintian reports errors: $(cat "$work/lintian")"
grep -v 'running with root privileges' "$work/lintian"

if [ "$failures" -gt 0 ]; then
    echo "$failures problems with $package"
    exit 1
fi
echo "the package $package holds what it should"
exit 0
