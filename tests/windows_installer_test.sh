#!/bin/sh
# The Windows setup program under Wine, in a fresh prefix of the test's own
# (its Wine server then ends with the test's last program, which is how the
# test knows that the uninstaller, which goes on from a copy of itself, is
# done): a silent install into the 64-bit Program Files, the installed
# console's info on a ROM (finding the database installed beside it), the
# Start menu entry, "Open with" for .gba and .agb and the entry in the list
# of installed programs; then a silent uninstall that leaves none of them.
# Once more into a folder chosen with /D=.
#
# Arguments: the setup program, the Linux make_demo_rom,
# cmake/wine-locale.sh, the folder for the Wine prefix (made afresh).
set -u
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
setup=$(absolute "$1")
make_demo_rom=$(absolute "$2")
wine_locale=$(absolute "$3")
prefix=$(absolute "$4")

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d)
cleanup() {
    wineserver -k 2>/dev/null
    rm -rf "$work" "$prefix"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

[ -f "$setup" ] || { echo "FAIL: no setup program $setup"; exit 1; }
# shellcheck source=SCRIPTDIR/../cmake/wine-locale.sh
. "$wine_locale"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$prefix"
mkdir -p "$prefix"
wine wineboot --init </dev/null >"$work/wineboot.log" 2>&1
wineserver -w

"$make_demo_rom" "$work/demo.gba" >"$work/demo.log" 2>&1 || { echo "FAIL: make_demo_rom: $(cat "$work/demo.log")"; exit 1; }

# A key or value of the machine's registry, as reg prints it.
registry() { wine reg query "$@" 2>&1 | tr -d '\r'; }
has_key() { wine reg query "$1" >"$work/reg.log" 2>&1; }

# $1: the folder as Windows names it, $2: as the prefix holds it, then the
# setup program's options.
install_and_remove() {
    windows_folder=$1
    folder=$2
    shift 2
    wine "$setup" /S "$@" >"$work/setup.log" 2>&1 || fail "the setup program $* failed: $(cat "$work/setup.log")"
    wineserver -w
    for file in pelloran.exe pelloran-cli.exe pokeroms.ini README.md pokeroms.md LICENSE.txt Uninstall.exe; do
        [ -f "$folder/$file" ] || fail "setup $* did not install $windows_folder\\$file"
    done
    start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pelloran"
    [ -f "$start_menu/Pelloran.lnk" ] || fail "setup $* made no Start menu entry: $(ls "$start_menu" 2>&1)"

    # The console as installed, in a folder with a ROM and no database.
    (cd "$work" && wine "$folder/pelloran-cli.exe" info demo.gba) >"$work/info" 2>&1
    tr -d '\r' <"$work/info" | grep -q '^name Ruby' ||
        fail "the installed pelloran-cli.exe info found no record in the installed database: $(cat "$work/info")"

    command=$(registry 'HKLM\Software\Classes\Pelloran.Rom\shell\open\command' /ve)
    case $command in
        *"\"$windows_folder\\pelloran.exe\" --ask \"%1\""*) ;;
        *) fail "the command that opens a ROM: $command" ;;
    esac
    for extension in gba agb; do
        registry "HKLM\\Software\\Classes\\.$extension\\OpenWithProgids" /v Pelloran.Rom | grep -q 'Pelloran\.Rom' ||
            fail ".$extension does not offer Pelloran in Open with"
    done
    uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelloran'
    registry "$uninstall_key" >"$work/uninstall_key"
    grep -q 'DisplayName.*Pelloran' "$work/uninstall_key" ||
        fail "Pelloran is not in the list of installed programs: $(cat "$work/uninstall_key")"
    grep -q "UninstallString.*$(printf '%s' "$windows_folder" | sed 's/\\/\\\\/g')\\\\Uninstall.exe" "$work/uninstall_key" ||
        fail "the list of installed programs does not uninstall from $windows_folder: $(cat "$work/uninstall_key")"

    wine "$folder/Uninstall.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
    wineserver -w
    [ -e "$folder" ] && fail "the uninstaller left $windows_folder: $(ls -A "$folder")"
    [ -e "$start_menu" ] && fail "the uninstaller left the Start menu folder: $(ls -A "$start_menu")"
    for key in 'HKLM\Software\Classes\Pelloran.Rom' 'HKLM\Software\Classes\Applications\pelloran.exe' \
        'HKLM\Software\Classes\.gba' 'HKLM\Software\Classes\.agb' "$uninstall_key" \
        'HKLM\Software\The Pelloran authors'; do
        has_key "$key" && fail "the uninstaller left the key $key"
    done
}

install_and_remove 'C:\Program Files\Pelloran' "$prefix/drive_c/Program Files/Pelloran"
install_and_remove 'C:\Tools\Pelloran' "$prefix/drive_c/Tools/Pelloran" '/D=C:\Tools\Pelloran'

if [ "$failures" -gt 0 ]; then
    echo "$failures problems with $setup"
    exit 1
fi
echo "the setup program installs Pelloran, offers it for ROM files, and uninstalls all of it"
exit 0
