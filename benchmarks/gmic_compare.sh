#!/usr/bin/env bash
# The interpreter (and native code) against G'MIC's math parser on the same per-pixel work:
# 1920 x 1080, one pinned core, G'MIC with one thread. Each workload is given in its plain form
# (arithmetic, sqr, nine src reads) and, where the language has one, its built-in form (c2m,
# cnv, m); G'MIC runs one expression of the same work for both.
# Usage: benchmarks/gmic_compare.sh [NATIVE_BUILD_FOLDER] [FRAMES]   (needs Debian's gmic)
# Prints Mpixel/s: interpreter, native code, G'MIC, and interpreter / G'MIC.
set -euo pipefail
build=$(cd "${1:-build/native}" && pwd)
frames=${2:-10}
core=${TINCTOR_BENCH_CORE:-2}
command -v gmic > /dev/null || { echo "gmic is not installed (apt-get install gmic)" >&2; exit 1; }
export OMP_NUM_THREADS=1
pixels=$((1920 * 1080))

# Seconds per frame of the command-line host: frames+1 frames less one frame, so that start-up
# and the first frame's translation drop out, less the pipeline's own cost per frame (making the
# test pattern, writing the frame), measured with a copy in native code, which costs next to
# nothing.
pipeline_seconds() {
    local run=(taskset -c "$core" "$build/tinctor" render --size 1920x1080 -j 1 -q -o - -f bgra)
    local t0 t1 t2
    t0=$(date +%s.%N)
    "${run[@]}" --length 1 "$@" > /dev/null
    t1=$(date +%s.%N)
    "${run[@]}" --length $((frames + 1)) "$@" > /dev/null
    t2=$(date +%s.%N)
    echo "(($t2 - $t1) - ($t1 - $t0)) / $frames" | bc -l
}
overhead=$(pipeline_seconds --formula "c")
tinctor_seconds() {
    echo "$(pipeline_seconds "$@") - $overhead" | bc -l
}

# Seconds of one fill, the best of three, timed inside G'MIC.
gmic_seconds() {
    local channels=$1 expression=$2 best=""
    for _ in 1 2 3; do
        local t
        t=$(taskset -c "$core" gmic -v - 1920,1080,1,"$channels" rand 0,255 tic fill "$expression" \
            toc v + echo "T=\${}" rm 2>&1 | sed -n 's/.*T=\([0-9.e-]*\).*/\1/p')
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

mpix() { echo "$pixels / $1 / 1000000" | bc -l; }

# name | tinctor options (one word per line) | G'MIC channels | G'MIC expression
radial="(x - X / 2) * (x - X / 2) + (y - Y / 2) * (y - Y / 2)"
gradius="(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)"
nine="(src(x - 1, y - 1, p) + 2 * src(x, y - 1, p) + src(x + 1, y - 1, p) + 2 * src(x - 1, y, p) \
+ 4 * src(x, y, p) + 2 * src(x + 1, y, p) + src(x - 1, y + 1, p) + 2 * src(x, y + 1, p) \
+ src(x + 1, y + 1, p)) / 16"
gnine="(i(x-1,y-1)+2*i(x,y-1)+i(x+1,y-1)+2*i(x-1,y)+4*i+2*i(x+1,y)+i(x-1,y+1)+2*i(x,y+1)+i(x+1,y+1))/16"
swirl_plain="src(x + sin(sqr($radial) * 4) / 16, y + cos(sqr($radial) * 4) / 16, p)"
gswirl="r=sqrt($gradius)*4*pi/512;i(x+sin(r)*16,y+cos(r)*16)"
arith="(x * 7 / 3 + y * 5 / 7 - (x ^ y) / 11 + (x & 15) * (y | 3) % 13 - (x >> 2) + (y << 1) % 97 \
+ x * y / 100 - (c + 1) * 2 + (x > y) + (x == y) * 5 - x % 9 + y / 6) ^ (x + y) & 255"
garith="xor((x*7/3+y*5/7-xor(x,y)/11+(x&15)*(y|3)%13-(x>>2)+(y<<1)%97+x*y/100-(i+1)*2+(x>y)\
+(x==y)*5-x%9+y/6),(x+y))&255"

run() {
    local name=$1 channels=$2 expression=$3
    shift 3
    local interpreted native gmic
    interpreted=$(TINCTOR_INTERPRET=1 tinctor_seconds "$@")
    native=$(tinctor_seconds "$@")
    gmic=$(gmic_seconds "$channels" "$expression")
    printf '%-22s %10.1f %10.1f %10.1f %8.2f\n' "$name" "$(mpix "$interpreted")" \
        "$(mpix "$native")" "$(mpix "$gmic")" "$(echo "$gmic / $interpreted" | bc -l)"
}

printf '%-22s %10s %10s %10s %8s\n' workload interpreter native gmic interp/gmic
run copy 4 "i" --formula "c"
run invert 4 "c<3?255-i:i" --formula "255 - c" -a "a"
run gradient 1 "(x*255/w+y*255/h)/2" -e "(x * 255 / X + y * 255 / Y) / 2"
run radial_sqr 1 "255-sqrt($gradius)*255/1102" -e "255 - sqr($radial) * 255 / 1102"
run radial_c2m 1 "255-sqrt($gradius)*255/1102" -e "255 - c2m(x - X / 2, y - Y / 2) * 255 / (M / 2)"
run blur_nine_src 4 "c<3?$gnine:i" --formula "$nine" -a "a"
run blur_cnv 4 "c<3?$gnine:i" --formula "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16)" -a "a"
run noise_rnd 4 "c<3?i+u(-24,24):i" --formula "c + rnd(-24, 24)" -a "a"
run swirl_sqr 4 "c<3?($gswirl):i" --formula "$swirl_plain" -a "a"
run swirl_m 4 "c<3?($gswirl):i" --formula "src(x + sin(m * 4) / 16, y + cos(m * 4) / 16, p)" -a "a"
run arithmetic_36_ops 1 "$garith" -e "$arith"
