#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for a fixed time from its seed corpus, after every saved regression input.
#   bash scripts/fuzz.sh                  every target for 5 seconds (what test.sh runs)
#   bash scripts/fuzz.sh 3600             every target for an hour: the long run
#   bash scripts/fuzz.sh 600 compile      one target (compile, machine, settings, patch)
# The corpus grows in build/fuzz/corpus between runs. A crash leaves its input in
# build/fuzz/crashes; once fixed, it goes into fuzz/regressions/TARGET/ for good.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(compile machine settings patch)

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINCTOR_FUZZ=ON -DTINCTOR_TESTS=OFF -DTINCTOR_WERROR=ON >/dev/null
cmake --build "$build" -j "${TINCTOR_JOBS:-$(nproc)}" --target make_fuzz_seeds "${targets[@]/%/_fuzzer}"
rm -rf "$build/seeds"
"$build/fuzz/make_fuzz_seeds" . "$build/seeds"
mkdir -p "$build/crashes"

for target in "${targets[@]}"; do
    fuzzer="$build/fuzz/${target}_fuzzer"
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    options=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        "-artifact_prefix=$build/crashes/$target-")
    case $target in
        compile) options+=(-dict=fuzz/formula.dict) ;;
        settings) options+=(-dict=fuzz/settings.dict) ;;
        machine) options+=("-dict=$build/seeds/machine.dict") ;;
    esac
    if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
        echo "== $target: regression inputs"
        "$fuzzer" "${options[@]}" fuzz/regressions/"$target"/* 2>&1 | tail -1
    fi
    echo "== $target: $seconds s"
    "$fuzzer" "${options[@]}" -max_total_time="$seconds" "$corpus" "$build/seeds/$target" 2>&1 |
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true
    [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $target failed; see $build/crashes"; exit 1; }
done
