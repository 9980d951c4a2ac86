// A dialog under test on whichever port runs it: what a user does to it, what it shows, and what
// its logic asked of the window system. The shared cases (dialog_cases.cpp) are written against
// this, so that the same list runs on the port held in memory, the Qt port and the Win32 port.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/dialog_fixture.h"

// What a port's window may have no form of. A case about it is skipped on that port.
enum class PortFeature {
    ErrorWords,         // the compile error in words beside its button
    ClipRateAnimation,  // Animate Preview through every frame at the clip's rate
};

class DialogDriver {
  public:
    explicit DialogDriver(int width = 80, int height = 60) : instance(width, height) {}
    virtual ~DialogDriver() = default;

    DialogInstance instance;  // the filter instance whose block the dialog edits
    ParamBlock& params() { return instance.params(); }
    FilterState& state() { return instance.state(); }

    // The editor (101), the slider dialog (102, with sliderOnly) or the build dialog (104),
    // initialised and, for the first two, painted once.
    virtual void open(int templateId) = 0;
    // The Animate Preview of a clip's rate: one frame each tick. Before open.
    void playEveryFrame(int32_t milliseconds) { instance.editor.frameInterval = milliseconds; }

    // A user's acts. type() replaces a field's text as typing does (a field with a limit takes
    // what fits), paste() puts text after the first `keep` characters in place of the rest.
    virtual void type(int id, const std::string& text) = 0;
    virtual void paste(int id, size_t keep, const std::string& text) = 0;
    virtual void click(int id) = 0;  // a button, or a check box, which toggles
    virtual void moveSlider(int id, int position) = 0;
    virtual void leaveField(int id) = 0;
    virtual void tick() = 0;
    // What the window does on its own once the logic is done: posted commands, a due preview.
    virtual void settle() = 0;

    // What the dialog shows.
    virtual std::string text(int id) = 0;
    virtual bool shown(int id) = 0;
    virtual bool exists(int id) = 0;
    virtual bool checked(int id) = 0;
    virtual int sliderPosition(int id) = 0;
    virtual int sliderMaximum(int id) = 0;
    virtual std::pair<int, int> selection(int id) = 0;
    virtual int focused() = 0;
    virtual std::string caption() = 0;
    // Whether a compile error is shown in words for the channel.
    virtual bool errorWordsShown(int channel) = 0;
    // The filtered preview's bytes (BGRA, rows from the top) once it is drawn.
    virtual std::vector<uint8_t> previewPixels() = 0;

    // What the logic asked for.
    virtual int result() = 0;           // 0 while the dialog is open
    std::vector<std::string> messages;  // text, then " | ", then caption
    int beeps = 0;
    std::vector<std::string> fileAnswers;  // the file dialogs' answers in turn; "" cancels
    std::vector<FileDialogKind> fileDialogs;
    // Answers the build dialog that the editor's Build opens.
    std::function<int(const DialogBinding& binding)> buildDialog;
    virtual bool unsavedEdits() = 0;

    // Why this port's window has no form of the feature; nullptr when it has one.
    virtual const char* lacks(PortFeature) { return nullptr; }

    // Answers a file dialog from fileAnswers, and records it.
    std::string answerFile(FileDialogKind kind) {
        fileDialogs.push_back(kind);
        if (fileAnswers.empty()) return {};
        std::string answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        return answer;
    }
};

// The port the test program runs the cases on.
std::unique_ptr<DialogDriver> makeDriver();

// The folder of the running module for one case, where Build writes and the module-name checks
// look: emptied for the case by enterModuleFolder and after it by leaveModuleFolder. Each test
// program defines the two for its platform: a Linux module's path can be pointed at a folder of
// the case's own, while a Windows module lies where its file lies, in a folder of the program's.
std::string enterModuleFolder(const std::string& caseName);
void leaveModuleFolder(const std::string& folder);

struct DialogCase {
    const char* name;
    void (*run)(DialogDriver& d);
};
extern const std::vector<DialogCase> kDialogCases;
