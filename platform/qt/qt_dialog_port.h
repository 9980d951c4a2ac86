// The dialog port over a Qt window: one widget per control id, kept in a map, each operation
// applied to the widget of its id by what kind of control it is. What the logic asks of the
// window system beyond the widgets (the timer, a posted command, the preview, nested dialogs,
// messages and file dialogs) goes through the callbacks and the environment.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "platform/qt/preview_renderer.h"
#include "platform/qt/qt_environment.h"
#include "ui/dialog_port.h"

class PreviewView;

class QtDialogPort final : public DialogPort {
  public:
    QtDialogPort(QDialog* window, QtEnvironment& environment);
    ~QtDialogPort() override;

    // The window's controls, by the ids of the Windows templates.
    void add(int id, QWidget* widget);
    QWidget* widget(int id) const;
    // The label beside each error button that words the compile error.
    void setErrorLabel(int channel, QLabel* label) { errorLabels_[channel] = label; }
    void setPreview(PreviewView* view) { preview_ = view; }
    // The block the dialog edits, for the words of its compile errors.
    void setParams(const ParamBlock* params) { params_ = params; }

    // What the window's signals and timers call: the dialog's command handler and its tick.
    std::function<void(int id, int notification)> onCommand;
    std::function<void()> onTick;
    // Runs another dialog over this one (the build dialog).
    std::function<int(int templateId, const DialogBinding& binding)> nestedDialog;
    // Asked by an end with OK before the window closes; false keeps it open.
    std::function<bool()> beforeOk;
    // Called after each frame the preview shows.
    std::function<void(const PreviewFrame&)> onPreviewShown;
    PreviewRenderer* renderer() const { return renderer_.get(); }
    int result() const { return result_; }

    void setText(int id, const char* text) override;
    int getText(int id, char* buffer, int capacity) override;
    void limitText(int id, int count) override;
    void setWindowText(const char* text) override;
    bool hasControl(int id) override;
    void show(int id, bool visible) override;
    void setCheck(int id, bool checked) override;
    bool isChecked(int id) override;
    void select(int id, int start, int end) override;
    void focus(int id) override;
    bool replaceWithSlider(int placeholderId, int newId, uint32_t styleBits,
                           SliderKind kind) override;
    void destroyControl(int id) override;
    void setSliderRange(int id, int minimum, int maximum) override;
    void setSliderPosition(int id, int position) override;
    int sliderPosition(int id) override;
    HostRect itemRect(int id) override;
    HostRect clientRect() override;
    void moveItem(int id, const HostRect& rect) override;
    void repaint(int id) override;
    void drawPreview(HostHandle pixMap, const HostRect& source, const HostRect& target) override;
    bool renderPreview(const DialogBinding& binding, const HostRect& target) override;
    void requestTick() override;
    void showCompileError(int channel, const char* reason, int32_t start, int32_t end) override;
    BuildTarget buildTarget() override { return BuildTarget::Chosen; }
    void startTimer(int milliseconds) override;
    void stopTimer() override;
    void beep() override;
    void messageBox(const char* text, const char* caption) override;
    bool fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                    int capacity) override;
    int runDialog(int templateId, const DialogBinding& binding) override;
    void endDialog(int result) override;
    void postCommand(int id, int notification) override;

  private:
    void command(int id, int notification);
    QDialog* window_;
    QtEnvironment& environment_;
    std::map<int, QWidget*> controls_;
    QLabel* errorLabels_[4] = {};
    const ParamBlock* params_ = nullptr;
    PreviewView* preview_ = nullptr;
    std::unique_ptr<PreviewRenderer> renderer_;
    QTimer timer_;
    QTimer soon_;
    int result_ = 0;
};

// How long after a change (a key, a slider step) the tick that compiles and renders comes: a
// burst of changes (a held key, a paste) gives one.
constexpr int kChangeSettleMilliseconds = 8;
