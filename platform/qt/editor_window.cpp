// The editor and the slider dialog laid out for a resizable window: the formulas on the left,
// the preview as large as the window allows on the right with the scrubber, the sliders below.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/qt/preview_view.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/text_fields.h"
#include "resources/h/resource.h"

namespace {

// Lays out two windows from shared builders: IDD_EDITOR gets formulas, preview and sliders,
// another template id gets the author, sliders and preview. Widgets that have a control id are
// registered with the port, which receives their commands; the rest are reached through pointers
// in QtWindow. The builders also append ids to w.tabOrder, so the order in which they are called
// decides the order of the Tab key. applyTabOrder turns that list into Qt's focus chain and has to
// run after the sliders have taken the place of their placeholders.
constexpr int kChannelRows[4] = {3, 2, 1, 0};  // A at the top, B at the bottom
// This table and the two below are indexed by channel, B = 0 to A = 3, not by row. kChannelRows
// turns a row into its channel: row 0 gives channel 3 and so the label "&A:".
constexpr const char* kLabels[4] = {"&B:", "&G:", "&R:", "&A:"};
constexpr int kLabelIds[4] = {IDC_LABEL_B, IDC_LABEL_G, IDC_LABEL_R, IDC_LABEL_A};
constexpr const char* kButtonLetters[4] = {"B", "G", "R", "A"};

// Leaves w.tabOrder to the callers, because here the order of creation is not the order of the Tab
// key and labels are registered too.
template <typename W>
W* control(QtWindow& w, int id, W* widget) {
    widget->setObjectName(QString("control%1").arg(id));
    w.port->add(id, widget);
    return widget;
}

// The handler keeps the port's plain pointer, so the port has to live as long as the button can be
// clicked. The window as context ends the connection when it is destroyed.
QPushButton* button(QtWindow& w, int id, const char* text) {
    auto* b = control(w, id, new QPushButton(text));
    QObject::connect(b, &QPushButton::clicked, w.window.get(),
                     [port = w.port.get(), id] { port->onCommand(id, 0); });
    return b;
}

// Uses clicked and not toggled: a check set by the program is not reported as a command.
QCheckBox* checkBox(QtWindow& w, int id, const char* text) {
    auto* b = control(w, id, new QCheckBox(text));
    QObject::connect(b, &QCheckBox::clicked, w.window.get(),
                     [port = w.port.get(), id] { port->onCommand(id, 0); });
    return b;
}

// A placeholder that replaceWithSlider turns into a slider in the same place of the layout.
QWidget* placeholder(QtWindow& w, int id) {
    auto* p = control(w, id, new QWidget);
    p->setFixedHeight(1);
    return p;
}

// The formula fields with their labels, error buttons and the words of their errors.
QWidget* formulaColumn(QtWindow& w) {
    auto* column = new QWidget;
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* single = checkBox(w, IDC_SINGLE, "Single &Expression");
    grid->addWidget(single, 0, 0, 1, 3);
    w.tabOrder.push_back(IDC_SINGLE);
    const QIcon mark = w.window->style()->standardIcon(QStyle::SP_MessageBoxCritical);
    for (int row = 0; row < 4; ++row) {
        const int c = kChannelRows[row];
        auto* field = control(w, IDC_FORMULA0 + c, new TextField);
        field->notify = [port = w.port.get(), id = IDC_FORMULA0 + c](int n) {
            port->onCommand(id, n);
        };
        field->setMinimumSize(220, 48);
        auto* label = control(w, kLabelIds[c], new QLabel(kLabels[c]));
        // The buddy makes the label's mnemonic work: Alt+A moves the focus to the field of channel
        // A.
        label->setBuddy(field);
        auto* error = control(w, IDC_ERROR0 + c, new QToolButton);
        error->setIcon(mark);
        error->setText(kButtonLetters[c]);
        error->setToolTip("Select the part of the formula where compiling stopped");
        error->setVisible(false);
        QObject::connect(error, &QToolButton::clicked, w.window.get(),
                         [port = w.port.get(), id = IDC_ERROR0 + c] { port->onCommand(id, 0); });
        auto* words = new QLabel;
        words->setObjectName(QString("errorText%1").arg(c));
        words->setWordWrap(true);
        words->setTextInteractionFlags(Qt::TextSelectableByMouse);
        words->setVisible(false);
        // The words have no control id, so the port is given the label itself, by channel.
        w.port->setErrorLabel(c, words);
        auto* head = new QVBoxLayout;
        head->addWidget(label);
        head->addWidget(error);
        head->addStretch();
        // Each formula takes two grid rows, the field and below it the words of its error: row 3
        // uses grid rows 7 and 8, which leaves 9 for the buttons. Only the field rows stretch, so
        // added height goes to the formulas.
        grid->addLayout(head, 1 + 2 * row, 0);
        grid->addWidget(field, 1 + 2 * row, 1);
        grid->addWidget(words, 2 + 2 * row, 1);
        grid->setRowStretch(1 + 2 * row, 1);
        // The error button comes before its field in the order of the Tab key although it is made
        // after it. While it is hidden Qt passes over it.
        w.tabOrder.push_back(IDC_ERROR0 + c);
        w.tabOrder.push_back(IDC_FORMULA0 + c);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(w, IDC_LOAD, "&Load..."));
    buttons->addWidget(button(w, IDC_SAVE, "&Save..."));
    QPushButton* build = button(w, IDC_BUILD, "Buil&d...");
    buttons->addWidget(build);
    buttons->addStretch();
    grid->addLayout(buttons, 9, 0, 1, 2);
    w.tabOrder.insert(w.tabOrder.end(), {IDC_LOAD, IDC_SAVE, IDC_BUILD});
    return column;
}

// The preview with the scrubber, the frame number, Animate Preview and the view's choices.
QWidget* previewColumn(QtWindow& w, QtEnvironment& environment) {
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    w.preview = control(w, IDC_PREVIEW, new PreviewView);
    w.preview->setPixelAspect(environment.pixelAspectNum, environment.pixelAspectDen);
    w.port->setPreview(w.preview);
    box->addWidget(w.preview, 1);
    auto* scrub = new QHBoxLayout;
    scrub->addWidget(placeholder(w, IDC_SCRUBBER), 1);
    w.frameLabel = new QLabel("0");
    w.frameLabel->setObjectName("frameNumber");
    // Room for two numbers of seven digits, so that the scrubber beside it does not change its
    // length as the frame number grows.
    w.frameLabel->setMinimumWidth(
        w.frameLabel->fontMetrics().horizontalAdvance("0000000 / 0000000"));
    w.frameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scrub->addWidget(w.frameLabel);
    box->addLayout(scrub);
    auto* options = new QHBoxLayout;
    options->addWidget(checkBox(w, IDC_ANIMATE, "Animate &Preview"));
    options->addStretch();
    // This box and the split box change only how the frame is drawn, so they have no control id
    // and go straight to the view, past the port. applyTabOrder therefore has to place them by
    // pointer.
    w.actualSize = new QCheckBox("&1:1");
    w.actualSize->setToolTip("One screen pixel a pixel; drag the preview to pan");
    QObject::connect(w.actualSize, &QCheckBox::toggled, w.preview, &PreviewView::setActualSize);
    w.split = new QCheckBox("Before/af&ter");
    w.split->setToolTip("The source left of the line, the filtered frame right of it");
    QObject::connect(w.split, &QCheckBox::toggled, w.preview, &PreviewView::setSplit);
    options->addWidget(w.actualSize);
    options->addWidget(w.split);
    box->addLayout(options);
    w.tabOrder.insert(w.tabOrder.end(), {IDC_PREVIEW, IDC_SCRUBBER, IDC_ANIMATE});
    return column;
}

// Sliders in rows; each map's label beside its two sliders, as it stands between them in the
// Windows dialog.
QWidget* sliderGrid(QtWindow& w) {
    auto* sliders = new QWidget;
    auto* grid = new QGridLayout(sliders);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    for (int s = 0; s < 8; ++s) {
        // The label of a map stands on the row of its first slider and spans two: s = 4 gives map
        // 2 on rows 4 and 5.
        if (s % 2 == 0) {
            auto* map =
                control(w, IDC_MAP_LABEL0 + s / 2, new QLabel(QString("Map %1").arg(s / 2)));
            // Without this QLabel would guess the format, and a name that looks like markup would
            // be shown formatted and not as written.
            map->setTextFormat(Qt::PlainText);
            grid->addWidget(map, s, 0, 2, 1);
        }
        auto* name = control(w, IDC_SLIDER_NAME0 + s, new QLabel(QString("Slider %1:").arg(s)));
        name->setTextFormat(Qt::PlainText);
        auto* value = control(w, IDC_SLIDER_VALUE0 + s, new QSpinBox);
        // Without a range of its own a QSpinBox stops at 99.
        value->setRange(0, 255);
        value->setToolTip("Type a value, or use the arrow keys");
        // The slider is looked up at each change and not captured, because only its placeholder
        // exists when this connection is made; until a QSlider is found the value goes nowhere.
        // valueChanged also fires when the program sets the box. Setting a slider to the value it
        // already has emits nothing, so an echo of the slider's own move ends here.
        QObject::connect(value, &QSpinBox::valueChanged, w.window.get(),
                         [port = w.port.get(), s](int v) {
                             if (auto* slider = dynamic_cast<QSlider*>(port->widget(401 + s))) {
                                 slider->setValue(v);
                             }
                         });
        grid->addWidget(name, s, 1);
        grid->addWidget(placeholder(w, IDC_SLIDER_PLACEHOLDER0 + s), s, 2);
        grid->addWidget(value, s, 3);
        // The id of the slider to come, not that of the placeholder it replaces.
        w.tabOrder.push_back(IDC_SLIDER0 + s);
        w.tabOrder.push_back(IDC_SLIDER_VALUE0 + s);
    }
    grid->setColumnStretch(2, 1);
    return sliders;
}

// Progress of the render that OK starts when an output was given, with its own Cancel.
QWidget* renderRow(QtWindow& w) {
    w.renderRow = new QWidget;
    auto* row = new QHBoxLayout(w.renderRow);
    row->setContentsMargins(0, 0, 0, 0);
    w.renderLabel = new QLabel;
    w.progress = new QProgressBar;
    w.progress->setObjectName("renderProgress");
    w.stopRender = new QPushButton("Cancel rendering");
    w.stopRender->setObjectName("stopRender");
    row->addWidget(w.renderLabel);
    row->addWidget(w.progress, 1);
    row->addWidget(w.stopRender);
    w.renderRow->setVisible(false);
    return w.renderRow;
}

QHBoxLayout* okCancel(QtWindow& w) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = button(w, kIdOk, "O&K");
    ok->setDefault(true);
    // Alt+K as in the Windows dialog, and Alt+O, which people try first.
    auto* altO = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_O), w.window.get());
    // click() does nothing on a disabled button, so Alt+O obeys the same enabled state as OK
    // itself.
    QObject::connect(altO, &QShortcut::activated, ok, &QPushButton::click);
    row->addWidget(ok);
    // Cancel closes as Esc and the close box do, which may ask first.
    auto* cancel = control(w, kIdCancel, new QPushButton("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, w.window.get(), &QDialog::reject);
    row->addWidget(cancel);
    w.tabOrder.insert(w.tabOrder.end(), {kIdOk, kIdCancel});
    return row;
}

}  // namespace

