// The edit fields: conversions between the logic's bytes and Qt's text, and the limit on typing
// with the notifications a Windows edit control gives.
#include "platform/qt/text_fields.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "ui/dialog_port.h"

namespace {

// Bytes a text takes in the logic's form: a line break is two.
int byteLength(const QString& text) {
    return static_cast<int>(text.size() + text.count('\n'));
}

// Refuses an edit that makes the text longer than the limit and longer than it was, as a
// Windows edit control stops typing at its limit but keeps a longer text that was set.
// The field's text is already the edited one when it asks, so the length it had before comes
// from the field's last change.
class LimitValidator final : public QValidator {
  public:
    LimitValidator(QLineEdit* field, const int* limit, const qsizetype* before)
        : QValidator(field), limit_(limit), before_(before) {}
    State validate(QString& input, int&) const override {
        const bool longer = input.size() > *before_;
        return *limit_ > 0 && longer && input.size() > *limit_ ? Invalid : Acceptable;
    }

  private:
    const int* limit_;
    const qsizetype* before_;
};

}  // namespace

QString fieldText(const std::string& bytes) {
    QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.replace("\r\n", "\n");
    return text;
}

std::string fieldBytes(const QString& text) {
    QString windows = text;
    windows.replace(QChar(0x2029), '\n');
    windows.replace("\n", "\r\n");
    const QByteArray latin = windows.toLatin1();
    return std::string(latin.constData(), static_cast<size_t>(latin.size()));
}

int fieldPosition(const QString& text, int offset) {
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (bytes >= offset) return i;
        bytes += text[i] == '\n' ? 2 : 1;
    }
    return static_cast<int>(text.size());
}

TextField::TextField(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);  // Tab moves on to the next control, as in the Windows dialog
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                onContentsChange(position, removed, added);
            });
}

void TextField::setBytes(const std::string& text) {
    setting_ = true;
    setPlainText(fieldText(text));
    last_ = toPlainText();
    setting_ = false;
}

std::string TextField::bytes() const {
    return fieldBytes(toPlainText());
}

void TextField::selectBytes(int start, int end) {
    const QString text = toPlainText();
    QTextCursor cursor(document());
    cursor.setPosition(fieldPosition(text, std::max(start, 0)));
    cursor.setPosition(fieldPosition(text, std::max(end, start)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Text beyond the limit: the field tells while it still holds the text from before, then takes
// what fits of the insertion and tells of that change, as the Windows field does.
void TextField::onContentsChange(int position, int removed, int added) {
    if (setting_) return;
    const QString now = toPlainText();
    if (limit_ <= 0 || byteLength(now) <= limit_) {
        last_ = now;
        if (notify) notify(kEditChanged);
        return;
    }
    const QString before = last_;
    const QString inserted = now.mid(position, added);
    const QString head = before.left(position);
    const QString tail = before.mid(position + removed);
    int room = limit_ - byteLength(head) - byteLength(tail);
    int take = 0;
    for (int used = 0; take < inserted.size(); ++take) {
        used += inserted[take] == '\n' ? 2 : 1;
        if (used > room) break;
    }
    const QString fitted = room > 0 ? head + inserted.left(take) + tail : before;
    const int cursorAt = static_cast<int>(std::min<qsizetype>(head.size() + take, fitted.size()));
    last_ = fitted;
    // The document is not changed inside its own change signal.
    QTimer::singleShot(0, this, [this, before, fitted, cursorAt] {
        setting_ = true;
        setPlainText(before);
        setting_ = false;
        if (notify) notify(kEditFull);
        setting_ = true;
        setPlainText(fitted);
        QTextCursor cursor(document());
        cursor.setPosition(cursorAt);
        setTextCursor(cursor);
        setting_ = false;
        if (notify) notify(kEditChanged);
    });
}

LineField::LineField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new LimitValidator(this, &limit_, &length_));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { length_ = text.size(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
        if (notify) notify(kEditChanged);
    });
}

void LineField::setBytes(const std::string& text) {
    setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

std::string LineField::bytes() const {
    const QByteArray latin = text().toLatin1();
    return std::string(latin.constData(), static_cast<size_t>(latin.size()));
}

void LineField::selectBytes(int start, int end) {
    const int length = static_cast<int>(text().size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    setSelection(start, end - start);
}

// Told once the focus has moved on: a message shown while it is still moving would leave the
// window without a focused control.
void LineField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (notify) notify(kEditLostFocus);
    });
}
