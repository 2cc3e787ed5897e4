#!/bin/sh
# pelloran-cli.exe under Wine against the Linux pelloran-cli, command for
# command. Each case runs its steps in two folders made alike, one per
# program; after every step the two must agree on standard output and
# standard error (a CRLF line end read as LF) and on the exit status, and
# after the case on every file of the folder, names and bytes (a ROM's
# history by what it records, the times left out).
#
# Arguments: the Linux pelloran-cli, the Linux make_demo_rom,
# pelloran-cli.exe, cmake/wine-run, the Wine prefix, the shipped pokeroms.ini.
set -u
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
linux_cli=$(absolute "$1")
make_demo_rom=$(absolute "$2")
windows_cli=$(absolute "$3")
wine_run=$(absolute "$4")
wine_prefix=$(absolute "$5")
database=$(absolute "$6")

# Names outside ASCII travel as UTF-8 on Linux and as UTF-16 through Wine.
export LC_ALL=C.UTF-8
unset LANG LANGUAGE LC_MESSAGES

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

mkdir "$work/seed"
"$make_demo_rom" "$work/seed/demo.gba" || exit 1
"$make_demo_rom" --moved 5 "$work/seed/moved.gba" || exit 1
cp "$database" "$work/seed/pokeroms.ini"
# The offsets of picture 25, for repointing picture 26 at it.
picture25=$(cd "$work/seed" && "$linux_cli" export demo.gba 1 25 probe.bmp && rm -f probe.bmp)
gfx25=$(printf '%s\n' "$picture25" | sed -n 's/^GFX //p')
pal25=$(printf '%s\n' "$picture25" | sed -n 's/^PAL //p')
[ -n "$gfx25" ] && [ -n "$pal25" ] || {
    echo "FAIL: the Linux export of picture 25 printed: $picture25"
    exit 1
}

# One step a line, its arguments separated by "|". "sh|..." runs a shell
# command in both folders; a step starting with "~" may differ on standard
# error (the message for a missing database names where the installed copy
# lies, which differs between the systems). "case NAME" starts a case.
steps=$(cat <<EOF
case usage
--help
--version
frobnicate|demo.gba
export|demo.gba|7|1
info
case info
info|demo.gba
info|moved.gba
info|missing.gba
--db|pokeroms.ini|info|demo.gba
~--db|no such.ini|info|demo.gba
detect|demo.gba
case export
export|demo.gba|1|25
export|demo.gba|1|25|pika.png
export|demo.gba|0|3|träner ü.bmp
export|demo.gba|3|25|Bild-ÅÄÖ.PNG
export|moved.gba|1|440|moved.bmp
next|demo.gba|1|25|next.bmp
prev|demo.gba|1|0|prev.bmp
clamp|demo.gba|0|500
clamp|demo.gba|1|x
export|demo.gba|1|9999
--lang|sv|export|demo.gba|1|9999
--lang|es|export|demo.gba|1|zz
export|demo.gba|1|1|no-folder/x.bmp
unown|demo.gba|0|q
unown|demo.gba|1|?
unown|demo.gba|1|z
sheet|demo.gba|1|blatt ä.png|5
sheet|demo.gba|2|backs.png
case dump
dump|demo.gba|0
dump|demo.gba|3|--png
case repoint
repoint|demo.gba|1|26|$gfx25|$pal25|repointed.bmp
repoint|demo.gba|1|27|zz|$pal25
repoint|demo.gba|1|27|FFFFFFF|$pal25
export|demo.gba|1|26|after.bmp
case import
export|demo.gba|1|25|bild ö.png
import|demo.gba|1|25|bild ö.png
import|demo.gba|1|26|bild ö.png
import|demo.gba|1|26|bild ö.png
import|demo.gba|1|27|missing.png
export|demo.gba|1|26|after.bmp
history|demo.gba
undo|demo.gba
undo|demo.gba
redo|demo.gba
history|demo.gba
case import-bank
dump|demo.gba|1|--png
import-bank|demo.gba|1
sh|cp pics/pkmn-019.png pics/pkmn-01A.png
sh|mv pics bilder-ø
import-bank|demo.gba|1|bilder-ø
import-bank|demo.gba|1
case rom-names
sh|cp demo.gba 'Röm ÅÄÖ.gba'
info|Röm ÅÄÖ.gba
export|Röm ÅÄÖ.gba|1|1|ü.png
import|Röm ÅÄÖ.gba|1|2|ü.png
dump|Röm ÅÄÖ.gba|2
undo|Röm ÅÄÖ.gba
history|Röm ÅÄÖ.gba
EOF
)

