#!/usr/bin/env bash
# The frei0r filter in ffmpeg: frames per second of the swirl on a 1920 x 1080 H.264 clip, on the
# CPUs given. ffmpeg hands the filter one frame at a time; the figures are each frame on one
# thread with the scalar code (TINCTOR_THREADS=1 TINCTOR_VECTOR=0), on one thread with vector code
# (TINCTOR_THREADS=1), and in bands on every CPU of the set, beside ffmpeg's own decoding and
# conversion to BGRA without the filter, which bounds them all. With BASELINE set to the frei0r-1
# folder of another build, that build's filter is timed too (on the set, as it chooses).
# Usage: benchmarks/frei0r_bench.sh BUILD [CPUS] [SECONDS] [REPEATS]   (default 0-3, 10, 3)
set -euo pipefail
build=$(cd "$1" && pwd)
cpus=${2:-0-3}
seconds=${3:-10}
repeats=${4:-3}
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)  # in memory: disk speed is not measured
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$work/in.mp4"
frames=$((seconds * 25))

# The swirl of the rendering benchmark; commas escaped for the filter graph.
swirl() { echo "src(x + sin(m * 4) / 16\\, y + cos(m * 4) / 16\\, $1)"; }
params="$(swirl 0)|$(swirl 1)|$(swirl 2)|a"

wall() {  # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
fps() {  # frames per second of the best of $repeats runs
    local shortest="" t
    for _ in $(seq "$repeats"); do
        t=$(wall "$@")
        shortest=$(awk -v a="$shortest" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    awk -v n="$frames" -v t="$shortest" 'BEGIN { printf "%6.1f", n / t }'
}
filter() {  # FREI0R_PATH, then the environment
    local path=$1
    shift
    env FREI0R_PATH="$path" "$@" taskset -c "$cpus" ffmpeg -v error -i "$work/in.mp4" \
        -vf "format=bgra,frei0r=filter_name=tinctor:filter_params=$params" -f null -
}

echo "ffmpeg, 1920x1080 H.264, $frames frames of the swirl on CPUs $cpus; best of $repeats runs"
echo "decoding and conversion to BGRA alone: $(fps taskset -c "$cpus" ffmpeg -v error \
    -i "$work/in.mp4" -vf format=bgra -f null -) fps"
echo "one thread, scalar code:               $(fps filter "$build/frei0r-1" TINCTOR_THREADS=1 \
    TINCTOR_VECTOR=0) fps"
echo "one thread, vector code:               $(fps filter "$build/frei0r-1" TINCTOR_THREADS=1) fps"
echo "bands on every CPU of the set:         $(fps filter "$build/frei0r-1") fps"
if [[ -n ${BASELINE:-} ]]; then
    echo "the filter of $BASELINE: $(fps filter "$BASELINE") fps"
fi
