// The prompts as Qt's message boxes and file dialogs.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/qt/qt_environment.h"

// Apart from the beep, each call puts a modal Qt dialog over the owner window and returns once the
// user has answered. Failures get the critical box and notices the plain one; the file and discard
// questions turn a cancelled dialog into an empty path and false.
void QtDialogPrompts::message(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox::critical(owner, caption, text);
}

void QtDialogPrompts::information(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox::information(owner, caption, text);
}

QString QtDialogPrompts::file(QWidget* owner, FileDialogKind kind, const QString& filters,
                              const QString& suggested, const QString& extension) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filters);
    // Added to a typed name that has no extension: with "txt", "red" comes back as "red.txt".
    dialog.setDefaultSuffix(extension);
    dialog.setDirectory(QDir::current());
    dialog.setWindowTitle(kind == FileDialogKind::Save ? "Save As" : "Open");
    if (kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Saving accepts a name that does not exist yet; opening below insists on an existing
        // file.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!suggested.isEmpty()) dialog.selectFile(suggested);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool QtDialogPrompts::discardEdits(QWidget* owner) {
    const auto answer =
        QMessageBox::question(owner, owner != nullptr ? owner->windowTitle() : QString(),
                              "The formulas or sliders have changes that are not saved. Close "
                              "and lose them?",
                              QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    // Cancel is the default button and also what Esc picks, so edits are lost only by choosing
    // Discard.
    return answer == QMessageBox::Discard;
}

void QtDialogPrompts::beep() {
    QApplication::beep();
}
