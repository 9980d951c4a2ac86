#!/bin/bash
# Chunk K of N of a clip through the Tinctor frei0r filter in ffmpeg, for hosts that run ffmpeg
# pipelines: the frames of the K-th of N equal frame ranges, numbered as the whole clip, video
# alone, into OUTPUT (.mkv, FFV1). Join the chunks and the clip's sound with the concat demuxer:
#
#   for k in 1 2 3 4; do ffmpeg-frei0r-chunk.sh clip.mkv $k 4 part-$k.mkv 'FORMULAS'; done
#   printf "file '%s'\n" part-1.mkv part-2.mkv part-3.mkv part-4.mkv > parts.txt
#   ffmpeg -f concat -safe 0 -i parts.txt -i clip.mkv -map 0:v -map 1 -map -1:v -c copy out.mkv
#
# FORMULAS are the filter's first five parameters (blue|green|red|alpha|settings); the script
# adds the two whole-clip numbering needs, the clip's frame rate and frame count, read with
# ffprobe. The clip must have a constant frame rate: the filter numbers a frame by its time.
# FREI0R_PATH must lead to the filter (build/native/frei0r-1, or installed where ffmpeg looks).
set -euo pipefail

if [ $# -lt 5 ]; then
    echo "usage: $0 CLIP K N OUTPUT 'blue|green|red|alpha|settings'" >&2
    exit 2
fi
clip=$1 k=$2 n=$3 output=$4 formulas=$5

probe() { ffprobe -v error -select_streams v:0 -of csv=p=0 "$@" "$clip"; }
rate=$(probe -show_entries stream=r_frame_rate)
origin=$(probe -show_entries stream=start_time)
frames=$(probe -count_packets -show_entries stream=nb_read_packets)
first=$(( (k - 1) * frames / n ))
count=$(( k * frames / n - first ))
fps=$(awk -v r="$rate" 'BEGIN { split(r, q, "/"); printf "%.12f", q[1] / (q[2] ? q[2] : 1) }')
# Half a frame before the first: ffmpeg drops what comes before it, and the first stays.
start=$(awk -v f="$first" -v r="$fps" -v o="$origin" \
    'BEGIN { printf "%.6f", (f > 0 ? o + (f - 0.5) / r : 0) }')

# -copyts keeps the clip's times, from which the filter numbers the frames once they count from
# the first frame's; setpts then starts the chunk at 0, as the concat demuxer places each chunk
# after the one before.
filter="frei0r=filter_name=tinctor:filter_params='$formulas|$fps|$frames'"
exec ffmpeg -v error -y -copyts -ss "$start" -i "$clip" -frames:v "$count" -an -sn -dn \
    -vf "setpts=PTS-${origin/N\/A/0}/TB,$filter,setpts=PTS-STARTPTS" -c:v ffv1 "$output"
