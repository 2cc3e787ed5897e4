#!/bin/sh
# The window of pelloran.exe under Wine, drawn by Wine's own X11 driver on a
# virtual X display of the test's own, with no Qt variable set, as a user
# starts it: its ROM box, number box and file box must show their text
# (demo.gba, 0, poke.bmp). Qt's default font engine on Windows leaves these
# boxes blank under Wine, so the boxes' pixels are looked at, not their texts.
#
# Arguments: pelloran.exe, the Linux make_demo_rom, cmake/wine-locale.sh, the
# Wine prefix, the shipped pokeroms.ini.
set -u
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
window_program=$(absolute "$1")
make_demo_rom=$(absolute "$2")
wine_locale=$(absolute "$3")
wine_prefix=$(absolute "$4")
database=$(absolute "$5")

fail() {
    echo "FAIL: $*"
    exit 1
}

work=$(mktemp -d)
xvfb=""
wine_group=""
cleanup() {
    # Everything Wine started for the window shares the group of the start
    # command: the window's program and the desktop's explorer.
    if [ -n "$wine_group" ]; then
        kill -TERM "-$wine_group" 2>/dev/null
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "-$wine_group" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL "-$wine_group" 2>/dev/null
    fi
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The folder as a user has it: the zip's program and database beside a ROM.
# The window then works here, and its settings, if it writes any, stay here.
"$make_demo_rom" "$work/demo.gba" || fail "make_demo_rom did not make demo.gba"
cp "$window_program" "$work/pelloran.exe" || fail "cannot copy $window_program"
cp "$database" "$work/pokeroms.ini" || fail "cannot copy $database"

# A display of our own, on the first free number, which Xvfb tells us.
screen_width=1024
screen_height=768
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${screen_width}x${screen_height}x24" \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
display=""
for _ in $(seq 1 100); do
    display=$(sed -n '1s/^\([0-9][0-9]*\)$/\1/p' "$work/display")
    [ -n "$display" ] && DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    display=""
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# No Qt variable reaches the program, whatever the caller has set
# (cmake/wine-run would pass QT_QPA_PLATFORM on as WINEQT_QPA_PLATFORM).
for name in $(env | sed -n 's/^\(\(WINE\)\{0,1\}QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    unset "$name"
done
# shellcheck source=SCRIPTDIR/../cmake/wine-locale.sh
. "$wine_locale"
export WINEPREFIX="$wine_prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The window opens on a Wine desktop of its own, as large as the display:
# the default desktop of the prefix is shared with the other tests, which
# have no display, and a window there would be drawn nowhere.
desktop="pelloran-window-test-$$"
# shellcheck disable=SC2016
setsid sh -c 'cd "$1" && exec wine explorer "/desktop=$2,$3" pelloran.exe' sh \
    "$work" "$desktop" "${screen_width}x${screen_height}" >"$work/wine.log" 2>&1 &
wine_group=$!

# The window: the viewable one named Pelloran of pelloran.exe.
window=""
deadline=$(($(date +%s) + 60))
while [ "$(date +%s)" -lt "$deadline" ]; do
    for id in $(xwininfo -root -tree 2>/dev/null |
        sed -n 's/^ *\(0x[0-9a-f]*\) "Pelloran": ("pelloran.exe" .*/\1/p'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            window=$id
            break
        fi
    done
    [ -n "$window" ] && break
    kill -0 "-$wine_group" 2>/dev/null || break
    sleep 0.5
done
[ -n "$window" ] || fail "no window of pelloran.exe appeared within 60 s; Wine said: $(cat "$work/wine.log")"

# Where the window is: its frame, which Wine draws on its desktop.
info=$(xwininfo -id "$window")
value() { printf '%s\n' "$info" | sed -n "s/^ *$1: *\(-\{0,1\}[0-9]*\)$/\1/p"; }
frame_x=$(value 'Absolute upper-left X')
frame_y=$(value 'Absolute upper-left Y')
[ -n "$frame_x" ] && [ -n "$frame_y" ] || fail "xwininfo gave no place for the window: $info"

# The boxes, from the design (app/Form1Design.cpp) and Wine's frame: the
# client area lies 4 px right of the frame and 23 px below it (border and
# caption), and panel 0 another 10 and 35 (the bar's place and border and the
# header above the panel). Each box is looked at inside its border, 2 px in at
# the sides and 3 at top and bottom, so that a few pixels of error still land
# inside it; the ROM box stops short of its arrow.
panel_x=$((frame_x + 4 + 10))
panel_y=$((frame_y + 23 + 35))
# name, control, text, x, y, width, height, fewest columns of text (the text
# gives 40, 4 and 41; a text cursor alone would give 1).
boxes="ROM box|txtRom|demo.gba|$((panel_x + 67 + 2))|$((panel_y + 8 + 3))|113|15|20
number box|txtImage|0|$((panel_x + 168 + 2))|$((panel_y + 36 + 3))|40|15|3
file box|txtBMP|poke.bmp|$((panel_x + 8 + 2))|$((panel_y + 96 + 3))|128|15|20"

# Prints the columns of the area that hold a dark pixel (text), then the
# percentage of light pixels (the box's own background).
measure() {
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -depth 8 \
        -compress none pgm:- | awk '
        { for (i = 1; i <= NF; i++) value[count++] = $i }
        END {
            # P2, width, height, largest value, then the pixels row by row.
            width = value[1]; height = value[2]; light = 0; columns = 0
            for (k = 4; k < count; k++) {
                if (value[k] < 128) dark[(k - 4) % width] = 1
                if (value[k] > 224) light++
            }
            for (column in dark) columns++
            if (width * height == 0) print "0 0"
            else printf "%d %d\n", columns, light * 100 / (width * height)
        }'
}

# The window may be mapped before Qt has drawn it all: look a few times.
problems=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    [ "$attempt" -eq 1 ] || sleep 1
    rm -f "$work/shot.png"
    import -window root "$work/shot.png" 2>"$work/import.log" || {
        problems="FAIL: the screenshot failed: $(cat "$work/import.log")"
        continue
    }
    problems=""
    while IFS='|' read -r name control text x y width height fewest; do
        read -r columns light <<MEASURED
$(measure "$x" "$y" "$width" "$height")
MEASURED
        columns=${columns:-0}
        light=${light:-0}
        if [ "$light" -lt 60 ]; then
            problems="$problems
FAIL: the $name ($control) is not where the design puts it, at $x,$y ($width x $height): only $light% of it is light"
        elif [ "$columns" -lt "$fewest" ]; then
            problems="$problems
FAIL: the $name ($control) shows no text \"$text\": $columns columns of dark pixels at $x,$y ($width x $height), at least $fewest expected"
        fi
    done <<EOF
$boxes
EOF
    [ -z "$problems" ] && break
done

if [ -n "$problems" ]; then
    printf '%s\n' "$problems" | sed '/^$/d'
    echo "FAIL: the window of pelloran.exe under Wine draws its boxes without their text"
    exit 1
fi
echo "the window of pelloran.exe under Wine shows demo.gba, 0 and poke.bmp in its boxes"
exit 0