# CRLF read as LF; the two runs of a step need not fall in the same second,
# so the times a ROM's history shows are left out.
without_times() {
    tr -d '\r' | sed 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]/<time>/g'
}

# Runs one step in the current folder with the program given (linux or
# windows), into the files out, err and status beside the folder.
run_step() {
    side=$1
    step=$2
    case "$step" in
        sh\|*)
            sh -c "${step#sh|}" >/dev/null 2>&1
            echo 0 >"../$side.status"
            : >"../$side.out"
            : >"../$side.err"
            return
            ;;
    esac
    old_ifs=$IFS
    IFS='|'
    # shellcheck disable=SC2086
    set -- $step
    IFS=$old_ifs
    if [ "$side" = linux ]; then
        "$linux_cli" "$@" >"../$side.out" 2>"../$side.err"
    else
        sh "$wine_run" "$wine_prefix" "$windows_cli" "$@" >"../$side.out" 2>"../$side.err"
    fi
    echo $? >"../$side.status"
    for stream in out err; do
        without_times <"../$side.$stream" >"../$side.$stream.lf"
        mv "../$side.$stream.lf" "../$side.$stream"
    done
}

set -f
case_name=""
# A ROM's history file holds the time of each change, so the two are compared
# by what the Linux program reads from them, times left out; every other file
# byte for byte.
history_of() {
    (cd "$(dirname "$1")" && "$linux_cli" history "$(basename "$1" | sed 's/^\.//; s/\.history$//')" 2>&1 | without_times)
}
finish_case() {
    [ -n "$case_name" ] || return 0
    here="$work/$case_name"
    if ! diff -r -x '.*.history' "$here/linux" "$here/windows" >"$here/files.diff"; then
        fail "$case_name: the folders differ afterwards:"
        sed 's/^/    /' "$here/files.diff"
    fi
    (cd "$here/linux" && find . -name '.*.history' | sort) >"$here/linux.histories"
    (cd "$here/windows" && find . -name '.*.history' | sort) >"$here/windows.histories"
    if ! cmp -s "$here/linux.histories" "$here/windows.histories"; then
        fail "$case_name: the history files differ:"
        diff "$here/linux.histories" "$here/windows.histories" | sed 's/^/    /'
        return
    fi
    while IFS= read -r history; do
        history_of "$here/linux/$history" >"$here/linux.history"
        history_of "$here/windows/$history" >"$here/windows.history"
        cmp -s "$here/linux.history" "$here/windows.history" || {
            fail "$case_name: the history $history reads differently:"
            diff "$here/linux.history" "$here/windows.history" | sed 's/^/    /'
        }
    done <"$here/linux.histories"
}
printf '%s\n' "$steps" >"$work/steps"
while IFS= read -r line; do
    case "$line" in
        "case "*)
            finish_case
            case_name=${line#case }
            mkdir "$work/$case_name"
            for side in linux windows; do
                cp -R "$work/seed" "$work/$case_name/$side"
            done
            continue
            ;;
    esac
    loose_stderr=""
    step=$line
    case "$step" in
        "~"*)
            loose_stderr=yes
            step=${step#"~"}
            ;;
    esac
    for side in linux windows; do
        (cd "$work/$case_name/$side" && run_step "$side" "$step")
    done
    here="$work/$case_name"
    [ "$(cat "$here/linux.status")" = "$(cat "$here/windows.status")" ] ||
        fail "$case_name: $step: exit status $(cat "$here/linux.status") on Linux, $(cat "$here/windows.status") under Wine"
    cmp -s "$here/linux.out" "$here/windows.out" || {
        fail "$case_name: $step: standard output differs:"
        diff "$here/linux.out" "$here/windows.out" | sed 's/^/    /'
    }
    [ -n "$loose_stderr" ] || cmp -s "$here/linux.err" "$here/windows.err" || {
        fail "$case_name: $step: standard error differs:"
        diff "$here/linux.err" "$here/windows.err" | sed 's/^/    /'
    }
done <"$work/steps"
finish_case

[ "$failed" -eq 0 ] && echo "pelloran-cli.exe and pelloran-cli agree"
exit $failed
