# What the stand-in host's test scripts share; sourced with the script's own arguments, whose
# last four are the Wine runner, standin.exe, the module and a work folder. It sets wine_run,
# standin, module and work, empties the work folder, and gives `fail`, which reports a failure
# and sets `failed` so that the script can go on and end with `exit $failed`.
set -euo pipefail
if [ $# -lt 4 ]; then
    echo "usage: ... WINE_RUN STANDIN MODULE WORK_FOLDER" >&2
    exit 2
fi
common_args=("$@")
wine_run=${common_args[$# - 4]}
standin=${common_args[$# - 3]}
module=${common_args[$# - 2]}
work=${common_args[$# - 1]}
unset common_args
rm -rf "$work"
mkdir -p "$work"

failed=0
fail() {
    echo "FAILED $*"
    failed=1
}
