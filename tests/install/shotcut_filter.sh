#!/usr/bin/env bash
# Shotcut's filter folder: meta.qml names the service, ui.qml is its panel, formula.js the
# quoting of formulas it shares with its test (shotcut/tst_panel.qml). They are parsed with
# qmllint where Qt's tools are installed, and every property the panel sets is a parameter of
# the plugin, as MLT lists them.
# Usage: shotcut_filter.sh FOLDER
set -euo pipefail
folder=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
for file in meta.qml ui.qml formula.js; do
    [ -f "$folder/$file" ] || fail "$folder lacks $file"
done
grep -q "mlt_service: 'frei0r.tinctor'" "$folder/meta.qml" || fail "meta.qml names another service"
grep -q "qml: 'ui.qml'" "$folder/meta.qml" || fail "meta.qml names another panel"
qmllint=""
for candidate in /usr/lib/qt5/bin/qmllint /usr/lib/qt6/bin/qmllint; do
    [ -x "$candidate" ] && qmllint=$candidate && break
done
if [ -n "$qmllint" ]; then
    "$qmllint" "$folder/meta.qml" "$folder/ui.qml" "$folder/formula.js" || fail "qmllint finds faults"
else
    echo "note: no qmllint (qtdeclarative5-dev-tools): the QML is not parsed"
fi
names=$(melt -query filter=frei0r.tinctor 2>/dev/null | sed -n 's/^    title: //p' || true)
[ -n "$names" ] || fail "melt does not describe frei0r.tinctor"
for property in $(grep -o "filter\.set('[a-z0-9]*'," "$folder/ui.qml" | sed "s/.*'\(.*\)',/\1/" | sort -u) \
    $(grep -o "'slider' +" "$folder/ui.qml" | sed 's/.*/slider0/') blue green red alpha; do
    grep -qx "$property" <<<"$names" || fail "ui.qml sets '$property', which the plugin lacks"
done
echo "Shotcut filter: meta.qml and ui.qml${qmllint:+ parsed by qmllint}, properties the plugin's"
