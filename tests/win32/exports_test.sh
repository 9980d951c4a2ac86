#!/usr/bin/env bash
# The module's file as the host and the builder read it, through objdump: the three exports
# under their undecorated names, the export-directory name, imports of system DLLs and MONTINFO
# only, and the export and resource directories in sections of their own.
# Arguments: objdump, the module.
set -euo pipefail
objdump=$1
module=$2
headers=$("$objdump" -p "$module")
sections=$("$objdump" -h "$module")
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

grep -Eq '^Name[[:space:]]+[0-9a-f]+ singleZ\.mtx$' <<<"$headers" || fail "export-directory name is not singleZ.mtx"

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | tail -n +2 |
    grep -Eo '\] .*' | cut -c3- | sort | tr '\n' ' ')
[ "$exports" = "MakeDlgProc ZephraDlgProc xFilter " ] || fail "exports are: $exports"

allowed=" kernel32.dll user32.dll gdi32.dll msvcrt.dll comdlg32.dll advapi32.dll shell32.dll montinfo.dll "
while read -r dll; do
    [[ $allowed == *" ${dll,,} "* ]] || fail "imports $dll"
done < <(grep -Eo 'DLL Name: .*' <<<"$headers" | cut -d' ' -f3)
grep -q 'DLL Name: MONTINFO.dll' <<<"$headers" || fail "does not import MONTINFO.dll"

grep -Eq 'Export Directory \[\.edata' <<<"$headers" || fail "the export directory is not in .edata"
grep -Eq 'Resource Directory \[\.rsrc\]' <<<"$headers" || fail "the resource directory is not in .rsrc"
[ "$(grep -Ec ' \.(edata|rsrc) ' <<<"$sections")" = 2 ] || fail "no separate .edata and .rsrc sections"

if [ $failed = 0 ]; then echo "exports, imports and sections as expected"; fi
exit $failed
