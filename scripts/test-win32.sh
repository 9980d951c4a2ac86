#!/usr/bin/env bash
# Cross-builds the module, the stand-in MONTINFO and host, and the Windows tests for 32-bit
# Windows, and runs the tests under Wine on a virtual display.
# Arguments: the native build folder (its gen_resources writes the module's data resources, its
# tinctor renders the frames to compare with), the Windows build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$1
win=$2
jobs=${TINCTOR_JOBS:-$(nproc)}  # TINCTOR_JOBS caps parallel builds and tests on a shared machine

# The resource generator comes from the native build; configure it when it is not there yet.
if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -G Ninja -DTINCTOR_WERROR=ON >/dev/null
fi
cmake --build "$native" -j "$jobs" --target gen_resources tinctor
native_abs=$(cd "$native" && pwd)

cmake -S . -B "$win" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
    -DTINCTOR_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
    -DTINCTOR_GEN_RESOURCES="$native_abs/tools/gen_resources" \
    -DTINCTOR_NATIVE_CLI="$native_abs/tinctor" >/dev/null
cmake --build "$win" -j "$jobs"

# A private Wine prefix inside the build tree, made once: 32-bit, no Mono or Gecko, and windows
# that close at once without a window manager.
win_abs=$(cd "$win" && pwd)
export WINEPREFIX="$win_abs/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Runs a command on a private X display with one Wine server kept up for all of it, within a
# time limit (seconds, the first argument).
run_display() {
    local limit=$1
    shift
    timeout -k 10 "$limit" xvfb-run -a bash -c \
        'wineserver -p 30
         # The services of Wine start with the first program and outlive it: started here,
         # they hold no test output open.
         wine cmd /c exit >/dev/null 2>&1 </dev/null
         "$@"
         status=$?
         wineserver -k
         wineserver -w
         exit $status' _ "$@"
}
if [ ! -f "$WINEPREFIX/.tinctor-ready" ]; then
    rm -rf "$WINEPREFIX"
    # Marked ready only when both steps worked, so that a failed start is tried again next time.
    timeout -k 10 300 bash -c 'wineboot -i && wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
        status=$?
        wineserver -w
        exit $status'
    touch "$WINEPREFIX/.tinctor-ready"
fi

run_display 600 ctest --test-dir "$win" --output-on-failure --timeout 180
