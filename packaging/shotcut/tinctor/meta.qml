// Lists the Tinctor frei0r filter among Shotcut's video filters; ui.qml is its panel.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Tinctor')
    keywords: qsTr('expression formula pixel channel per-pixel', 'search keywords for the Tinctor video filter') + ' tinctor'
    mlt_service: 'frei0r.tinctor'
    objectName: 'tinctor'
    qml: 'ui.qml'
}
