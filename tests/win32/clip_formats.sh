#!/usr/bin/env bash
# The stand-in host's clips and outputs: the generated pattern written as a BMP sequence and as
# raw frames; the sequence read back gives the same raw frames, and so do the raw frames.
# Arguments: the Wine runner, standin.exe, the module, a work folder.
# shellcheck source=tests/win32/standin_common.sh
source "$(dirname "$0")/standin_common.sh" "$@"
run() { "$wine_run" "$standin" "$module" --size 16x8 -b b "$@" >/dev/null; }

run --clip pattern --frames 3 --out "$work/seq%02d.bmp"
run --clip pattern --frames 3 --out "$work/direct.bgra"
run --clip "$work/seq%02d.bmp" --out "$work/from-sequence.bgra"
run --clip "$work/direct.bgra" --out "$work/from-raw.bgra"

[ -f "$work/seq02.bmp" ] && [ ! -f "$work/seq03.bmp" ] || { echo "FAILED: not 3 pictures"; exit 1; }
[ "$(stat -c %s "$work/direct.bgra")" = $((3 * 16 * 8 * 4)) ] || { echo "FAILED: raw size"; exit 1; }
cmp "$work/direct.bgra" "$work/from-sequence.bgra"
cmp "$work/direct.bgra" "$work/from-raw.bgra"
echo "pattern, BMP sequence and raw frames agree"
