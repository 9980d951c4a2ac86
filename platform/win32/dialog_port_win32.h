// The dialog port over a Windows dialog: controls by id through the window services, sliders of
// the host's "Slider" class, GDI for the preview, the common dialogs for files. Not final: the
// tests answer the calls that reach outside the window in a port of their own over it.
#pragma once

#include <windows.h>

#include "ui/dialog_port.h"
#include "ui/editor_session.h"

// What postCommand posts to the dialog: wParam as in WM_COMMAND, lParam 0.
constexpr UINT kPostedCommand = WM_APP + 2;

class Win32DialogPort : public DialogPort {
  public:
    explicit Win32DialogPort(HWND dialog) : dialog_(dialog) {}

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
    bool renderPreview(const DialogBinding& binding, const HostRect& target) override {
        return renderPreviewHere(*this, binding, target);
    }
    void requestTick() override {}  // the 250 ms timer ticks anyway
    void showCompileError(int, const char*, int32_t, int32_t) override {}  // no room for words
    BuildTarget buildTarget() override { return BuildTarget::ModuleFolder; }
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
    HWND item(int id) const { return GetDlgItem(dialog_, id); }
    HWND dialog_;
};

// The draw procedure of the editor's sliders: a framed, filled track.
extern "C" void TINCTOR_CDECL drawSliderTrack(HWND slider, HDC dc);

// Runs a dialog template of the module with a binding of its own, owned by the last active
// popup of the host's main window. -1 when no binding can be had or the dialog cannot open.
int runModuleDialog(int templateId, DLGPROC procedure, const DialogBinding& binding);
