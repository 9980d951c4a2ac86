// Stands in for Shotcut's button in the panel's test.
import QtQuick.Controls 2.12

Button {
}
