#!/usr/bin/env bash
# Fails when a core folder includes a folder above it, a platform layer, a host program, a test,
# or a header of a window system or an operating system. The build enforces the same for the
# core libraries' include paths; this names the offending line.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each core folder may include, its own among them, from the bottom up.
declare -A allowed=(
    [host]="host"
    [base]="base"
    [resources]="resources"
    [compiler]="compiler base"
    [ops]="ops base host"
    [params]="params base host resources ops"
    [engine]="engine base host resources compiler ops params"
    [ui]="ui base host resources compiler ops params engine"
)
# System headers that belong to a platform layer.
platform_headers='^(windows|windowsx|winuser|winbase|commdlg|commctrl|shellapi|shlobj|dlfcn|unistd|pthread|malloc)\.h$|^(sys|X11|libav[a-z]*|libsw[a-z]*)/'

status=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r file; do
        while IFS=: read -r line text; do
            target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*)[">].*/\1/' <<<"$text")
            bad=""
            if [[ $text =~ \< ]]; then
                [[ $target =~ $platform_headers ]] && bad="a platform header"
            elif [[ $target == */* ]]; then
                top=${target%%/*}
                [[ " ${allowed[$folder]} " == *" $top "* ]] || bad="a folder that $folder/ may not use"
            fi
            if [ -n "$bad" ]; then
                echo "$file:$line: includes $bad: $target" >&2
                status=1
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(git ls-files -co --exclude-standard "$folder/*.h" "$folder/*.cpp")
done
exit $status
