#!/usr/bin/env bash
# Custom filters built by the native `tinctor build` from the Windows module: objdump reads the
# export-directory name, the stand-in host runs each new module as a filter of its own (no
# dialog, or its slider dialog), and its frames equal those of the editor's settings, in the
# stand-in host and in `tinctor render --params-from`.
# Arguments: the native tinctor, objdump, the Wine runner, standin.exe, the module, a work folder.
cli=$1
objdump=$2
# shellcheck source=tests/win32/standin_common.sh
source "$(dirname "$0")/standin_common.sh" "$@"
size=32x24

cp "$module" "$work/tinctor.mtx"
"$cli" render --size $size --length 3 -q -o "$work/clip.bgra"
formulas=(-b '255 - b' -r 'r * ctl(1) / 255 + ctl(6)' --ctl 1=140 --ctl 6=9)
"$cli" settings save "$work/warm.vxs" "${formulas[@]}"

# name, export name, controls ("" or the build options that offer some), script or "".
check() {
    local name=$1 exported=$2 controls=$3 script=$4
    # shellcheck disable=SC2086
    "$cli" build "$work/tinctor.mtx" --settings "$work/warm.vxs" --name "$name" \
        --title "Warm Glow" $controls >/dev/null || { fail "$name: build"; return; }
    local built="$work/$name.mtx"
    local headers
    headers=$("$objdump" -p "$built")
    grep -Eq "^Name[[:space:]]+[0-9a-f]+ $exported\$" <<<"$headers" ||
        fail "$name: the export directory does not name $exported"
    local setup=()
    [ -n "$script" ] && setup=(--script "$script")
    "$wine_run" "$standin" "$built" --clip "$work/clip.bgra" --size $size "${setup[@]}" \
        --out "$work/$name-built.bgra" >/dev/null || { fail "$name: the stand-in host"; return; }
    "$wine_run" "$standin" "$work/tinctor.mtx" --clip "$work/clip.bgra" --size $size \
        "${formulas[@]}" --out "$work/$name-editor.bgra" >/dev/null
    cmp -s "$work/$name-built.bgra" "$work/$name-editor.bgra" ||
        fail "$name: the custom filter's frames differ from the editor's settings"
    "$cli" render "$work/clip.bgra" --size $size -q --params-from "$built" \
        -o "$work/$name-native.bgra"
    cmp -s "$work/$name-built.bgra" "$work/$name-native.bgra" ||
        fail "$name: tinctor render --params-from differs from the custom filter"
    cmp -s "$work/$name-built.bgra" "$work/clip.bgra" && fail "$name: the clip was unchanged"
    echo "$name: built as $exported, same frames"
}

printf 'dialog\nclick IDOK\nexpect-result 0\n' >"$work/confirm.txt"
check ab abZZZZZ.mtx "" ""
check abcdefgh abcdefg.mtx "--slider 1=Warmth --map 3=Glow" "$work/confirm.txt"
exit $failed
