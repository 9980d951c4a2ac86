#!/usr/bin/env bash
# Runs a test program of the dialogs inside a Wine virtual desktop. There Wine activates windows
# itself, at once, as Windows does; on a bare X display without a window manager the activation
# after a closed message box arrives late and can move the focus after the module has set it.
# The desktop does not pass the program's exit status on, so its closing count decides.
# Arguments: wine_run.sh, the program, its arguments.
set -uo pipefail
wine_run=$1
shift
out=$("$wine_run" explorer /desktop=tinctor-tests,1024x768 "$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" = 0 ] && grep -Eq '^[0-9]+ passed, 0 failed' <<<"$out"
