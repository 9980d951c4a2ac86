#!/usr/bin/env bash
# The Windows module's rendering speed under Wine, interpreted against native code, for the
# workloads of the rendering benchmark at 1920 x 1080 on one core.
# Usage: benchmarks/wine_bench.sh WIN32_BUILD_FOLDER [FRAMES]   (after scripts/test-win32.sh)
set -euo pipefail
win=$(cd "$1" && pwd)
export WINEPREFIX="$win/wine-prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
taskset -c "${TINCTOR_BENCH_CORE:-2}" wine "$win/win32_render_bench.exe" "${2:-10}"
