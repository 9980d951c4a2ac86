#!/usr/bin/env bash
# Runs a command with the installed files of ROOT/PREFIX showing at PREFIX, in a private mount
# namespace of its own, so that ffmpeg, melt and man find them where they look by themselves,
# with no path in the environment, and nothing outside the command sees them.
# Usage: in_prefix.sh ROOT PREFIX COMMAND...   Exit 77 (skipped) without the rights for it.
set -euo pipefail
root=$1
prefix=$2
shift 2
if ! unshare -m true 2>/dev/null; then
    echo "skipped: a private mount namespace needs root (unshare -m)"
    exit 77
fi
exec unshare -m bash -c 'set -e
    mount -t overlay overlay -o "lowerdir=$1$2:$2" "$2"
    shift 2
    exec "$@"' _ "$root" "$prefix" "$@"
