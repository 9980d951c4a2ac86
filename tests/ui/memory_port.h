// A dialog port held in memory: the controls of a dialog template with their texts, states and
// rectangles, and a record of what the logic asked for (message boxes, beeps, file dialogs,
// previews, the result it ended with).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/dialog_port.h"

struct MemoryControl {
    std::string className;
    std::string text;
    int textLimit = 0;  // 0: none
    bool visible = true;
    bool noPrefix = false;     // SS_NOPREFIX: "&" shows as itself
    bool endEllipsis = false;  // SS_ENDELLIPSIS: one line, "..." where it is cut
    bool checked = false;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool slider = false;
    SliderKind sliderKind = SliderKind::Value;
    uint32_t sliderStyle = 0;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    HostRect rect{};
    int repaints = 0;
};

struct RecordedFileDialog {
    FileDialogKind kind;
    std::vector<std::string> filters;  // the pairs, in order
    std::string initialFolder;
    std::string defaultExtension;
    uint32_t flags;
};

struct RecordedPreview {
    HostRect source;
    HostRect target;
    std::vector<uint8_t> pixels;  // the map's pixels inside source, rows from the top
};

class MemoryPort final : public DialogPort {
  public:
    // The controls of template 101, 102 or 104 of resources/tinctor.rc, in pixels.
    explicit MemoryPort(int templateId);

    // Typing: the text replaces the field's, cut to its limit as the keyboard would.
    void type(int id, const std::string& text);
    MemoryControl* find(int id);
    // The text as a static control shows it: without SS_NOPREFIX, "&&" shows one "&" and any
    // other "&" only underlines the character after it.
    std::string shownText(int id) const;
    const MemoryControl& at(int id) const { return controls.at(id); }

    std::map<int, MemoryControl> controls;
    HostRect client{};
    std::string windowText;
    int focused = 0;
    int beeps = 0;
    std::vector<std::string> messages;  // text, then " | ", then caption
    bool timerRunning = false;
    int timerMilliseconds = 0;
    int result = 0;  // 0 while the dialog is open
    std::vector<int> failingPlaceholders;
    std::vector<std::string> fileAnswers;  // "" cancels
    std::vector<RecordedFileDialog> fileDialogs;
    std::vector<RecordedPreview> previews;
    std::function<int(int templateId, const DialogBinding& binding)> nestedDialog;
    int tickRequests = 0;
    std::string errorTexts[4];  // "reason @start-end", empty when none is shown
    BuildTarget buildPlace = BuildTarget::ModuleFolder;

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
    void requestTick() override { ++tickRequests; }
    void showCompileError(int channel, const char* reason, int32_t start, int32_t end) override;
    BuildTarget buildTarget() override { return buildPlace; }
    void startTimer(int milliseconds) override;
    void stopTimer() override;
    void beep() override;
    void messageBox(const char* text, const char* caption) override;
    bool fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                    int capacity) override;
    int runDialog(int templateId, const DialogBinding& binding) override;
    void endDialog(int result) override;
    void postCommand(int id, int notification) override;
    std::vector<std::pair<int, int>> posted;  // commands to hand back, in order
};
