#!/usr/bin/env bash
# Writes docs/language.md from `tinctor help language` and renders the pictures of its examples
# into docs/images with the very commands the page shows. Usage: make-docs.sh [TINCTOR]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/native/tinctor}")
"$program" help language >docs/language.md
mkdir -p docs/images
grep -E '^tinctor render -o [a-z]+\.png ' docs/language.md | while IFS= read -r line; do
    (cd docs/images && eval "\"$program\" ${line#tinctor } -q")
done
