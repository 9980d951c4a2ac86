#!/usr/bin/env bash
# Benchmark of the whole pipeline (decode, filter, encode): tinctor against `ffmpeg -vf geq`
# on the same input with a comparable formula, then the scaling of --jobs from 1 to the core
# count, for the pipeline and for the filter alone (test pattern in, raw BGRA out).
# Usage: pipeline_bench.sh [TINCTOR] [WxH] [FRAMES]    (one run of each; not part of ctest)
set -euo pipefail
tinctor=${1:-build/native/tinctor}
size=${2:-1280x720}
frames=${3:-100}
cores=$(nproc)
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)  # in memory where it can be: disk speed is not measured
trap 'rm -rf "$work"' EXIT

seconds() {  # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
calc() { awk "BEGIN { print $1 }"; }
fps() { calc "$frames / $1"; }

echo "input: $frames frames of $size, the test pattern as FFV1/BGRA in MKV; $cores cores"
"$tinctor" render -q --size "$size" --length "$frames" -o "$work/in.mkv"

# The same arithmetic in both: invert blue, shift green by the column, scale red by the row.
# (y counts from the bottom in Tinctor and from the top in geq; the cost is the same.)
tinctor_formulas=(-b '255 - b' -g '(g + x) % 256' -r 'r * y / 256' -a a)
geq='b=255-b(X\,Y):g=mod(g(X\,Y)+X\,256):r=trunc(r(X\,Y)*Y/256):a=alpha(X\,Y)'
ffv1=(-c:v ffv1 -level 3 -slicecrc 1 -pix_fmt bgra -threads 0)

t_tinctor=$(seconds "$tinctor" render -q "$work/in.mkv" -o "$work/tinctor.mkv" "${tinctor_formulas[@]}")
t_geq=$(seconds ffmpeg -v error -y -i "$work/in.mkv" -vf "format=gbrap,geq=$geq" "${ffv1[@]}" \
    "$work/geq.mkv")
t_none=$(seconds ffmpeg -v error -y -i "$work/in.mkv" "${ffv1[@]}" "$work/none.mkv")
echo
echo "pipeline, decode + filter + encode (MKV/FFV1 in and out), one run each:"
printf '  tinctor (--jobs %d)   %6.2f s  %6.1f fps\n' "$cores" "$t_tinctor" "$(fps "$t_tinctor")"
printf '  ffmpeg -vf geq       %6.2f s  %6.1f fps\n' "$t_geq" "$(fps "$t_geq")"
printf '  ratio geq / tinctor  %6.2f\n' "$(calc "$t_geq / $t_tinctor")"
printf '  (ffmpeg, no filter   %6.2f s  %6.1f fps: the codecs alone)\n' "$t_none" "$(fps "$t_none")"

echo
echo "--jobs scaling (fps; speed-up against --jobs 1):"
printf '  %5s  %18s  %18s\n' jobs "pipeline mkv->mkv" "filter only"
j=1
base_p="" base_f=""
while :; do
    tp=$(seconds "$tinctor" render -q --jobs "$j" "$work/in.mkv" -o "$work/j.mkv" "${tinctor_formulas[@]}")
    tf=$(seconds "$tinctor" render -q --jobs "$j" --size "$size" --length "$frames" \
        -o "$work/j.bgra" "${tinctor_formulas[@]}")
    base_p=${base_p:-$tp}
    base_f=${base_f:-$tf}
    printf '  %5d  %9.1f (%4.1fx)  %9.1f (%4.1fx)\n' "$j" "$(fps "$tp")" \
        "$(calc "$base_p / $tp")" "$(fps "$tf")" "$(calc "$base_f / $tf")"
    [ "$j" -ge "$cores" ] && break
    j=$((j * 2))
    [ "$j" -gt "$cores" ] && j=$cores
done
