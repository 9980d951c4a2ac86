#!/usr/bin/env bash
# Benchmark of the whole pipeline (decode, filter, encode): `tinctor render` inverting a
# 1920x1080 H.264 + AAC clip against a plain ffmpeg transcode of it with the same encoder
# settings, for .mp4 (H.264), .mkv (FFV1) and .mov (ProRes 4444), on 2 cores and on all cores.
# Each figure is the best of REPEATS runs, the two taking turns; the ratio is tinctor's time
# over ffmpeg's. CORES is 2, all or both (the default): a shared machine's benchmark lock is
# then held for one half at a time.
# Usage: pipeline_bench.sh [TINCTOR] [SECONDS] [REPEATS] [CORES]    (not part of ctest)
set -euo pipefail
tinctor=${1:-build/native/tinctor}
seconds=${2:-10}
repeats=${3:-3}
cores=$(nproc)
case ${4:-both} in
    2) sets=("0,1") ;;
    all) sets=("0-$((cores - 1))") ;;
    both) sets=("0,1" "0-$((cores - 1))") ;;
    *) echo "pipeline_bench.sh: CORES is 2, all or both, not '$4'" >&2; exit 2 ;;
esac
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)  # in memory where it can be: disk speed is not measured
trap 'rm -rf "$work"' EXIT

wall() {  # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
shorter() {  # the smaller of two times, the first may be empty
    awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'
}

echo "input: ${seconds}s of 1920x1080 at 25 fps, H.264 (yuv420p) + AAC; best of $repeats runs"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" -f lavfi \
    -i "sine=frequency=440:duration=$seconds" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac "$work/in.mp4"

# The encoder settings tinctor uses for each kind of output, for ffmpeg's plain transcode.
declare -A settings=(
    [mp4]="-c:v libx264 -crf 18 -preset medium -pix_fmt yuv420p"
    [mkv]="-c:v ffv1 -level 3 -slicecrc 1 -slices 16 -pix_fmt bgra"
    [mov]="-c:v prores_ks -profile:v 4444 -vendor apl0 -pix_fmt yuva444p10le"
)
printf '\n%-6s %-6s %10s %10s %7s\n' cores output ffmpeg tinctor ratio
for cpus in "${sets[@]}"; do
    count=$([ "$cpus" = "0,1" ] && echo 2 || echo "$cores")
    for kind in mp4 mkv mov; do
        # The two take turns, so that a load coming and going on a shared machine falls on both.
        plain="" render=""
        for _ in $(seq "$repeats"); do
            # shellcheck disable=SC2086 # the settings are words
            plain=$(shorter "$plain" "$(wall taskset -c "$cpus" ffmpeg -v error -y \
                -i "$work/in.mp4" ${settings[$kind]} -c:a copy "$work/plain.$kind")")
            render=$(shorter "$render" "$(wall taskset -c "$cpus" "$tinctor" render -q \
                "$work/in.mp4" -o "$work/tinctor.$kind" -e '255 - c')")
        done
        printf '%-6s %-6s %9.2fs %9.2fs %7.2f\n' "$count" ".$kind" "$plain" "$render" \
            "$(awk -v a="$render" -v b="$plain" 'BEGIN { print a / b }')"
    done
done
