// Runs of the dialogs in Qt windows: the session of the dialog logic, its window and port, and
// the wiring between them. The tests open a run and drive its widgets without running it
// modally; the program runs it modally.
#pragma once

#include <memory>

#include "platform/qt/qt_environment.h"
#include "platform/qt/qt_windows.h"
#include "ui/build_dialog.h"
#include "ui/editor_session.h"

class QtEditorRun {
  public:
    QtEditorRun(QtEnvironment& environment, int templateId, const DialogBinding& binding,
                QWidget* owner = nullptr);
    ~QtEditorRun();
    QtEditorRun(const QtEditorRun&) = delete;
    QtEditorRun& operator=(const QtEditorRun&) = delete;

    void open();  // initialisation and the first paint
    int exec();   // modal; 1 for OK, 2 otherwise

    QtWindow& window() { return *window_; }
    QtDialogPort& port() { return *window_->port; }
    EditorSession& session() { return session_; }

  private:
    void close();
    bool renderOutput();
    void showFrameNumber();
    QtEnvironment& environment_;
    std::unique_ptr<QtWindow> window_;
    EditorSession session_;
    bool rendering_ = false;
};

class QtBuildRun {
  public:
    QtBuildRun(QtEnvironment& environment, const DialogBinding& binding, QWidget* owner);
    void open();
    int exec();
    QtWindow& window() { return *window_; }
    QtDialogPort& port() { return *window_->port; }
    BuildSession& session() { return session_; }

  private:
    std::unique_ptr<QtWindow> window_;
    BuildSession session_;
};

// The environment that the setup call's dialogs run in; set by the program before setup.
void setQtEnvironment(QtEnvironment* environment);
