#!/usr/bin/env bash
# Runs a Windows program of the tests under Wine with a time limit, so that a stuck dialog
# ends the test instead of the run. Wine's prefix and display come from scripts/test-win32.sh.
exec timeout -k 5 "${TINCTOR_WINE_TIMEOUT:-120}" wine "$@"
