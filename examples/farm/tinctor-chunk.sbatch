#!/bin/bash
# One chunk of a Tinctor render as one task of a Slurm array job: task K of an array of N tasks
# renders chunk K/N of the clip into PARTS/part-K.nut. Submit it with the array numbered from 1,
# and join the chunks once every task has ended:
#
#   job=$(sbatch --parsable --array=1-16 tinctor-chunk.sbatch clip.mov parts --settings look.vxs)
#   sbatch --dependency=afterok:$job --wrap 'tinctor join out.mov parts/part-*.nut'
#
# The clip, the settings file (or custom filter) and PARTS must be on storage every node sees,
# and every node must run the same Tinctor version: join refuses chunks of another version or
# other parameters. Options after PARTS go to tinctor render. TINCTOR names the program (default:
# tinctor on the PATH).
#SBATCH --job-name=tinctor-chunk
#SBATCH --cpus-per-task=4
#SBATCH --output=tinctor-chunk-%A_%a.log
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: sbatch --array=1-N $0 CLIP PARTS [render options...]" >&2
    exit 2
fi
clip=$1
parts=$2
shift 2
k=${SLURM_ARRAY_TASK_ID:?run it as an array job: sbatch --array=1-N}
n=${SLURM_ARRAY_TASK_COUNT:?run it as an array job: sbatch --array=1-N}

mkdir -p "$parts"
exec "${TINCTOR:-tinctor}" render "$clip" -o "$parts/part-$k.nut" --chunk "$k/$n" \
    --jobs "${SLURM_CPUS_PER_TASK:-0}" --quiet "$@"
