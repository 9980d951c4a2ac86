#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, a short run of the fuzz targets, the 32-bit Windows build
# with its tests under Wine, and then the install tree and the Debian package, which carry the
# Windows module.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

echo "== layering of the core"
bash scripts/check-layers.sh

jobs=${TINCTOR_JOBS:-$(nproc)}  # TINCTOR_JOBS caps parallel builds and tests on a shared machine
run_native() {  # build dir, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DTINCTOR_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 -LE install
}

echo "== native build and tests"
run_native build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINCTOR_WIN32_MODULE="$PWD/build/win32/tinctor.mtx"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Benchmarks are left out of this tree: nothing times them there.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
    run_native build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTINCTOR_SANITIZE=ON \
    -DTINCTOR_BENCHMARKS=OFF

echo "== fuzz targets, a few seconds each from their corpora (scripts/fuzz.sh for a long run)"
bash scripts/fuzz.sh 5

echo "== 32-bit Windows build and tests under Wine"
bash scripts/test-win32.sh build/native build/win32

echo "== cmake --install and the Debian package, with the Windows module"
ctest --test-dir build/native --output-on-failure --timeout 300 -L install

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
