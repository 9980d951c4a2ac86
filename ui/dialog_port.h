// The window-system operations that the dialog logic needs, by control id. A platform drives the
// logic by implementing this port over its own windows; the tests use one held in memory.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "host/host.h"

// What a created slider draws as its track: the sliders of the editor, or the frame scrubber.
enum class SliderKind { Value, Scrubber };

enum class FileDialogKind { Open, Save };

// Where Build writes the custom filter: into the running module's folder under its module name,
// where the Windows host finds its plug-ins; or where the user chooses in a save dialog, on a
// system whose running module lies in a folder that is not the user's.
enum class BuildTarget { ModuleFolder, Chosen };

struct FileDialogRequest {
    const char* filters;  // double-NUL-ended pairs of name and pattern; nullptr offers none
    const char* initialFolder;
    const char* defaultExtension;
    uint32_t flags;  // the platform's file dialog flags
};

class DialogPort {
  public:
    virtual ~DialogPort() = default;

    // Texts of controls and of the dialog itself. getText stores at most capacity - 1 bytes and
    // a NUL and leaves the bytes after it alone; it returns the length stored.
    virtual void setText(int id, const char* text) = 0;
    virtual int getText(int id, char* buffer, int capacity) = 0;
    virtual void limitText(int id, int count) = 0;
    virtual void setWindowText(const char* text) = 0;

    virtual bool hasControl(int id) = 0;
    virtual void show(int id, bool visible) = 0;
    virtual void setCheck(int id, bool checked) = 0;
    virtual bool isChecked(int id) = 0;
    virtual void select(int id, int start, int end) = 0;
    virtual void focus(int id) = 0;

    // Creates a slider with the given style bits in place of the placeholder, which goes away;
    // false (and no slider) when it cannot be created.
    virtual bool replaceWithSlider(int placeholderId, int newId, uint32_t styleBits,
                                   SliderKind kind) = 0;
    virtual void destroyControl(int id) = 0;
    virtual void setSliderRange(int id, int minimum, int maximum) = 0;
    virtual void setSliderPosition(int id, int position) = 0;
    virtual int sliderPosition(int id) = 0;

    // Rectangles in pixels, in the dialog's client coordinates.
    virtual HostRect itemRect(int id) = 0;
    virtual HostRect clientRect() = 0;
    virtual void moveItem(int id, const HostRect& rect) = 0;
    virtual void repaint(int id) = 0;
    // Frames `target` grown by one pixel in black and draws `source` of the pixel map into it.
    virtual void drawPreview(HostHandle pixMap, const HostRect& source, const HostRect& target) = 0;
    // The preview of the binding's frame for `target`. Rendered on the dialog's thread and drawn
    // with drawPreview (renderPreviewHere): false when waiting input stopped the render, which
    // then stays due. Or handed to a render thread of the port, which draws the newest request
    // and drops those it overtook: true.
    virtual bool renderPreview(const DialogBinding& binding, const HostRect& target) = 0;
    // Something changed that the next tick compiles or draws. A port whose timer ticks often
    // enough does nothing; one that ticks only for the animation gives a tick soon.
    virtual void requestTick() = 0;
    // The compile error of a channel in words beside its error button: the compiler's reason
    // and the span (bytes of its formula); reason nullptr when there is none to show. A window
    // without room for words shows nothing.
    virtual void showCompileError(int channel, const char* reason, int32_t start, int32_t end) = 0;
    virtual BuildTarget buildTarget() = 0;

    virtual void startTimer(int milliseconds) = 0;
    virtual void stopTimer() = 0;
    virtual void beep() = 0;
    // A message box with the stop icon and one OK button; returns when it is closed.
    virtual void messageBox(const char* text, const char* caption) = 0;
    // Fills path (capacity bytes) with the chosen file; false when the user cancelled.
    virtual bool fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                            int capacity) = 0;
    // Runs another dialog modally on top of this one and returns its result.
    virtual int runDialog(int templateId, const DialogBinding& binding) = 0;
    virtual void endDialog(int result) = 0;
    // Hands the command to the dialog's command handler again once the message it is handling
    // now, and what that message set off, are done.
    virtual void postCommand(int id, int notification) = 0;
};

// Notification codes of an edit field, as the command handlers receive them.
constexpr int kEditChanged = 0x0300;
constexpr int kEditLostFocus = 0x0200;
// Typed or pasted text would make the field longer than its limit; sent before the field takes
// what fits of it.
constexpr int kEditFull = 0x0501;

// The OK and Cancel buttons of every dialog; Esc and the close box come as Cancel.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
