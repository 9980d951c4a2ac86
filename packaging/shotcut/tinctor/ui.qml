// The panel of the Tinctor filter: four formulas, the single-expression switch, a settings
// file, and the eight sliders. Only what the user sets reaches the filter, so a settings file
// keeps its own sliders and formulas until one is changed here; the frame rate and count come
// from the project and the clip.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import org.shotcut.qml 1.0 as Shotcut
import "formula.js" as Formula

Item {
    id: tinctorRoot

    property bool blockUpdate: true

    // Shotcut (22.12) does not resolve this file's import of formula.js inside the inline
    // component below, so each formula field calls this function from the file's own scope.
    function setFormula(field) {
        if (!blockUpdate)
            filter.set(field.channel, Formula.toValue(field.text));
    }

    // t counts frames at the project's rate, T is the clip's length.
    function setTiming() {
        filter.set('rate', profile.fps);
        filter.set('count', filter.duration);
    }

    function setControls() {
        blockUpdate = true;
        for (const field of [blueField, greenField, redField, alphaField])
            field.text = Formula.toText(filter.get(field.channel));
        singleCheck.checked = filter.get('single') === '1';
        settingsField.text = filter.get('settings');
        for (var j = 0; j < 8; ++j)
            sliderRepeater.itemAt(j).value = Math.round(filter.getDouble('slider' + j) * 255);
        blockUpdate = false;
    }

    width: 350
    height: 520
    Component.onCompleted: {
        setTiming();
        setControls();
    }

    component FormulaField: TextField {
        property string channel

        Layout.columnSpan: 2
        Layout.fillWidth: true
        placeholderText: qsTr("empty: the settings file's, or unchanged")
        selectByMouse: true
    }

    Shotcut.File {
        id: settingsFile
    }

    FileDialog {
        id: settingsDialog

        title: qsTr('Open Tinctor Settings')
        modality: application.dialogModality
        selectMultiple: false
        selectFolder: false
        selectExisting: true
        nameFilters: [qsTr('Settings and custom filters') + ' (*.vxs *.mtx)', qsTr('All Files') + ' (*)']
        onAccepted: {
            settingsFile.url = settingsDialog.fileUrl;
            settingsField.text = settingsFile.filePath;
            filter.set('settings', settingsFile.filePath);
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 3

        // A label beside each formula: a field that holds one no longer shows its placeholder.
        Label {
            text: qsTr('Blue')
            Layout.alignment: Qt.AlignRight
        }

        FormulaField {
            id: blueField

            channel: 'blue'
            onEditingFinished: setFormula(blueField)
        }

        Label {
            text: qsTr('Green')
            Layout.alignment: Qt.AlignRight
        }

        FormulaField {
            id: greenField

            channel: 'green'
            onEditingFinished: setFormula(greenField)
        }

        Label {
            text: qsTr('Red')
            Layout.alignment: Qt.AlignRight
        }

        FormulaField {
            id: redField

            channel: 'red'
            onEditingFinished: setFormula(redField)
        }

        Label {
            text: qsTr('Alpha')
            Layout.alignment: Qt.AlignRight
        }

        FormulaField {
            id: alphaField

            channel: 'alpha'
            onEditingFinished: setFormula(alphaField)
        }

        Item {
            width: 1
        }

        CheckBox {
            id: singleCheck

            Layout.columnSpan: 2
            text: qsTr('Single expression: the alpha formula computes all four channels')
            onClicked: filter.set('single', checked ? 1 : 0)
        }

        Label {
            text: qsTr('Settings')
            Layout.alignment: Qt.AlignRight
        }

        TextField {
            id: settingsField

            Layout.fillWidth: true
            placeholderText: qsTr('a .vxs or .mtx file')
            selectByMouse: true
            onEditingFinished: {
                if (!blockUpdate)
                    filter.set('settings', text);
            }
        }

        Shotcut.Button {
            text: qsTr('Open...')
            onClicked: settingsDialog.open()
        }

        Repeater {
            id: sliderRepeater

            model: 8

            Shotcut.SliderSpinner {
                Layout.columnSpan: 3
                Layout.fillWidth: true
                label: 'ctl(' + index + ')'
                minimumValue: 0
                maximumValue: 255
                stepSize: 1
                decimals: 0
                onValueChanged: {
                    if (!blockUpdate)
                        filter.set('slider' + index, value / 255);
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.columnSpan: 3
        }

    }

    Connections {
        function onInChanged() {
            setTiming();
        }

        function onOutChanged() {
            setTiming();
        }

        target: filter
    }

}
