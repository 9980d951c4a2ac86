#!/usr/bin/env bash
# cmake --install into a scratch folder for the prefix /usr/local: every file where it belongs,
# the command working from there as moved (its module found beside it in the tree), then, with
# the tree showing at /usr/local, what a user does (check_installed.sh).
# Usage: install_tree.sh BUILD
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
tree=$root/usr/local
for file in bin/tinctor lib/tinctor/tinctor.so lib/frei0r-1/tinctor.so \
    lib/tinctor/tinctor-edit.so lib/frei0r-1/tinctor-module/tinctor.so share/man/man1/tinctor.1.gz \
    share/man/man7/tinctor-language.7.gz share/bash-completion/completions/tinctor \
    share/doc/tinctor/language.md share/doc/tinctor/images/polar.png \
    share/doc/tinctor/examples/ripple.vxs share/kdenlive/effects/frei0r_tinctor.xml \
    share/shotcut/qml/filters/tinctor/meta.qml share/shotcut/qml/filters/tinctor/ui.qml \
    share/shotcut/qml/filters/tinctor/formula.js; do
    [ -f "$tree/$file" ] || fail "cmake --install left out $file"
done
win32=$(sed -n 's/^TINCTOR_WIN32_MODULE:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$win32" ]; then
    cmp -s "$win32" "$tree/share/tinctor/tinctor.mtx" || fail "the Windows module is not installed"
fi

cd "$work"
"$tree/bin/tinctor" render -o moved.png --size 16x8 -r x -q || fail "the moved tree's tinctor"
man -l "$tree/share/man/man1/tinctor.1.gz" >/dev/null || fail "man -l tinctor.1.gz"
bash "$here/in_prefix.sh" "$root" /usr/local bash "$here/check_installed.sh" /usr/local
