#!/usr/bin/env bash
# Shotcut's panel of the filter run by Qt's QML test runner, off screen, with stubs for
# Shotcut's own controls (shotcut/tst_panel.qml). Skipped (77) without the runner or Qt's QML
# test module (qtdeclarative5-dev-tools, qml-module-qttest).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=/usr/lib/qt5/bin/qmltestrunner
[ -x "$runner" ] || { echo "skipped: no $runner"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Qt's caches and settings go to the scratch folder, not the user's.
export XDG_CACHE_HOME=$work XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen
status=0
timeout -k 5 60 "$runner" -import "$here/shotcut/stubs" -input "$here/shotcut/tst_panel.qml" \
    >"$work/out" 2>&1 || status=$?
if grep -q 'module "QtTest" is not installed' "$work/out"; then
    echo "skipped: no QtTest module (qml-module-qttest)"
    exit 77
fi
grep -v '^QWARN .*QML Settings' "$work/out" || true
exit $status
