// Load and Save of the editor on an in-memory port, with real files.
#include "ui/settings_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "params/settings.h"
#include "platform/native/native_hooks.h"
#include "tests/ui/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;

// Drives the editor's Load and Save commands on a MemoryPort while the settings files are real
// ones in a temporary folder. SetUp creates the folder, points the module path into it and then
// opens the editor; TearDown undoes the first two. A test queues the paths the user would pick in
// port.fileAnswers, where an empty one cancels, before it sends the command. It then compares the
// controls, the parameter block, the recorded messages and the files on disk.
class SettingsCommandsTest : public ::testing::Test {
  protected:
    DialogInstance instance;
    MemoryPort port{IDD_EDITOR};
    fs::path folder =
        fs::temp_directory_path() /
        ("tinctor-ui-settings-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Built from folder, so it has to be declared after it. As a member it also keeps the pointer
    // given to setModulePathOverride valid until TearDown clears the override.
    std::string modulePath = (folder / "tinctor.so").string();

    void SetUp() override {
        fs::create_directories(folder);
        native::setModulePathOverride(modulePath.c_str());
        initEditorDialog(port, instance.editor);
    }
    void TearDown() override {
        native::setModulePathOverride(nullptr);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string file(const char* name) { return (folder / name).string(); }
    void command(int id) { onEditorCommand(port, instance.editor, id, 0); }
    ParamBlock& params() { return instance.params(); }
};

TEST_F(SettingsCommandsTest, SaveThenLoadRoundTripsThroughTheControls) {
    port.type(IDC_FORMULA0 + 2, "255 - r\r\n");
    port.setSliderPosition(IDC_SLIDER0 + 1, 77);
    command(IDC_SLIDER0 + 1);
    onEditorTimer(port, instance.editor);  // no change reported: the formula stays
    setFormula(params(), 2, "255 - r\r\n");
    port.fileAnswers = {file("saved.vxs")};
    command(IDC_SAVE);
    EXPECT_TRUE(port.messages.empty());
    ASSERT_TRUE(fs::exists(file("saved.vxs")));
    ASSERT_EQ(port.fileDialogs.size(), 1u);
    const RecordedFileDialog& d = port.fileDialogs[0];
    EXPECT_EQ(d.kind, FileDialogKind::Save);
    EXPECT_EQ(d.filters,
              (std::vector<std::string>{"Settings (*.vxs)", "*.vxs", "All Files (*.*)", "*.*"}));
    EXPECT_EQ(d.initialFolder, folder.string() + "/");
    EXPECT_EQ(d.defaultExtension, "vxs");
    EXPECT_EQ(d.flags, 2054u);

    // Field and slider are moved away from what was saved, so the 255 - r and 77 found below must
    // come from the file.
    port.type(IDC_FORMULA0 + 2, "0");
    port.setSliderPosition(IDC_SLIDER0 + 1, 5);
    command(IDC_SLIDER0 + 1);
    port.fileAnswers = {file("saved.vxs")};
    command(IDC_LOAD);
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(port.fileDialogs.back().kind, FileDialogKind::Open);
    EXPECT_EQ(port.at(IDC_FORMULA0 + 2).text, "255 - r\r\n");
    EXPECT_EQ(port.at(IDC_SLIDER0 + 1).position, 77);
    EXPECT_EQ(port.at(IDC_SLIDER_VALUE0 + 1).text, "77");
    EXPECT_EQ(+params().sliderValue[1], 77);
    EXPECT_EQ(+instance.state().previewDirty, 0);  // compiled and drawn
    EXPECT_FALSE(port.previews.empty());
}

TEST_F(SettingsCommandsTest, SaveRightAfterTypingKeepsTheTypedFormula) {
    port.type(IDC_FORMULA0 + 1, "255 - g");
    onEditorCommand(port, instance.editor, IDC_FORMULA0 + 1, kEditChanged);  // no tick yet
    port.fileAnswers = {file("typed.vxs")};
    command(IDC_SAVE);
    EXPECT_TRUE(port.messages.empty());
    ParamBlock saved = makeDefaultParams();
    // Reading the file into a fresh default block shows what was written, apart from the editor's
    // own state.
    ASSERT_EQ(loadSettingsFile(file("typed.vxs").c_str(), &saved), 0);
    EXPECT_STREQ(saved.formula[1], "255 - g");
    EXPECT_EQ(+instance.state().needsCompile, 1) << "compiled at the next tick, as typing is";
}

TEST_F(SettingsCommandsTest, FailedLoadTakesTheBlockBackFromTheControls) {
    ASSERT_EQ(saveSettingsFile(file("whole.vxs").c_str(), params()), 0);
    std::string bytes;
    {
        std::ifstream in(file("whole.vxs"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    {
        // Binary mode keeps the carriage returns as they are, and the end of the scope flushes and
        // closes the file before Load opens it.
        std::ofstream out(file("cut.vxs"), std::ios::binary);
        out << bytes.substr(0, bytes.size() - 1);  // the last end line lacks its carriage return
    }
    port.type(IDC_FORMULA0, "g");  // typed, not yet compiled: the block still says "b"
    params().sliderValue[3] = 40;  // the slider still shows 0
    port.fileAnswers = {file("cut.vxs")};
    command(IDC_LOAD);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              "An error occured while trying to read from the settings file. | Tinctor");
    // Neither value comes from the file: the field's "g" replaces the block's "b", and the
    // slider's 0 replaces the 40 written above.
    EXPECT_STREQ(params().formula[0], "g");
    EXPECT_EQ(+params().sliderValue[3], 0);
    EXPECT_EQ(+instance.state().needsCompile, 0);
}

// A formula longer than a field holds is not cut on its way in: the file is refused.
TEST_F(SettingsCommandsTest, AFileWithAFormulaTooLongForAFieldIsRefused) {
    std::string bytes = std::string(kSettingsHeader) + "\r";
    // The literal is in two pieces because a hex escape takes in all hex digits after it: "\x017"
    // would be the one byte 0x17, not byte 1 followed by the digit 7.
    for (int i = 0; i < 8; ++i)
        bytes +=
            "\x01"
            "7\r";
    // Each line stays short at 63 spaces, so it is the sum, 17 * 63 = 1071, that passes the limit
    // of 1023.
    for (int i = 0; i < 17; ++i) bytes += std::string(63, ' ') + "\r";  // 1071 characters
    bytes += "1\r\r\r\r\r";
    {
        std::ofstream out(file("long.vxs"), std::ios::binary);
        out << bytes;
    }
    const ParamBlock before = params();
    port.fileAnswers = {file("long.vxs")};
    command(IDC_LOAD);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(
        port.messages[0],
        "The settings file holds a formula of more than 1023 characters, which no formula can "
        "hold.  Nothing was loaded. | Tinctor");
    // The eight 7s stand ahead of the long formula, so this also shows that values placed before
    // the refused part do not reach the block.
    EXPECT_EQ(std::memcmp(&params(), &before, sizeof before), 0);
    EXPECT_EQ(port.at(IDC_FORMULA0).text, "b");
    EXPECT_EQ(port.at(IDC_SLIDER0).position, 0);
}

TEST_F(SettingsCommandsTest, MissingFileAndCancelChangeNothing) {
    const ParamBlock before = params();
    // Load takes the first answer, and the empty second one cancels the Save.
    port.fileAnswers = {file("missing.vxs"), ""};
    command(IDC_LOAD);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              "An error occured while trying to open the settings file. | Tinctor");
    command(IDC_SAVE);  // cancelled
    EXPECT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(std::memcmp(&params(), &before, sizeof before), 0);
    // SetUp makes no such subfolder, so the file cannot be created, and Save reports it with the
    // text Load used for the missing file.
    port.fileAnswers = {file("no-folder/x.vxs")};
    command(IDC_SAVE);
    ASSERT_EQ(port.messages.size(), 2u);
    EXPECT_EQ(port.messages[1],
              "An error occured while trying to open the settings file. | Tinctor");
}

}  // namespace
