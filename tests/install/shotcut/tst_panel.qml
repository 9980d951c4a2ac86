// Shotcut's panel of the filter, run as Shotcut runs it: loaded over a filter that holds values
// the way MLT gives them back, edited as a user edits it, and checked for what reaches the
// filter. stubs/ stands in for Shotcut's own controls.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
// Under another name than the panel gives it, which would otherwise reach the panel too.
import "../../../packaging/shotcut/tinctor/formula.js" as Keyframes

Item {
    id: top

    width: 400
    height: 700

    // What Shotcut gives a panel: its filter, the project's profile and the application.
    QtObject {
        id: filter

        property var values: ({})
        property var sets: []
        property int duration: 100

        signal inChanged()
        signal outChanged()

        function get(name) {
            return name in values ? String(values[name]) : '';
        }

        function getDouble(name) {
            return Number(get(name));
        }

        function set(name, value) {
            values[name] = value;
            sets.push(name + '=' + value);
        }
    }

    QtObject {
        id: profile

        property real fps: 30
    }

    QtObject {
        id: application

        property int dialogModality: Qt.ApplicationModal
    }

    TestCase {
        name: 'formula'

        function test_value_data() {
            return [
                {tag: 'plain', text: 'x * 8', value: 'x * 8'},
                {tag: 'empty', text: '', value: ''},
                {tag: 'comparison', text: 'x == 3 ? 255 : b', value: '0="x == 3 ? 255 : b"'},
                {tag: 'semicolon in a comment', text: 'b // a; b', value: '0="b // a; b"'}
            ];
        }

        function test_value(data) {
            compare(Keyframes.toValue(data.text), data.value);
            compare(Keyframes.toText(Keyframes.toValue(data.text)), data.text);
        }

        // The forms MLT gives a keyframe back in, and values that only look like one.
        function test_text_data() {
            return [
                {tag: 'frames', value: '0="x >= 320 ? 255 : 0"', text: 'x >= 320 ? 255 : 0'},
                {tag: 'clock', value: '00:00:00.000="x >= 320 ? 255 : 0"', text: 'x >= 320 ? 255 : 0'},
                {tag: 'timecode', value: '00:00:00:00="a != 0"', text: 'a != 0'},
                {tag: 'line breaks', value: '0="x ==\n3"', text: 'x ==\n3'},
                {tag: 'plain', value: 'ctl(0)', text: 'ctl(0)'},
                {tag: 'quotes in a comment', value: 'b // "quoted"', text: 'b // "quoted"'},
                {tag: 'number before quotes', value: '3 // ="x"', text: '3 // ="x"'}
            ];
        }

        function test_text(data) {
            compare(Keyframes.toText(data.value), data.text);
        }
    }

    TestCase {
        function find(item, matches) {
            if (matches(item))
                return item;
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], matches);
                if (found)
                    return found;
            }
            return null;
        }

        function formula(panel, channel) {
            return find(panel, function(item) {
                return item.channel === channel;
            });
        }

        function slider(panel, index) {
            return find(panel, function(item) {
                return item.label === 'ctl(' + index + ')';
            });
        }

        function load(values) {
            filter.values = values;
            filter.sets = [];
            var component = Qt.createComponent('../../../packaging/shotcut/tinctor/ui.qml');
            compare(component.status, Component.Ready, component.errorString());
            var panel = createTemporaryObject(component, top);
            verify(panel);
            return panel;
        }

        name: 'panel'

        // A project as Shotcut saves one, its filter not yet rendered.
        function test_shows_the_filter() {
            var panel = load({
                blue: '00:00:00.000="x >= 320 ? 255 : 0"',
                green: 'ctl(0)',
                single: '1',
                settings: '/home/me/ripple.vxs',
                slider0: '0.835294'
            });
            compare(formula(panel, 'blue').text, 'x >= 320 ? 255 : 0');
            compare(formula(panel, 'green').text, 'ctl(0)');
            compare(formula(panel, 'red').text, '');
            compare(slider(panel, 0).value, 213);
            compare(slider(panel, 1).value, 0);
            var single = find(panel, function(item) {
                return item instanceof CheckBox;
            });
            verify(single.checked);
            // Only the timing is set by loading: a settings file keeps its formulas and sliders.
            compare(filter.sets, ['rate=30', 'count=100']);
        }

        function test_sets_what_is_edited() {
            var panel = load({
                blue: '00:00:00.000="x >= 320 ? 255 : 0"'
            });
            filter.sets = [];
            var blue = formula(panel, 'blue');
            blue.text = 'x >= 400 ? 255 : 0';
            blue.editingFinished();
            compare(filter.values.blue, '0="x >= 400 ? 255 : 0"');
            var red = formula(panel, 'red');
            red.text = '255 - r';
            red.editingFinished();
            compare(filter.values.red, '255 - r');
            slider(panel, 3).value = 128;
            compare(filter.values.slider3, 128 / 255);
            var single = find(panel, function(item) {
                return item instanceof CheckBox;
            });
            single.toggle();
            single.clicked();
            compare(filter.values.single, 1);
            compare(filter.sets.length, 4);
        }
    }
}
