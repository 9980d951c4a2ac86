#!/usr/bin/env bash
# The pages and the completion that the build writes from tinctor's help and the language page:
# man formats them without a warning, tinctor(1) holds every command and option the program
# has, the language page reads without Markdown's escapes, and the completion offers commands,
# options and files of the kind each option takes.
# Usage: manual.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
manual=$build/manual
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for page in tinctor.1 tinctor-language.7; do
    MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual/$page" >/dev/null 2>warnings
    [ ! -s warnings ] || fail "$page: $(cat warnings)"
done
MANWIDTH=200 man -l "$manual/tinctor.1" >tinctor.txt 2>/dev/null
for command in "" render check "settings save" "settings show" build info help; do
    "$build/tinctor" $command --help >help.txt
    grep -o -- '--[a-z][a-z-]*' help.txt | sort -u | while read -r option; do
        grep -q -- "$option" tinctor.txt || fail "tinctor(1) lacks $option of 'tinctor $command'"
    done
done
MANWIDTH=80 man -l "$manual/tinctor-language.7" >language.txt 2>/dev/null
grep -qF 'a | b ^ c is (a | b) ^ c' language.txt || fail "the language page lacks its operators"
! grep -qF '\|' language.txt || fail "the language page shows Markdown escapes"

mkdir folder && touch look.vxs look.mtx clip.mp4
complete() {  # the words typed, the last one being completed; prints the offers
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tinctor
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; fi' _ \
        "$manual/tinctor.bash" "$@"
}
while IFS='|' read -r words offers; do
    read -r -a typed <<<"$words"
    [[ $words == *' ' ]] && typed+=("")
    got=$(complete tinctor "${typed[@]}")
    [ "$got" = "$offers" ] || fail "completing 'tinctor $words': '$got', not '$offers'"
done <<'CASES'
re|render 
settings |save show 
render --se|--settings 
render --settings |folder look.vxs 
build |folder look.mtx 
info |folder look.mtx look.vxs 
render -o clip|clip.mp4 
render --ctl |
--module x.so render --no|--no-audio --no-autorotate --no-overwrite 
help la|language 
CASES
echo "manual pages and completion: formatted without warnings, every option, files by kind"
