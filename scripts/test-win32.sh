#!/usr/bin/env bash
# Cross-builds the core (and, later, the module and the stand-in host) for 32-bit Windows.
# Arguments: the native build folder, the Windows build folder.
set -euo pipefail
native=$1
win=$2
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
    -DTINCTOR_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$win" -j "$(nproc)"
