#!/bin/sh
# The window's program where no window is wanted or possible, and the menu
# entry that starts it. Arguments: the program, the menu entry.
program=$1
entry=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for option in --help --version; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$option" 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$option: status $status"
    case "$out" in
        "Usage: pelloran"*|"pelloran "[0-9]*) ;;
        *) fail "$option printed: $out" ;;
    esac
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C "$program" some.gba 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "without a display: status $status"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "without a display, not one line: $out"
case "$out" in *DISPLAY*) ;; *) fail "without a display: $out" ;; esac

hints=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$hints" ] || fail "desktop-file-validate: $hints"
grep -qx 'Exec=pelloran --ask %f' "$entry" || fail "the entry's Exec line"
grep -qx 'MimeType=application/x-gba-rom;' "$entry" || fail "the entry's MimeType"

exit $failed
