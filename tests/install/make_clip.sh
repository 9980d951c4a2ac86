# Sourced by the tests: make_clip FILE writes three frames of 32 x 16 BGRA (lossless, so every
# host reads the same bytes); reference TINCTOR FILE OUT writes what tinctor makes of them with
# the blue formula x * 8, which the hosts' runs are compared with.
make_clip() {
    ffmpeg -v error -y -f lavfi -i testsrc2=size=32x16:rate=25 -frames:v 3 -pix_fmt bgra \
        -c:v ffv1 "$1"
}
reference() {
    "$1" render "$2" -o "$3" -b 'x * 8' -q
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