// The port is made before any builder runs, since they all but renderRow register widgets with it.
// Widgets and layouts are created without a parent and are adopted by the window when their layout
// joins one that is installed in it, so none is deleted by hand.
std::unique_ptr<QtWindow> makeEditorWindow(int templateId, QtEnvironment& environment,
                                           QWidget* owner) {
    auto w = std::make_unique<QtWindow>();
    w->window = std::make_unique<ControlWindow>(owner);
    w->window->setSizeGripEnabled(true);
    w->port = std::make_unique<QtDialogPort>(w->window.get(), environment);
    auto* outer = new QVBoxLayout(w->window.get());
    // The content and the render row are siblings, so disabling the content as a whole leaves the
    // row's Cancel usable.
    w->content = new QWidget;
    outer->addWidget(w->content, 1);
    outer->addWidget(renderRow(*w));
    auto* main = new QHBoxLayout(w->content);
    main->setContentsMargins(0, 0, 0, 0);
    if (templateId == IDD_EDITOR) {
        // Stretch 2 here against 3 for the right side: spare width is shared two parts to three,
        // and the divider takes none.
        main->addWidget(formulaColumn(*w), 2);
        auto* divider = control(*w, IDC_DIVIDER, new QFrame);
        divider->setFrameShape(QFrame::VLine);
        main->addWidget(divider);
        auto* right = new QVBoxLayout;
        right->addWidget(previewColumn(*w, environment), 3);
        right->addWidget(sliderGrid(*w));
        right->addLayout(okCancel(*w));
        main->addLayout(right, 3);
        // The slider grid is the same in both dialogs. The names are hidden and not left out, so
        // their ids still find a widget in the port.
        for (int s = 0; s < 8; ++s) w->port->widget(IDC_SLIDER_NAME0 + s)->setVisible(false);
        // The text is both the switch and the reason: empty leaves Build enabled, otherwise it is
        // shown as tool tip and below the buttons.
        if (!environment.buildUnavailable.isEmpty()) {
            QWidget* build = w->port->widget(IDC_BUILD);
            build->setEnabled(false);
            build->setToolTip(environment.buildUnavailable);
            auto* why = new QLabel(environment.buildUnavailable);
            why->setObjectName("buildUnavailable");
            why->setWordWrap(true);
            // The cast relies on formulaColumn: the button sits in a nested row layout, which is
            // no widget, so its parent is the column and the column's layout is the grid. Putting
            // the button into a container widget would break this. Row 10 is the first one free
            // below the buttons.
            static_cast<QGridLayout*>(build->parentWidget()->layout())->addWidget(why, 10, 0, 1, 2);
        }
        w->window->resize(1000, 680);
    } else {
        auto* left = new QVBoxLayout;
        auto* author = control(*w, IDC_AUTHOR, new QLabel);
        author->setTextFormat(Qt::PlainText);
        author->setWordWrap(true);
        left->addWidget(author);
        left->addWidget(sliderGrid(*w));
        left->addStretch();
        main->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(previewColumn(*w, environment), 1);
        right->addLayout(okCancel(*w));
        main->addLayout(right, 1);
        // The slider names show in this dialog; the map labels only where a map is offered.
        for (int i = 0; i < 4; ++i) w->port->widget(IDC_MAP_LABEL0 + i)->setVisible(false);
        w->window->resize(760, 420);
    }
    return w;
}

// Links the widgets in pairs, each to the one found before it, in the order of w.tabOrder.
void applyTabOrder(QtWindow& w) {
    QWidget* previous = nullptr;
    for (int id : w.tabOrder) {
        QWidget* next = w.port->widget(id);
        // An id without a widget is skipped and previous is kept, so its neighbours are linked to
        // each other. Sliders not yet created would drop out of the chain this way.
        if (next == nullptr) continue;
        // previewColumn adds this id and also sets actualSize and split, so both pointers are
        // there when it is found in the list. The chain goes on from split, which puts the
        // scrubber after it.
        if (id == IDC_PREVIEW) {
            // The view's choices follow the preview they change.
            if (previous != nullptr) QWidget::setTabOrder(previous, next);
            QWidget::setTabOrder(next, w.actualSize);
            QWidget::setTabOrder(w.actualSize, w.split);
            previous = w.split;
            continue;
        }
        if (previous != nullptr) QWidget::setTabOrder(previous, next);
        previous = next;
    }
}
