// Stands in for Shotcut's slider with a spin box: the properties the panel sets, and the value
// that the slider and the spin box both show.
import QtQuick 2.12

Item {
    property real value
    property real minimumValue
    property real maximumValue
    property string label
    property int decimals
    property real stepSize
}
