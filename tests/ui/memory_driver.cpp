// The shared dialog cases on the port held in memory.
#include <gtest/gtest.h>

#include "tests/ui/dialog_driver.h"
#include "ui/build_dialog.h"
#include "ui/editor_dialog.h"

namespace {

// Lets shared dialog cases run without a window by turning each user action into a change in a
// MemoryPort followed by the command that would report it. Opening makes a new port, and the
// template id kept from then on sends commands to the build or the editor handlers. After each
// command or tick, messages and beeps move from the port to the driver. Posted commands wait in
// the port until settle() runs them.
class MemoryDriver final : public DialogDriver {
  public:
    void open(int templateId) override {
        templateId_ = templateId;
        port_ = std::make_unique<MemoryPort>(templateId);
        // The callback is looked up when the nested dialog runs, so a case may set buildDialog
        // after opening. Without one the dialog counts as cancelled, with 2.
        port_->nestedDialog = [this](int, const DialogBinding& b) {
            return buildDialog ? buildDialog(b) : 2;
        };
        if (templateId == IDD_BUILD) {
            initBuildDialog(*port_, instance.build);
            return;
        }
        instance.editor.binding.sliderOnly = templateId == IDD_SLIDERS ? 1 : 0;
        initEditorDialog(*port_, instance.editor);
        // A real window is painted once it is shown; here the paint must be sent for the first
        // preview to exist.
        onEditorPaint(*port_, instance.editor);
    }
    void command(int id, int notification) {
        // The answers go to the port and what is left comes back after the command, so an answer
        // used once is not given again.
        port_->fileAnswers = fileAnswers;
        // Only dialogs recorded after this point belong to this command; the port keeps the
        // earlier ones in its list.
        const size_t asked = port_->fileDialogs.size();
        if (templateId_ == IDD_BUILD) {
            onBuildCommand(*port_, instance.build, id, notification);
        } else {
            onEditorCommand(*port_, instance.editor, id, notification);
        }
        fileAnswers = port_->fileAnswers;
        for (size_t i = asked; i < port_->fileDialogs.size(); ++i) {
            fileDialogs.push_back(port_->fileDialogs[i].kind);
        }
        collect();
    }
    void type(int id, const std::string& t) override {
        port_->type(id, t);
        command(id, kEditChanged);
    }
    // As the Windows field does: text beyond the limit is reported first, then cut to fit.
    void paste(int id, size_t keep, const std::string& t) override {
        std::string now = port_->at(id).text.substr(0, keep) + t;
        const auto limit = static_cast<size_t>(port_->at(id).textLimit);
        if (limit > 0 && now.size() > limit) {
            command(id, kEditFull);
            // The part before the selection is kept even if it alone is over the limit.
            now.resize(std::max(limit, keep));
        }
        port_->find(id)->text = now;
        command(id, kEditChanged);
        settle();
    }
    void click(int id) override {
        // These are push buttons, which have no checked state. Any other id is taken for a check
        // box and is toggled before its command, so that the handler reads the new state.
        if (id != kIdOk && id != kIdCancel && id != IDC_LOAD && id != IDC_SAVE && id != IDC_BUILD &&
            (id < IDC_ERROR0 || id > IDC_ERROR0 + 3)) {
            port_->setCheck(id, !port_->isChecked(id));
        }
        command(id, 0);
    }
    void moveSlider(int id, int position) override {
        port_->setSliderPosition(id, position);
        command(id, 0);
    }
    void leaveField(int id) override { command(id, kEditLostFocus); }
    void tick() override {
        // This path does not go through command(), so it has to collect messages and beeps itself.
        onEditorTimer(*port_, instance.editor);
        collect();
    }
    void settle() override {
        while (!port_->posted.empty()) {
            // Copied and removed before it runs, because the command may post more and so change
            // the vector. The loop goes on until those are done too.
            const auto [id, n] = port_->posted.front();
            port_->posted.erase(port_->posted.begin());
            command(id, n);
        }
    }
    std::string text(int id) override { return port_->at(id).text; }
    bool shown(int id) override { return port_->at(id).visible; }
    bool exists(int id) override { return port_->hasControl(id); }
    bool checked(int id) override { return port_->isChecked(id); }
    int sliderPosition(int id) override { return port_->sliderPosition(id); }
    int sliderMaximum(int id) override { return port_->at(id).maximum; }
    std::pair<int, int> selection(int id) override {
        return {port_->at(id).selectionStart, port_->at(id).selectionEnd};
    }
    int focused() override { return port_->focused; }
    std::string caption() override { return port_->windowText; }
    bool errorWordsShown(int channel) override { return !port_->errorTexts[channel].empty(); }
    std::vector<uint8_t> previewPixels() override {
        return port_->previews.empty() ? std::vector<uint8_t>{} : port_->previews.back().pixels;
    }
    int result() override { return port_->result; }
    bool unsavedEdits() override { return hasUnsavedEdits(*port_, instance.editor); }

  private:
    // The port records what the logic asked; the driver keeps it as the cases read it, and
    // answers the file dialogs from its own list.
    void collect() {
        // Moved, not copied: the port's list and count are emptied so that the next call does not
        // add them a second time.
        for (const std::string& m : port_->messages) messages.push_back(m);
        port_->messages.clear();
        beeps += port_->beeps;
        port_->beeps = 0;
    }
    std::unique_ptr<MemoryPort> port_;
    // Kept from open(), because the port itself does not store which template it was built from.
    int templateId_ = 0;
};

}  // namespace

std::unique_ptr<DialogDriver> makeDriver() {
    return std::make_unique<MemoryDriver>();
}
