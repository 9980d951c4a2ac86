#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages (Debian 12, as root).
# Does nothing when everything is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev libxbyak-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
    libavfilter-dev ffmpeg
    frei0r-plugins-dev melt parallel
    lintian dpkg-dev file man-db libxml2-utils qtdeclarative5-dev-tools
    qml-module-qttest qml-module-qtquick-controls2 qml-module-qtquick-dialogs
    qml-module-qtquick-layouts
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
    wine wine32:i386 xvfb xauth
    qt6-base-dev xdotool
    clang-format
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
