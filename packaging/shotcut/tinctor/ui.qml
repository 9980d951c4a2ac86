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

Item {
    id: tinctorRoot

    property bool blockUpdate: true
    property var channels: ['blue', 'green', 'red', 'alpha']

    // MLT reads a value that holds '=' or ';' as keyframes: such a formula goes in quotes as
    // one keyframe at frame 0, and is shown without them.
    function formulaValue(text) {
        return /[=;]/.test(text) ? '0="' + text + '"' : text;
    }

    function formulaText(value) {
        var quoted = /^0="(.*)"$/.exec(value);
        return quoted ? quoted[1] : value;
    }

    // t counts frames at the project's rate, T is the clip's length.
    function setTiming() {
        filter.set('rate', profile.fps);
        filter.set('count', filter.duration);
    }

    function setControls() {
        blockUpdate = true;
        for (var i = 0; i < 4; ++i)
            formulaRepeater.itemAt(i).text = formulaText(filter.get(channels[i]));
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

        Repeater {
            id: formulaRepeater

            model: [qsTr('Blue'), qsTr('Green'), qsTr('Red'), qsTr('Alpha')]

            TextField {
                Layout.columnSpan: 3
                Layout.fillWidth: true
                placeholderText: modelData + qsTr(' formula (empty: unchanged)')
                selectByMouse: true
                onEditingFinished: {
                    if (!blockUpdate)
                        filter.set(channels[index], formulaValue(text));
                }
            }
        }

        CheckBox {
            id: singleCheck

            Layout.columnSpan: 3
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
