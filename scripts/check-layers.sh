#!/usr/bin/env bash
# Fails when a core folder includes a folder that its library does not link, or a header of a
# window system or an operating system. Which folders a core library may include comes from the
# build itself: its own, those of the core libraries it links, and what those pass on through
# their PUBLIC and INTERFACE links, as the include roots of the build allow. The build fails on
# the same includes; this names the offending line, also in a header that no source of the
# folder includes.
set -euo pipefail
cd "$(dirname "$0")/.."

core=(host base resources compiler ops params engine ui)

# The link edges of each core library: "folder scope" words, from the target_link_libraries
# calls of its CMakeLists.txt.
declare -A links=()
for folder in "${core[@]}"; do
    calls=$(sed 's/#.*//' "$folder/CMakeLists.txt" | tr '\n' ' ' |
        grep -oE "target_link_libraries\(tinctor_$folder [^)]*\)" || true)
    scope=PRIVATE
    for word in $calls; do
        word=${word#target_link_libraries(}
        word=${word%)}
        case $word in
            PUBLIC | PRIVATE | INTERFACE) scope=$word ;;
            tinctor_*)
                target=${word#tinctor_}
                [[ " ${core[*]} " == *" $target "* && $target != "$folder" ]] &&
                    links[$folder]+="$target:$scope "
                ;;
        esac
    done
done

# A library and what it passes on to those that link it.
passed_on() {
    local folder=$1 edge
    echo "$folder"
    for edge in ${links[$folder]:-}; do
        [[ ${edge#*:} == PRIVATE ]] || passed_on "${edge%%:*}"
    done
}

declare -A allowed=()
for folder in "${core[@]}"; do
    seen="$folder"
    for edge in ${links[$folder]:-}; do
        seen+=" $(passed_on "${edge%%:*}" | tr '\n' ' ')"
    done
    allowed[$folder]=" $seen "
done

# System headers that belong to a platform layer.
platform_headers='^(windows|windowsx|winuser|winbase|commdlg|commctrl|shellapi|shlobj|dlfcn|unistd|pthread|malloc)\.h$|^(sys|X11|libav[a-z]*|libsw[a-z]*)/'

status=0
for folder in "${core[@]}"; do
    while IFS= read -r file; do
        while IFS=: read -r line text; do
            target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*)[">].*/\1/' <<<"$text")
            bad=""
            if [[ $text =~ \< ]]; then
                [[ $target =~ $platform_headers ]] && bad="a platform header"
            elif [[ $target == */* ]]; then
                top=${target%%/*}
                [[ ${allowed[$folder]} == *" $top "* ]] ||
                    bad="a folder that the library of $folder/ does not link"
            fi
            if [ -n "$bad" ]; then
                echo "$file:$line: includes $bad: $target" >&2
                status=1
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(git ls-files -co --exclude-standard "$folder/*.h" "$folder/*.cpp")
done
exit $status
