// The three windows of the Qt port, laid out with Qt's layouts: the editor (101), the slider
// dialog of a custom filter (102) and the build dialog (104), each with its controls registered
// in its port under the ids of the Windows templates, and their signals turned into the
// commands of the dialog logic.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "platform/qt/qt_dialog_port.h"
#include "platform/qt/qt_environment.h"

class PreviewView;

// A window whose Esc, close box and Cancel all come to `onClose`.
class ControlWindow final : public QDialog {
  public:
    using QDialog::QDialog;
    std::function<void()> onClose;
    void reject() override {
        if (onClose) onClose();
    }
};

struct QtWindow {
    std::unique_ptr<ControlWindow> window;
    std::unique_ptr<QtDialogPort> port;
    std::vector<int> tabOrder;  // the controls in reading order, by id
    // What the Linux editor has beyond the Windows template.
    PreviewView* preview = nullptr;
    QLabel* frameLabel = nullptr;
    QCheckBox* actualSize = nullptr;
    QCheckBox* split = nullptr;
    QWidget* renderRow = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* stopRender = nullptr;
    QLabel* renderLabel = nullptr;
    QWidget* content = nullptr;  // everything but the render row
};

// Editor (101) or slider dialog (102).
std::unique_ptr<QtWindow> makeEditorWindow(int templateId, QtEnvironment& environment,
                                           QWidget* owner = nullptr);
std::unique_ptr<QtWindow> makeBuildWindow(QtEnvironment& environment, QWidget* owner);
// Once the logic has made its sliders: Tab goes through the controls in reading order.
void applyTabOrder(QtWindow& window);
