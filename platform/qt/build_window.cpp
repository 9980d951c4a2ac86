// The build dialog laid out in a grid: names and title at the top, then the maps and sliders
// that the custom filter may offer, each with its name.
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/qt/qt_windows.h"
#include "platform/qt/text_fields.h"
#include "resources/h/resource.h"

namespace {

// Makes the widgets and registers them with the window's port under their control ids, so that
// clicks and field notifications arrive at one place, port->onCommand. control also appends the id
// to w.tabOrder, so the order in which controls are made here is the order applyTabOrder gives the
// Tab key. The window and the port must exist before the first helper runs, as the helpers read
// both.
template <typename W>
W* control(QtWindow& w, int id, W* widget) {
    widget->setObjectName(QString("control%1").arg(id));
    w.port->add(id, widget);
    w.tabOrder.push_back(id);
    return widget;
}

LineField* lineField(QtWindow& w, int id) {
    auto* field = control(w, id, new LineField);
    field->notify = [port = w.port.get(), id](int n) { port->onCommand(id, n); };
    return field;
}

// Connected to clicked, which setChecked does not emit, so a check set by the program does not
// come back as a command.
QCheckBox* checkBox(QtWindow& w, int id, const QString& text) {
    auto* box = control(w, id, new QCheckBox(text));
    QObject::connect(box, &QCheckBox::clicked, w.window.get(),
                     [port = w.port.get(), id] { port->onCommand(id, 0); });
    return box;
}

}  // namespace

std::unique_ptr<QtWindow> makeBuildWindow(QtEnvironment& environment, QWidget* owner) {
    auto w = std::make_unique<QtWindow>();
    w->window = std::make_unique<ControlWindow>(owner);
    w->window->setSizeGripEnabled(true);
    w->window->setWindowTitle("Build Custom Filter");
    w->port = std::make_unique<QtDialogPort>(w->window.get(), environment);
    auto* outer = new QVBoxLayout(w->window.get());

    auto* names = new QFormLayout;
    auto* module = lineField(*w, IDC_BUILD_MODULE);
    module->setPlaceholderText("at most 8 characters");
    names->addRow("&Module name:", module);
    names->addRow("&Title:", lineField(*w, IDC_BUILD_TITLE));
    auto* author = control(*w, IDC_BUILD_AUTHOR, new TextField);
    author->notify = [port = w->port.get()](int n) { port->onCommand(IDC_BUILD_AUTHOR, n); };
    // Three lines of text and 12 pixels more: a line spacing of 16 gives a height of 60.
    author->setFixedHeight(author->fontMetrics().lineSpacing() * 3 + 12);
    names->addRow("A&uthor:", author);
    outer->addLayout(names);

    auto* offered = new QGroupBox("Controls the custom filter offers");
    auto* grid = new QGridLayout(offered);
    for (int j = 0; j < 8; ++j) {
        grid->addWidget(checkBox(*w, IDC_BUILD_SLIDER_CHECK0 + j, QString("Slider &%1:").arg(j)), j,
                        0);
        grid->addWidget(lineField(*w, IDC_BUILD_SLIDER_NAME0 + j), j, 1);
        // A map is added after the second slider of its pair and spans the rows of both: j = 5
        // gives map 2 on rows 4 and 5, beside sliders 4 and 5. Tab thus visits both sliders and
        // their names before the map.
        if (j % 2 == 1) {
            const int i = j / 2;
            auto* map = checkBox(*w, IDC_BUILD_MAP_CHECK0 + i, QString("Map %1:").arg(i));
            map->setToolTip(QString("Map %1 is driven by sliders %2 and %3: the filter offers "
                                    "the map or those sliders")
                                .arg(i)
                                .arg(2 * i)
                                .arg(2 * i + 1));
            grid->addWidget(map, j - 1, 2, 2, 1);
            grid->addWidget(lineField(*w, IDC_BUILD_MAP_NAME0 + i), j - 1, 3, 2, 1);
        }
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    outer->addWidget(offered, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = control(*w, kIdOk, new QPushButton("O&K"));
    ok->setDefault(true);
    auto* cancel = control(*w, kIdCancel, new QPushButton("Cancel"));
    for (auto [button, id] : {std::pair{ok, kIdOk}, std::pair{cancel, kIdCancel}}) {
        // The id is copied into the handler, since the loop's own variables are gone by the time
        // of a click.
        QObject::connect(button, &QPushButton::clicked, w->window.get(),
                         [port = w->port.get(), id = id] { port->onCommand(id, 0); });
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
    w->window->resize(560, 460);
    return w;
}
