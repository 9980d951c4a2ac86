#!/usr/bin/env bash
# Renders a clip with a set of formulas through the native command-line host and through the
# Windows module in the stand-in host under Wine, and compares the frames byte for byte.
# Arguments: the native tinctor, the Wine runner, standin.exe, the module, a work folder.
cli=$1
# shellcheck source=tests/win32/standin_common.sh
source "$(dirname "$0")/standin_common.sh" "$@"
size=64x48

# The native test pattern, 4 frames, as the input of both.
"$cli" render --size $size --length 4 -q -o "$work/clip.bgra"

compare() {  # name, formula options...
    local name=$1
    shift
    rm -f "$work/$name-native.bgra" "$work/$name-win32.bgra"
    "$cli" render "$work/clip.bgra" --size $size -q "$@" -o "$work/$name-native.bgra"
    "$wine_run" "$standin" "$module" --clip "$work/clip.bgra" --size $size "$@" \
        --out "$work/$name-win32.bgra" >/dev/null
    if cmp -s "$work/clip.bgra" "$work/$name-native.bgra"; then
        echo "FAILED $name: the formulas left the clip unchanged"
        return 1
    fi
    if ! cmp "$work/$name-native.bgra" "$work/$name-win32.bgra"; then
        echo "FAILED $name: the Windows module's frames differ from the native ones"
        return 1
    fi
    echo "$name: $(stat -c %s "$work/$name-win32.bgra") bytes identical"
}

compare channels \
    -b '(rnd(0, 255) + src(x + 3, y - 2, p)) / 2' \
    -g 'cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)' \
    -r 'd + m + sin(x * 8 + t * 24) / 4' \
    -a 'src(x, y + ctl(0) * sin(x * 16 + t * 24) / 4096, p)' \
    --ctl 0=77
compare single -e 'rad(d + t * 32, m / 2, p) ^ rnd(0, 15)'
