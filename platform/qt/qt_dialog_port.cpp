// The Qt dialog port: each operation on the widget of its id.
#include "platform/qt/qt_dialog_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QSlider>
#include <QSpinBox>
#include <cstring>
#include <string>

#include "platform/qt/preview_view.h"
#include "platform/qt/text_fields.h"

namespace {

// Carries out the dialog logic's requests on the Qt widgets registered by control id; an id with
// no widget, or a widget of another kind, leaves the request without effect. What the user does
// travels the other way, through the onCommand and onTick callbacks. Check boxes, spin boxes and
// sliders are written with their signals blocked, so that a write by the logic does not come back
// as a user's change. Preview frames come from a renderer made at the first request and reach the
// view through its callback.
constexpr const char* kChannelNames[4] = {"blue", "green", "red", "alpha"};

QString latin(const char* text) {
    return QString::fromLatin1(text);
}

// The filter list of a file dialog request ("name\0pattern\0...") as Qt's "name (pattern);;...".
QString filterText(const char* filters) {
    QString out;
    // An empty name ends the list, and so does a name with no pattern after it.
    // "Text\0*.txt;*.dat\0\0" becomes "Text (*.txt *.dat)".
    for (const char* f = filters; f != nullptr && *f != 0;) {
        const char* pattern = f + std::strlen(f) + 1;
        if (*pattern == 0) break;
        QString name = latin(f);
        // Qt reads the patterns from the parentheses, parted by spaces. A name that already has a
        // parenthesis is taken to carry its own, and the separate pattern is dropped.
        if (!name.contains('(')) name += " (" + latin(pattern).replace(';', ' ') + ")";
        out += (out.isEmpty() ? "" : ";;") + name;
        f = pattern + std::strlen(pattern) + 1;
    }
    return out;
}

// "red:LINE:COLUMN: reason", as `tinctor check` starts its message.
std::string wordedError(const ParamBlock& p, int channel, const char* reason, int32_t start) {
    const char* text = p.formula[channel];
    // The length is bounded by the capacity, so the scan stays inside the formula even when no
    // terminator is found.
    const int32_t length = static_cast<int32_t>(strnlen(text, kFormulaCapacity));
    int line = 1, column = 1;
    for (int32_t i = 0; i < start && i < length; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    return std::string(kChannelNames[channel]) + ":" + std::to_string(line) + ":" +
           std::to_string(column) + ": " + reason;
}

}  // namespace

QtDialogPort::QtDialogPort(QDialog* window, QtEnvironment& environment)
    : window_(window), environment_(environment) {
    // With the window as context, Qt drops the connection when the window is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, window_, [this] {
        if (onTick) onTick();
    });
    soon_.setSingleShot(true);
    soon_.setInterval(kChangeSettleMilliseconds);
    QObject::connect(&soon_, &QTimer::timeout, window_, [this] {
        if (onTick) onTick();
    });
}

QtDialogPort::~QtDialogPort() {
    renderer_.reset();  // its thread ends before the window goes
}

// Adding an id again replaces the pointer; the earlier widget is not deleted.
void QtDialogPort::add(int id, QWidget* w) {
    controls_[id] = w;
}

QWidget* QtDialogPort::widget(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void QtDialogPort::command(int id, int notification) {
    if (onCommand) onCommand(id, notification);
}

void QtDialogPort::setText(int id, const char* text) {
    QWidget* w = widget(id);
    if (auto* f = dynamic_cast<TextField*>(w)) {
        f->setBytes(text);
    } else if (auto* l = dynamic_cast<LineField*>(w)) {
        l->setBytes(text);
    } else if (auto* spin = dynamic_cast<QSpinBox*>(w)) {
        // The value is clamped to the spin box's range, and text that is no number gives 0.
        const QSignalBlocker quiet(spin);
        spin->setValue(std::atoi(text));
    } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        label->setText(latin(text));
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        button->setText(latin(text));
    }
}

int QtDialogPort::getText(int id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    QWidget* w = widget(id);
    std::string text;
    if (auto* f = dynamic_cast<TextField*>(w)) {
        text = f->bytes();
    } else if (auto* l = dynamic_cast<LineField*>(w)) {
        text = l->bytes();
    } else if (auto* spin = dynamic_cast<QSpinBox*>(w)) {
        text = std::to_string(spin->value());
    } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        text = label->text().toLatin1().toStdString();
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        text = button->text().toLatin1().toStdString();
    }
    // Text too long is cut to leave room for the terminator, which the returned length leaves out:
    // "12345" with capacity 4 stores "123" and returns 3. An unknown id gives an empty string.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

