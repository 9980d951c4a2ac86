#!/usr/bin/env bash
# Build in the editor, in the stand-in host: a formula typed into the editor, then Build with a
# module name and title, OK; the success message names the new module by its full path, and the
# new module runs in the stand-in host as a custom filter of its own (no dialog) with the frames
# the editor gave.
# Arguments: the Wine runner, standin.exe, the module, a work folder.
# shellcheck source=tests/win32/standin_common.sh
source "$(dirname "$0")/standin_common.sh" "$@"
# The built module lands beside the running one: a copy of it in the work folder.
cp "$module" "$work/tinctor.mtx"
cat >"$work/build.txt" <<'SCRIPT'
dialog "Tinctor Settings"
set-text IDC_FORMULA0 "255 - b"
set-text IDC_FORMULA0+2 "r / 2"
click IDC_BUILD
dialog "Build Custom Filter"
set-text IDC_BUILD_MODULE "warm"
set-text IDC_BUILD_TITLE "Warm Glow"
click IDOK
message
dialog "Tinctor Settings"
click IDOK
expect-result 0
SCRIPT
"$wine_run" "$standin" "$work/tinctor.mtx" --script "$work/build.txt" --frames 2 \
    --out "$work/editor.bgra" >"$work/editor.log" || {
    cat "$work/editor.log"
    echo "FAILED: the editor run"
    exit 1
}
[ -f "$work/warm.mtx" ] || { echo "FAILED: no warm.mtx was written"; exit 1; }
# The script log writes a backslash as two.
path=$(winepath -w "$work/warm.mtx" 2>/dev/null | sed 's/\\/\\\\/g')
grep -Fq "message \"Custom plug-in created and placed in the Montaro plug-ins folder ($path)." \
    "$work/editor.log" || { cat "$work/editor.log"; echo "FAILED: the success message"; exit 1; }
grep -Fq '"Warm Glow"' "$work/editor.log" || { echo "FAILED: the message's caption"; exit 1; }

"$wine_run" "$standin" "$work/warm.mtx" --frames 2 --out "$work/built.bgra" >/dev/null
"$wine_run" "$standin" "$work/tinctor.mtx" --frames 2 -b "255 - b" -r "r / 2" \
    --out "$work/settings.bgra" >/dev/null
cmp "$work/editor.bgra" "$work/built.bgra" || { echo "FAILED: the custom filter's frames"; exit 1; }
cmp "$work/settings.bgra" "$work/built.bgra"
echo "built warm.mtx in the editor; it renders the editor's frames"
