// Stands in for Shotcut's file helper: the path of a file URL.
import QtQuick 2.12

QtObject {
    property url url
    readonly property string filePath: decodeURIComponent(url.toString().replace(/^file:\/\//, ''))
}