void QtDialogPort::limitText(int id, int count) {
    QWidget* w = widget(id);
    if (auto* f = dynamic_cast<TextField*>(w)) f->setLimit(count);
    if (auto* l = dynamic_cast<LineField*>(w)) l->setLimit(count);
}

void QtDialogPort::setWindowText(const char* text) {
    QString caption = latin(text);
    if (!environment_.inputName.isEmpty()) caption += " - " + environment_.inputName;
    window_->setWindowTitle(caption);
}

bool QtDialogPort::hasControl(int id) {
    return widget(id) != nullptr;
}

void QtDialogPort::show(int id, bool visible) {
    if (QWidget* w = widget(id)) w->setVisible(visible);
    // Ids 206 to 209 stand for channels 0 to 3, so hiding 208 also hides label 2. Showing the
    // button leaves the label alone; showCompileError() shows it once it has words.
    if (id >= 206 && id <= 209 && errorLabels_[id - 206] != nullptr && !visible) {
        errorLabels_[id - 206]->setVisible(false);
    }
}

void QtDialogPort::setCheck(int id, bool checked) {
    if (auto* b = dynamic_cast<QAbstractButton*>(widget(id))) {
        const QSignalBlocker quiet(b);
        b->setChecked(checked);
    }
}

bool QtDialogPort::isChecked(int id) {
    const auto* b = dynamic_cast<QAbstractButton*>(widget(id));
    return b != nullptr && b->isChecked();
}

void QtDialogPort::select(int id, int start, int end) {
    QWidget* w = widget(id);
    if (auto* f = dynamic_cast<TextField*>(w)) f->selectBytes(start, end);
    if (auto* l = dynamic_cast<LineField*>(w)) l->selectBytes(start, end);
}

void QtDialogPort::focus(int id) {
    if (QWidget* w = widget(id)) w->setFocus(Qt::OtherFocusReason);
}

// The slider takes the placeholder's place in its layout; its moves are the slider's command.
bool QtDialogPort::replaceWithSlider(int placeholderId, int newId, uint32_t, SliderKind kind) {
    QWidget* placeholder = widget(placeholderId);
    if (placeholder == nullptr || placeholder->parentWidget() == nullptr) return false;
    auto* slider = new QSlider(Qt::Horizontal, placeholder->parentWidget());
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setObjectName(QString("control%1").arg(newId));
    if (kind == SliderKind::Value) {
        slider->setPageStep(16);
        slider->setMinimumWidth(120);
    }
    QLayout* layout = placeholder->parentWidget()->layout();
    // The search goes into nested layouts. On success the item that held the placeholder is handed
    // back, and deleting it falls to the caller.
    QLayoutItem* replaced =
        layout != nullptr ? layout->replaceWidget(placeholder, slider, Qt::FindChildrenRecursively)
                          : nullptr;
    if (replaced == nullptr) {
        // On failure the placeholder stays registered and in place, so the dialog still works with
        // it.
        delete slider;
        return false;
    }
    delete replaced;  // the placeholder's item in the layout, which is ours now
    controls_.erase(placeholderId);
    delete placeholder;
    controls_[newId] = slider;
    QObject::connect(slider, &QSlider::valueChanged, window_, [this, newId] { command(newId, 0); });
    return true;
}

void QtDialogPort::destroyControl(int id) {
    if (QWidget* w = widget(id)) {
        // The id is free at once, while the widget lives on until the event loop deletes it; a
        // handler of its own signal can still finish.
        controls_.erase(id);
        w->hide();
        w->deleteLater();
    }
}

void QtDialogPort::setSliderRange(int id, int minimum, int maximum) {
    if (auto* s = dynamic_cast<QSlider*>(widget(id))) {
        // Narrowing the range can move the current value, which would otherwise emit valueChanged
        // and send a command.
        const QSignalBlocker quiet(s);
        s->setRange(minimum, maximum);
    }
}

void QtDialogPort::setSliderPosition(int id, int position) {
    if (auto* s = dynamic_cast<QSlider*>(widget(id))) {
        const QSignalBlocker quiet(s);
        // Qt clamps the position to the present range, so the range has to be set first.
        s->setValue(position);
    }
}

int QtDialogPort::sliderPosition(int id) {
    const auto* s = dynamic_cast<QSlider*>(widget(id));
    return s != nullptr ? s->value() : 0;
}

