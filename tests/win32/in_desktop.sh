#!/usr/bin/env bash
# Runs a test program of the dialogs inside a Wine virtual desktop. There Wine activates windows
# itself, at once, as Windows does; on a bare X display without a window manager the activation
# after a closed message box arrives late and can move the focus after the module has set it.
# The desktop does not pass the program's exit status on, so its closing summary decides: tests
# that passed and none that failed (a program that stopped early prints no summary).
# Arguments: wine_run.sh, the program, its arguments.
set -uo pipefail
wine_run=$1
shift
out=$("$wine_run" explorer /desktop=tinctor-tests,1024x768 "$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" = 0 ] && grep -q '^\[  PASSED  \] [1-9]' <<<"$out" && ! grep -q '^\[  FAILED  \]' <<<"$out"
