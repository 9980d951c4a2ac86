#!/usr/bin/env bash
# The main job on a built-in default: builds the module and the command-line host, then filters
# the built-in animated test pattern through the example filter examples/ripple.vxs, writing a
# lossless video (out/ripple.mkv, alpha kept), an MP4 where H.264 is available, and a still.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "${TINCTOR_JOBS:-$(nproc)}" --target tinctor tinctor_module

mkdir -p out
tinctor=build/native/tinctor
"$tinctor" render --settings examples/ripple.vxs --size 640x360 --length 75 -o out/ripple.mkv
"$tinctor" render --settings examples/ripple.vxs --size 640x360 --length 75 -o out/ripple.mp4 \
    || echo "(no H.264 encoder here: out/ripple.mp4 skipped)"
"$tinctor" render --settings examples/ripple.vxs --size 640x360 --length 75 --frame 30 \
    -o out/ripple.png
ls -l out/ripple.*
