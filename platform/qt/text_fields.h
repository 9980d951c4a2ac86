// The edit fields of the Qt windows as the dialog logic knows them from Windows: texts of single
// bytes (Latin-1 here) whose line breaks are CR LF, a limit that stops typing but keeps a
// longer text that was set, and the notifications of a change, of text beyond the limit, and of
// the focus leaving.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <string>

// A multi-line field: the formulas and the build dialog's author.
class TextField final : public QPlainTextEdit {
  public:
    explicit TextField(QWidget* parent = nullptr);

    void setBytes(const std::string& text);  // as the logic sets it: no notification
    std::string bytes() const;
    void setLimit(int bytes) { limit_ = bytes; }
    // Selects bytes start..end of bytes(), as clamped to the text.
    void selectBytes(int start, int end);

    std::function<void(int notification)> notify;

  private:
    void onContentsChange(int position, int removed, int added);
    int limit_ = 0;
    bool setting_ = false;
    QString last_;  // the text before the change being handled
};

// A one-line field of the build dialog.
class LineField final : public QLineEdit {
  public:
    explicit LineField(QWidget* parent = nullptr);

    void setBytes(const std::string& text);
    std::string bytes() const;
    void setLimit(int characters) { limit_ = characters; }
    void selectBytes(int start, int end);

    std::function<void(int notification)> notify;

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    int limit_ = 0;
    qsizetype length_ = 0;  // of the text as it stood before the change being checked
};

// Bytes of the logic (CR LF line breaks) and the text of a Qt field (LF), both ways.
QString fieldText(const std::string& bytes);
std::string fieldBytes(const QString& text);
// The position in a field's text of byte `offset` of its bytes.
int fieldPosition(const QString& text, int offset);
