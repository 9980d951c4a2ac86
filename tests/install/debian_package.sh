#!/usr/bin/env bash
# cpack -G DEB from the build folder: the package's files and dependencies, lintian without
# errors, then its files showing at /usr as dpkg would put them there, what a user does
# (check_installed.sh), Kdenlive's and Shotcut's own folders included.
# Usage: debian_package.sh BUILD
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/tinctor_*.deb)
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for file in ./usr/bin/tinctor ./usr/lib/tinctor/tinctor.so ./usr/lib/frei0r-1/tinctor.so \
    ./usr/lib/frei0r-1/tinctor-module/tinctor.so ./usr/share/man/man1/tinctor.1.gz \
    ./usr/share/man/man7/tinctor-language.7.gz ./usr/share/bash-completion/completions/tinctor \
    ./usr/share/doc/tinctor/copyright ./usr/share/doc/tinctor/changelog.gz \
    ./usr/share/doc/tinctor/language.md ./usr/share/kdenlive/effects/frei0r_tinctor.xml \
    ./usr/share/shotcut/qml/filters/tinctor/ui.qml ./usr/share/shotcut/qml/filters/tinctor/formula.js; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
if [ -n "$(sed -n 's/^TINCTOR_WIN32_MODULE:FILEPATH=//p' "$build/CMakeCache.txt")" ]; then
    grep -qxF ./usr/share/tinctor/tinctor.mtx "$work/contents" || fail "the package lacks tinctor.mtx"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libavformat libavcodec libswscale libc6 libstdc++6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
lintian --allow-root --fail-on error "$deb" >"$work/lintian.log" ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -v '^W: \|^I: \|^N: ' "$work/lintian.log" || true
dpkg-deb -x "$deb" "$work/root"
bash "$here/in_prefix.sh" "$work/root" /usr bash "$here/check_installed.sh" /usr
