#!/usr/bin/env bash
# What a user of an installed Tinctor does, with nothing in the environment but PATH: the
# command (its module found from its own place), tinctor build without a module named, the
# manual pages as man finds them, the bash completion, the filter in ffmpeg and melt from their
# own folders, and the Kdenlive and Shotcut descriptions where those programs look.
# Usage: check_installed.sh PREFIX   (the files installed there, really or through in_prefix.sh)
set -euo pipefail
prefix=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() { env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" LC_ALL=C.UTF-8 "$@"; }

[ "$(run bash -c 'command -v tinctor')" = "$prefix/bin/tinctor" ] || fail "tinctor is not on the PATH"
run tinctor --version | grep -q '^tinctor ' || fail "tinctor --version"
make_clip in.mkv
run tinctor render in.mkv -o reference.bgra -b 'x * 8' -q || fail "tinctor render"

if [ -f "$prefix/share/tinctor/tinctor.mtx" ]; then
    run tinctor build --name look -r '255 - r' >built || fail "tinctor build from the installed module"
    [ "$(cat built)" = look.mtx ] && run tinctor info look.mtx | grep -q 'look' ||
        fail "tinctor build wrote no look.mtx here"
else
    ! run tinctor build --name look 2>said && grep -q "$prefix/share/tinctor/tinctor.mtx" said ||
        fail "tinctor build without a Windows module: $(cat said)"
    echo "note: no Windows module installed; tinctor build says where it looked"
fi

page=$(run man -w tinctor) && [ "$(realpath "$page")" = "$prefix/share/man/man1/tinctor.1.gz" ] ||
    fail "man does not find tinctor(1)"
for page in tinctor tinctor-language; do
    run man --warnings -E UTF-8 -Tutf8 -Z "$page" >/dev/null 2>man.err
    [ ! -s man.err ] || fail "man warns on $page: $(cat man.err)"
done
run MANWIDTH=200 man tinctor >tinctor.txt
for command in render check settings build info help; do
    grep -q "tinctor $command" tinctor.txt || fail "tinctor(1) lacks tinctor $command"
done
run MANWIDTH=200 man tinctor-language >language.txt
grep -qF 'a | b ^ c is (a | b) ^ c' language.txt || fail "tinctor-language(7) lacks the operators"
! grep -qF '\|' language.txt || fail "tinctor-language(7) shows Markdown escapes"

completion=$(run bash -c ". '$prefix/share/bash-completion/completions/tinctor'
    COMP_WORDS=(tinctor settings s); COMP_CWORD=2; _tinctor; echo \"\${COMPREPLY[*]}\"")
[ "$completion" = "save show" ] || fail "completion of 'tinctor settings s': '$completion'"

run ffmpeg -v error -i in.mkv -vf 'frei0r=tinctor:x * 8|||||25|3' -f rawvideo -pix_fmt bgra \
    ffmpeg.bgra || fail "ffmpeg does not run the filter"
cmp -s ffmpeg.bgra reference.bgra || fail "ffmpeg's frames are not tinctor's"
run melt -quiet in.mkv -filter frei0r.tinctor 'blue=x * 8' rate=25 count=3 \
    -consumer avformat:melt.bgra f=rawvideo pix_fmt=bgra || fail "melt does not run the filter"
cmp -s melt.bgra reference.bgra || fail "melt's frames are not tinctor's"

run bash "$here/kdenlive_effect.sh" "$prefix/share/kdenlive/effects/frei0r_tinctor.xml" tinctor
run bash "$here/shotcut_filter.sh" "$prefix/share/shotcut/qml/filters/tinctor"
echo "installed under $prefix: tinctor, its pages and completion, ffmpeg and melt"
