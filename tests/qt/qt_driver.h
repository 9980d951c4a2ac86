// The dialog driver over the Qt port, with prompts that record instead of asking.
#pragma once

#include "platform/qt/qt_dialogs.h"
#include "tests/ui/dialog_driver.h"

// Declared ahead because the prompts point to the driver while the driver holds the prompts by
// value.
class QtDriver;

// Each prompt returns at once with an answer taken from the driver, so no modal dialog holds up a
// test.
class RecordingPrompts final : public QtPrompts {
  public:
    // Must be set before a window can ask anything, since the overrides use it unchecked. The
    // driver's constructor does so.
    QtDriver* driver = nullptr;
    void message(QWidget* owner, const QString& text, const QString& caption) override;
    void information(QWidget* owner, const QString& text, const QString& caption) override;
    QString file(QWidget* owner, FileDialogKind kind, const QString& filters,
                 const QString& suggested, const QString& extension) override;
    bool discardEdits(QWidget* owner) override;
    void beep() override;
};

class QtDriver final : public DialogDriver {
  public:
    explicit QtDriver(int width = 80, int height = 60);
    ~QtDriver() override;

    void open(int templateId) override;
    void type(int id, const std::string& text) override;
    void paste(int id, size_t keep, const std::string& text) override;
    void click(int id) override;
    void moveSlider(int id, int position) override;
    void leaveField(int id) override;
    void tick() override;
    void settle() override;
    std::string text(int id) override;
    bool shown(int id) override;
    bool exists(int id) override;
    bool checked(int id) override;
    int sliderPosition(int id) override;
    int sliderMaximum(int id) override;
    std::pair<int, int> selection(int id) override;
    int focused() override;
    std::string caption() override;
    bool errorWordsShown(int channel) override;
    std::vector<uint8_t> previewPixels() override;
    int result() override;
    bool unsavedEdits() override;

    // Tests that render on OK fill in its render part before open(), which hands the environment
    // to the window's run.
    QtEnvironment environment;
    int discardQuestions = 0;
    // Read anew at each question, so a test can refuse once and then agree.
    bool discardAnswer = true;
    // Valid only after open(), as are port() and everything that goes through it.
    QtWindow& window() { return *window_; }
    QtDialogPort& port();
    QtEditorRun* editor() { return editor_.get(); }

  private:
    QWidget* widget(int id);
    RecordingPrompts prompts_;
    std::unique_ptr<QtEditorRun> editor_;
    std::unique_ptr<QtBuildRun> build_;
    // Not owned: it points into editor_ or build_, whichever open() made last.
    QtWindow* window_ = nullptr;
};
