#!/usr/bin/env bash
# `tinctor edit` as a person uses it, in a real window on a private Xvfb display, typed at with
# xdotool: a formula typed into a field, the preview at 1:1 found pixel for pixel on the screen
# as `tinctor render` gives that frame, Save, Load and Build through Qt's file dialogs, and OK
# with -o rendering the frames that the printed command line renders. First the cases without
# a window: no display, a display that fails, an input that cannot be read.
# Usage: edit_end_to_end.sh TINCTOR WRITE_FIXTURE_MODULE WORK_FOLDER
set -euo pipefail
tinctor=$(realpath "$1")
fixture=$(realpath "$2")
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

ffmpeg -loglevel error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 10 -c:v ffv1 clip.mkv

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tinctor" edit clip.mkv 2>nodisplay.txt ||
    status=$?
[ "$status" -eq 2 ] || fail "no display: exit status $status, not 2"
grep -q "no display" nodisplay.txt || fail "no display: $(cat nodisplay.txt)"
status=0
QT_QPA_PLATFORM=bogus DISPLAY=:0 "$tinctor" edit clip.mkv 2>bogus.txt || status=$?
[ "$status" -eq 2 ] || fail "a failing platform: exit status $status, not 2"
grep -q "cannot open a window" bogus.txt || fail "a failing platform: $(cat bogus.txt)"
status=0
"$tinctor" edit missing.mkv 2>missing.txt || status=$?
[ "$status" -eq 1 ] && grep -q "cannot open 'missing.mkv'" missing.txt ||
    fail "an unreadable input: $status $(cat missing.txt)"

# A display of our own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
editor=""
cleanup() {
    [ -n "$editor" ] && kill "$editor" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    [ -s display.txt ] && break
    sleep 0.1
done
[ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(head -1 display.txt)
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$fixture" windows.mtx
"$tinctor" edit clip.mkv --frame 3 --module windows.mtx -o edit.bgra >printed.txt 2>editor.txt &
editor=$!

# Waits a few seconds at most for a window of that title and gives it the keyboard.
window() {
    local id
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1) ||
        fail "no window '$1' ($(cat editor.txt))"
    xdotool windowfocus --sync "$id"
    sleep 0.3
}
keys() {
    xdotool key --clearmodifiers "$@"
    sleep 0.3
}
typed() {
    xdotool type --delay 15 "$1"
    sleep 0.3
}

window "^Tinctor Settings"
keys alt+b ctrl+a
typed "255 - b"
keys alt+1
sleep 0.7

"$tinctor" render clip.mkv --frame 3 --blue='255 - b' -o frame.png -q
ffmpeg -loglevel error -i frame.png -pix_fmt rgb24 frame.ppm
ffmpeg -loglevel error -f x11grab -video_size 1024x768 -i "$DISPLAY" -frames:v 1 -pix_fmt rgb24 \
    screen.ppm
python3 "$here/find_frame.py" frame.ppm screen.ppm >/dev/null ||
    fail "the preview at 1:1 is not the frame that tinctor render gives"

keys alt+s
window "^Save As$"
typed "$work/saved.vxs"
keys Return
window "^Tinctor Settings"
[ -s saved.vxs ] || fail "Save wrote no settings file"

keys alt+b ctrl+a
typed "0"
keys alt+l
window "^Open$"
typed "$work/saved.vxs"
keys Return
window "^Tinctor Settings"

keys alt+d
window "Build Custom Filter"
keys ctrl+a
typed "glow"
keys Return
window "^Save As$"
keys Return
window "^Tinctor$"
keys Return
[ -s glow.mtx ] || fail "Build wrote no module"
cmp -s windows.mtx glow.mtx && fail "the built module is the Windows module unchanged"
[ "$(stat -c %s glow.mtx)" -eq "$(stat -c %s windows.mtx)" ] || fail "the built module's size"

window "^Tinctor Settings"
keys alt+o
for _ in $(seq 100); do
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.1
done
status=0
wait "$editor" || status=$?
editor=""
[ "$status" -eq 0 ] || fail "OK: exit status $status ($(cat editor.txt))"
line=$(cat printed.txt)
case $line in
    "tinctor render clip.mkv -o edit.bgra --blue='255 - b' --green=g --red=r --alpha=a") ;;
    *) fail "the printed command line: $line" ;;
esac
[ -s edit.bgra ] || fail "OK with -o rendered nothing"
mv edit.bgra ok.bgra
eval "\"$tinctor\" ${line#tinctor } -q" # the same words, as a shell reads them
cmp ok.bgra edit.bgra || fail "OK with -o and the printed command line give different frames"
echo "edit end to end: all passed"
