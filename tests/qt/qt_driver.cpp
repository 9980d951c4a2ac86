// The shared dialog cases on the Qt port, under Qt's offscreen platform: the cases act on the
// widgets (clicks, typed and pasted text, slider moves, the focus leaving) so that they reach
// the logic through the port's signals, and read what the widgets show.
#include "tests/qt/qt_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QSlider>
#include <QTest>
#include <QTextCursor>
#include <chrono>
#include <thread>

#include "platform/qt/preview_view.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/text_fields.h"

namespace {

// Byte offset in the logic's form of position `at` of a field's text.
int byteOffset(const QString& text, int at) {
    // A line break counts as two bytes and every other character as one: for "a\nb", position 2
    // gives 3. A position past the end gives the length of the whole text.
    int bytes = 0;
    for (int i = 0; i < at && i < text.size(); ++i) bytes += text[i] == '\n' ? 2 : 1;
    return bytes;
}

}  // namespace

// Text comes first and the caption after " | ", so a test can match how a message begins without
// knowing the caption.
void RecordingPrompts::message(QWidget*, const QString& text, const QString& caption) {
    driver->messages.push_back((text + " | " + caption).toStdString());
}

void RecordingPrompts::information(QWidget*, const QString& text, const QString& caption) {
    driver->messages.push_back((text + " | " + caption).toStdString());
}

QString RecordingPrompts::file(QWidget*, FileDialogKind kind, const QString&, const QString&,
                               const QString&) {
    return QString::fromStdString(driver->answerFile(kind));
}

// Every question is counted, refused or not: an Esc answered with false and a later Cancel make 2.
bool RecordingPrompts::discardEdits(QWidget*) {
    ++driver->discardQuestions;
    return driver->discardAnswer;
}

void RecordingPrompts::beep() {
    ++driver->beeps;
}

// The environment keeps a pointer to the member prompts_, which points back here, so the driver
// has to stay at one address. With ticksByHand set, typed text waits for tick(), and a test can
// look at the state before it is read.
QtDriver::QtDriver(int width, int height) : DialogDriver(width, height) {
    prompts_.driver = this;
    environment.prompts = &prompts_;
    environment.ticksByHand = true;
}

// The windows go first, while the environment, the prompts and the base's instance they work on
// still exist.
QtDriver::~QtDriver() {
    editor_.reset();
    build_.reset();
}

void QtDriver::open(int templateId) {
    environment.frameInterval = instance.editor.frameInterval;
    if (templateId == IDD_BUILD) {
        build_ = std::make_unique<QtBuildRun>(environment, instance.binding, nullptr);
        build_->open();
        window_ = &build_->window();
    } else {
        DialogBinding binding = instance.binding;
        // The flag is set on a copy, so instance.binding keeps its own value for later dialogs.
        binding.sliderOnly = templateId == IDD_SLIDERS ? 1 : 0;
        editor_ = std::make_unique<QtEditorRun>(environment, templateId, binding);
        // A dialog opened from the editor is answered by buildDialog when the test has set one.
        // Otherwise the answer is 2, the result that Esc and Cancel give.
        editor_->port().nestedDialog = [this](int, const DialogBinding& b) {
            return buildDialog ? buildDialog(b) : 2;
        };
        editor_->open();
        window_ = &editor_->window();
    }
    window_->window->show();
    window_->window->activateWindow();
    QApplication::processEvents();
}

QtDialogPort& QtDriver::port() {
    return *window_->port;
}

QWidget* QtDriver::widget(int id) {
    // A missing control fails the test here and gives null. The casts in type(), paste(), click()
    // and moveSlider() then give null too, and nothing is acted on.
    QWidget* w = port().widget(id);
    if (w == nullptr) ADD_FAILURE() << "no control " << id;
    return w;
}

void QtDriver::type(int id, const std::string& text) {
    QWidget* w = widget(id);
    if (auto* field = dynamic_cast<TextField*>(w)) {
        // Replacing the selected document through the field's own cursor leaves that cursor behind
        // the new text, as typing would.
        QTextCursor cursor(field->document());
        cursor.select(QTextCursor::Document);
        field->setTextCursor(cursor);
        field->textCursor().insertText(fieldText(text));
    } else if (auto* line = dynamic_cast<LineField*>(w)) {
        line->setFocus();
        line->selectAll();
        // Delete is pressed separately because keyClicks sends nothing for an empty string, and
        // typing "" must still empty the field.
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, QString::fromLatin1(text.c_str()));
    }
    settle();
}