HostRect QtDialogPort::itemRect(int id) {
    const QWidget* w = widget(id);
    if (w == nullptr) return {};
    const QRect r = w->geometry();
    // QRect's right and bottom are the last pixel inside, HostRect's the first one outside: left
    // 10 with width 50 gives right() 59 and 60 here.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

HostRect QtDialogPort::clientRect() {
    return {0, 0, window_->width(), window_->height()};
}

// The layouts place the controls: the Windows dialog's fixed places do not apply.
void QtDialogPort::moveItem(int, const HostRect&) {}

void QtDialogPort::repaint(int id) {
    if (QWidget* w = widget(id)) w->update();
}

// A frame rendered on this thread (not the port's own way, which is the render thread).
void QtDialogPort::drawPreview(HostHandle pixMap, const HostRect& source, const HostRect&) {
    const HostPixMap* map = hostBlock<HostPixMap>(pixMap);
    if (map == nullptr || preview_ == nullptr) return;
    // The image only wraps the caller's pixels, at four bytes each: top 2, left 3 and 400 bytes a
    // row start at byte 812. The copy below gives the view pixels of its own.
    const QImage image(map->pixels + source.top * map->rowBytes + source.left * 4,
                       source.right - source.left, source.bottom - source.top, map->rowBytes,
                       QImage::Format_RGB32);
    preview_->showFrames({}, image.copy());
}

bool QtDialogPort::renderPreview(const DialogBinding& binding, const HostRect&) {
    // True means that the request was taken, not that a frame is ready. The callback looks up
    // preview_ and onPreviewShown when a frame arrives, so either may be set after the renderer is
    // made.
    if (!renderer_) {
        renderer_ = std::make_unique<PreviewRenderer>(window_, [this](const PreviewFrame& f) {
            if (preview_ != nullptr) preview_->showFrames(f.before, f.after);
            if (onPreviewShown) onPreviewShown(f);
        });
    }
    renderer_->request(binding);
    return true;
}

void QtDialogPort::requestTick() {
    // A running timer is not started again, so steady changes cannot put the tick off for ever:
    // requests at 0, 3 and 6 ms share the tick due at 8.
    if (!environment_.ticksByHand && !soon_.isActive()) soon_.start();
}

void QtDialogPort::showCompileError(int channel, const char* reason, int32_t start, int32_t) {
    // The channel indexes the array unchecked and must be 0 to 3.
    QLabel* label = errorLabels_[channel];
    if (label == nullptr) return;
    // A null reason means that the channel has no error, and takes the old words away.
    if (reason == nullptr || params_ == nullptr) {
        label->clear();
        label->setVisible(false);
        return;
    }
    std::string words =
        environment_.describeError ? environment_.describeError(*params_, channel) : "";
    if (words.empty()) words = wordedError(*params_, channel, reason, start);
    label->setText(latin(words.c_str()));
    label->setToolTip(label->text());
    label->setVisible(true);
}

void QtDialogPort::startTimer(int milliseconds) {
    if (!environment_.ticksByHand) timer_.start(milliseconds);
}

void QtDialogPort::stopTimer() {
    timer_.stop();
    // The pending settle tick is dropped too, so none follows the stop unless another is
    // requested.
    soon_.stop();
}

void QtDialogPort::beep() {
    environment_.prompts->beep();
}

void QtDialogPort::messageBox(const char* text, const char* caption) {
    environment_.prompts->message(window_, latin(text), latin(caption));
}

// Qt's dialog starts in the working folder: on Linux the running module's own folder is the
// installed data folder, not the user's.
bool QtDialogPort::fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                              int capacity) {
    // The path buffer works both ways: its text on entry is the name suggested, and it is
    // overwritten only on success.
    const QString chosen =
        environment_.prompts->file(window_, kind, filterText(request.filters), latin(path),
                                   latin(request.defaultExtension ? request.defaultExtension : ""));
    if (chosen.isEmpty()) return false;
    const QByteArray bytes = chosen.toLocal8Bit();
    // A path that does not fit with its terminator is refused, not cut: capacity 260 takes at most
    // 259 bytes.
    if (bytes.size() + 1 > capacity) return false;
    std::memcpy(path, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return true;
}

int QtDialogPort::runDialog(int templateId, const DialogBinding& binding) {
    // With no handler set, the answer is 2, which callers read as not OK.
    return nestedDialog ? nestedDialog(templateId, binding) : 2;
}

void QtDialogPort::endDialog(int value) {
    // Only OK can be held back; then neither the result nor the window changes. Other values close
    // without asking.
    if (value == kIdOk && beforeOk && !beforeOk()) return;
    result_ = value;
    window_->done(value);
}

void QtDialogPort::postCommand(int id, int notification) {
    // The zero delay runs the command from the event loop, after the present handler has returned,
    // and not at all if the window is gone by then.
    QTimer::singleShot(0, window_, [this, id, notification] { command(id, notification); });
}