void QtDriver::paste(int id, size_t keep, const std::string& text) {
    auto* field = dynamic_cast<TextField*>(widget(id));
    if (field == nullptr) return;
    QTextCursor cursor(field->document());
    // `keep` counts bytes in the logic's form, so it is converted to a field position first. What
    // lies before it stays, and the rest is replaced.
    cursor.setPosition(fieldPosition(field->toPlainText(), static_cast<int>(keep)));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(fieldText(text));
    settle();
}

void QtDriver::click(int id) {
    // click() on a disabled button does nothing, as with the mouse.
    if (auto* b = dynamic_cast<QAbstractButton*>(widget(id))) b->click();
    settle();
}

void QtDriver::moveSlider(int id, int position) {
    // setValue limits the position to the slider's range and signals only when the value changes.
    if (auto* s = dynamic_cast<QSlider*>(widget(id))) s->setValue(position);
    settle();
}

void QtDriver::leaveField(int id) {
    // Only the event is sent, and its handlers have run when sendEvent returns. The focus itself
    // does not move, so focused() answers as before.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget(id), &out);
    settle();
}

void QtDriver::tick() {
    if (port().onTick) port().onTick();
    settle();
}

// Posted commands run, and a preview asked for is rendered and shown (within a few seconds).
void QtDriver::settle() {
    // Commands run first because they may ask for a preview. The loop keeps processing events, and
    // with requests() at 4 it waits until lastShown() reaches 4. After five seconds it gives up
    // quietly, leaving a stuck render to the test's own checks.
    QApplication::processEvents();
    const PreviewRenderer* renderer = port().renderer();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (renderer != nullptr && renderer->lastShown() < renderer->requests() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QApplication::processEvents();
    }
    QApplication::processEvents();
}

std::string QtDriver::text(int id) {
    char buffer[kFormulaCapacity + 8];
    port().getText(id, buffer, sizeof buffer);
    return buffer;
}

bool QtDriver::shown(int id) {
    // isHidden() asks about the control itself, whereas isVisible() would also depend on its
    // parents. A missing control counts as not shown and is no failure.
    const QWidget* w = port().widget(id);
    return w != nullptr && !w->isHidden();
}

bool QtDriver::exists(int id) {
    return port().hasControl(id);
}

bool QtDriver::checked(int id) {
    return port().isChecked(id);
}

int QtDriver::sliderPosition(int id) {
    return port().sliderPosition(id);
}

int QtDriver::sliderMaximum(int id) {
    const auto* s = dynamic_cast<QSlider*>(port().widget(id));
    return s != nullptr ? s->maximum() : -1;
}

std::pair<int, int> QtDriver::selection(int id) {
    QWidget* w = widget(id);
    if (auto* field = dynamic_cast<TextField*>(w)) {
        const QString text = field->toPlainText();
        const QTextCursor c = field->textCursor();
        return {byteOffset(text, c.selectionStart()), byteOffset(text, c.selectionEnd())};
    }
    if (auto* line = dynamic_cast<LineField*>(w)) {
        // Positions in a single line need no conversion: three characters selected from 2 give {2,
        // 5}.
        const int start = line->selectionStart();
        return {start, start + static_cast<int>(line->selectedText().size())};
    }
    return {0, 0};
}

int QtDriver::focused() {
    // Ids are tried from 1 to 1999. The result is 0 when nothing has the focus or the focused
    // widget has no id, like the preview's own check boxes.
    const QWidget* f = window_->window->focusWidget();
    for (int id = 1; id < 2000; ++id) {
        if (f != nullptr && port().widget(id) == f) return id;
    }
    return 0;
}

std::string QtDriver::caption() {
    return window_->window->windowTitle().toStdString();
}

bool QtDriver::errorWordsShown(int channel) {
    const auto* label = window_->window->findChild<QLabel*>(QString("errorText%1").arg(channel));
    return label != nullptr && !label->isHidden() && !label->text().isEmpty();
}

std::vector<uint8_t> QtDriver::previewPixels() {
    // Settling first makes this the newest frame. Rows are joined without gaps at four bytes a
    // pixel, so pixel i starts at byte 4 * i.
    settle();
    if (window_->preview == nullptr) return {};
    const QImage& image = window_->preview->after();
    std::vector<uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.constScanLine(y);
        bytes.insert(bytes.end(), row, row + image.width() * 4);
    }
    return bytes;
}

int QtDriver::result() {
    return port().result();
}

bool QtDriver::unsavedEdits() {
    // The build dialog has no editor session, so the null test must come first and the answer
    // there is false.
    return editor_ != nullptr && hasUnsavedEdits(port(), editor_->session());
}

std::unique_ptr<DialogDriver> makeDriver() {
    return std::make_unique<QtDriver>();
}
