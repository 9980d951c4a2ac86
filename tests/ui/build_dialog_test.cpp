// The build dialog's logic on an in-memory port: filling, the map and slider exclusions, the
// module-name checks, and what OK stores.
#include "ui/build_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "params/builder_patch.h"
#include "platform/native/native_hooks.h"
#include "tests/support/pe_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/module_name.h"

namespace {

namespace fs = std::filesystem;

// A module folder of its own holding one module file, "taken.mtx".
class ModuleFolder {
  public:
    // Must be constructed while a test runs, since current_test_info() is null outside one. The
    // test's name in the path gives each test its own folder.
    ModuleFolder() {
        folder_ =
            fs::temp_directory_path() /
            ("tinctor-ui-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        // An empty file will do: the name check is expected to refuse "taken" because the file
        // exists.
        std::FILE* f = std::fopen((folder_ / "taken.mtx").c_str(), "wb");
        if (f != nullptr) std::fclose(f);
        // The constructor does not create this file; tests that build write it themselves. The
        // string is a member so that the pointer given to the override stays valid as long as the
        // override does.
        modulePath_ = (folder_ / "tinctor.so").string();
        native::setModulePathOverride(modulePath_.c_str());
    }
    ~ModuleFolder() {
        native::setModulePathOverride(nullptr);
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not let out.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
    const fs::path& path() const { return folder_; }

  private:
    fs::path folder_;
    std::string modulePath_;
};

class BuildDialogTest : public ::testing::Test {
  protected:
    // Declared first, so the module path is redirected before the dialog instance is constructed
    // and until after it is destroyed.
    ModuleFolder folder;
    DialogInstance instance;
    MemoryPort port{IDD_BUILD};

    void open() { initBuildDialog(port, instance.build); }
    void command(int id, int notification = 0) {
        onBuildCommand(port, instance.build, id, notification);
    }
    // Flips the box before sending the command, as a check box does by itself, so the handler sees
    // the new state. Calling setCheck alone changes the box without running the handler.
    void click(int id) {
        port.setCheck(id, !port.isChecked(id));
        command(id);
    }
    ParamBlock& params() { return instance.params(); }
};

// A name and the number moduleNameProblem must return for it, 0 when the name can be used. In the
// table below a device name is refused with an extension or spaces after it too, and this wins
// over the trailing-space rule: "aux " gives 1037 where "name " gives 1036.
struct NameCase {
    const char* name;
    uint32_t problem;
};

// clang-format off
constexpr NameCase kNameCases[] = {
    {"glow", 0}, {"COM10", 0}, {"a.b", 0}, {"conway", 0},
    {"", 1035},
    {"a/b", 1036}, {"a\\b", 1036}, {"c:x", 1036}, {"*", 1036}, {"a?", 1036}, {"\"q", 1036},
    {"<a", 1036}, {"a>", 1036}, {"a|b", 1036}, {"tab\t", 1036}, {"\x1b", 1036}, {"\x7f", 1036},
    {".", 1036}, {"..", 1036}, {"name.", 1036}, {"name ", 1036},
    {"CON", 1037}, {"con", 1037}, {"Nul", 1037}, {"AUX", 1037}, {"prn", 1037}, {"COM1", 1037},
    {"com9", 1037}, {"LPT1", 1037}, {"lpt9", 1037}, {"nul.txt", 1037}, {"CONIN$", 1037},
    {"conout$", 1037}, {"nul .a", 1037}, {"Com1  .x", 1037}, {"aux ", 1037}, {"conin", 0},
    {"libc", 1032}, {"libc.so.6", 1032},
    {"taken", 1033}, {"TAKEN2", 0},
};
// clang-format on

TEST_F(BuildDialogTest, ModuleNamesThatCannotBeUsedAreRefused) {
    // The case "taken" depends on the fixture's folder, where taken.mtx exists.
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moduleNameProblem(c.name), c.problem);
    }
}

TEST_F(BuildDialogTest, FillsTheFieldsAsStored) {
    // The stored name is far longer than the field's limit of 8. The limit holds for typing, not
    // for text the dialog sets itself, so the name must show in full here while the typed
    // "ninechars" below loses its last letter.
    setField(params().moduleName, "a-rather-long-stored-name");
    setField(params().author, "me\r\nand you");
    params().mapEnabled[2] = 1;
    params().sliderEnabled[4] = 1;  // with its map: set as stored all the same
    params().sliderEnabled[7] = 1;
    open();
    EXPECT_EQ(port.at(IDC_BUILD_TITLE).text, "Tinctor");
    EXPECT_EQ(port.at(IDC_BUILD_AUTHOR).text, "me\r\nand you");
    EXPECT_EQ(port.at(IDC_BUILD_MODULE).text, "a-rather-long-stored-name");
    EXPECT_EQ(port.at(IDC_BUILD_MODULE).textLimit, 8);
    EXPECT_EQ(port.at(IDC_BUILD_MAP_NAME0 + 3).text, "Map 3");
    EXPECT_EQ(port.at(IDC_BUILD_SLIDER_NAME0 + 6).text, "Slider 6:");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(port.isChecked(IDC_BUILD_MAP_CHECK0 + i), i == 2);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + j), j == 4 || j == 7);
    }
    // Filling the field must not count as an edit, or leaving it untouched would start a name
    // check.
    EXPECT_EQ(instance.build.nameEdited, 0);
    port.type(IDC_BUILD_MODULE, "ninechars");
    EXPECT_EQ(port.at(IDC_BUILD_MODULE).text, "ninechar");
}

// Map m goes with sliders 2m and 2m + 1: map 1 with sliders 2 and 3, map 2 with sliders 4 and 5.
TEST_F(BuildDialogTest, AMapAndItsTwoSlidersExcludeEachOther) {
    open();
    click(IDC_BUILD_SLIDER_CHECK0 + 2);
    click(IDC_BUILD_SLIDER_CHECK0 + 3);
    click(IDC_BUILD_SLIDER_CHECK0 + 4);
    click(IDC_BUILD_MAP_CHECK0 + 1);  // unchecks sliders 2 and 3 only
    EXPECT_FALSE(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + 2));
    EXPECT_FALSE(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + 3));
    EXPECT_TRUE(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + 4));
    // Only this slider's own map gives way; slider 2, unchecked before, does not come back.
    click(IDC_BUILD_SLIDER_CHECK0 + 3);  // unchecks map 1
    EXPECT_FALSE(port.isChecked(IDC_BUILD_MAP_CHECK0 + 1));
    // Slider 4 has been on since the start of the test and goes off now, because its map is turned
    // on.
    click(IDC_BUILD_MAP_CHECK0 + 2);
    EXPECT_FALSE(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + 4));
    click(IDC_BUILD_MAP_CHECK0 + 2);  // unchecking changes no other box
    // Slider 3 was on, so this click turns it off. Neither map may come back on because of that,
    // which leaves these boxes clear.
    click(IDC_BUILD_SLIDER_CHECK0 + 3);
    EXPECT_FALSE(port.isChecked(IDC_BUILD_SLIDER_CHECK0 + 3));
    EXPECT_FALSE(port.isChecked(IDC_BUILD_MAP_CHECK0 + 1));
    EXPECT_FALSE(port.isChecked(IDC_BUILD_MAP_CHECK0 + 2));
}

TEST_F(BuildDialogTest, OkStoresTheFieldsAndWhetherThereAreControls) {
    struct Case {
        std::vector<int> checks;
        int32_t hasControls;
    };
    const Case cases[] = {
        {{}, 0}, {{IDC_BUILD_SLIDER_CHECK0 + 7}, 1}, {{IDC_BUILD_MAP_CHECK0 + 3}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checks.size());
        // The port is new in each round but the parameter block is shared, so the fields that the
        // checks look at are put back by hand below.
        MemoryPort fresh(IDD_BUILD);
        // Filled without a NUL to show that OK ends the string by clearing its first byte alone.
        std::memset(params().copyright, 'c', sizeof params().copyright);
        for (int i = 0; i < 3; ++i) params().reserved[i] = 7;
        for (int i = 0; i < 4; ++i) params().mapEnabled[i] = 0;
        for (int i = 0; i < 8; ++i) params().sliderEnabled[i] = 0;
        // Starts as 1 so that the round without a checked box proves that OK writes the 0.
        params().hasControls = 1;
        initBuildDialog(fresh, instance.build);
        for (int id : c.checks) fresh.setCheck(id, true);
        fresh.type(IDC_BUILD_MODULE, "glow");
        fresh.type(IDC_BUILD_TITLE, "Glow");
        fresh.type(IDC_BUILD_SLIDER_NAME0 + 7, "Radius:");
        onBuildCommand(fresh, instance.build, kIdOk, 0);
        EXPECT_EQ(fresh.result, 1);
        // The unary plus passes a plain int value instead of a reference to the field, and makes a
        // char print as a number.
        EXPECT_EQ(+params().hasControls, c.hasControls);
        EXPECT_EQ(+params().copyright[0], 0);
        EXPECT_EQ(+params().copyright[1], 'c');  // the rest of the field keeps its bytes
        for (int i = 0; i < 3; ++i) EXPECT_EQ(+params().reserved[i], 0);
        EXPECT_STREQ(params().moduleName, "glow");
        EXPECT_STREQ(params().title, "Glow");
        EXPECT_STREQ(params().sliderName[7], "Radius:");
        // True in the slider round alone, so the other two expect 0: a name typed for a slider
        // does not enable it.
        EXPECT_EQ(+params().sliderEnabled[7], c.checks == std::vector{IDC_BUILD_SLIDER_CHECK0 + 7});
    }
}

// Nothing is typed, so the 40 characters must survive both the field's limit of 8 and the name
// check that OK makes.
TEST_F(BuildDialogTest, ALongStoredNameIsStoredBackWhole) {
    const std::string name(40, 'n');
    setField(params().moduleName, name);
    open();
    command(kIdOk);
    EXPECT_EQ(port.result, 1);
    EXPECT_EQ(std::string(params().moduleName), name);
}

TEST_F(BuildDialogTest, NameIsValidatedOnLeavingTheFieldOncePerChange) {
    open();
    // The port does not report typing as a command, so the test sends the change notification
    // itself; that is what sets nameEdited.
    port.type(IDC_BUILD_MODULE, "taken");
    command(IDC_BUILD_MODULE, kEditChanged);
    EXPECT_EQ(instance.build.nameEdited, 1);
    // By the time the notification arrives the focus is already elsewhere, so the handler has to
    // bring it back to the name.
    port.focused = IDC_BUILD_TITLE;
    command(IDC_BUILD_MODULE, kEditLostFocus);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              "A plug-in with this module name already exists.  Please choose a different module "
              "name. | Tinctor");
    EXPECT_EQ(port.focused, IDC_BUILD_MODULE);
    EXPECT_EQ(port.at(IDC_BUILD_MODULE).selectionStart, 0);
    // The end lies beyond the text, so the whole name is selected and the next typing replaces it.
    EXPECT_EQ(port.at(IDC_BUILD_MODULE).selectionEnd, 999);
    EXPECT_EQ(instance.build.nameEdited, 0);
    command(IDC_BUILD_MODULE, kEditLostFocus);  // no change since: nothing shown
    EXPECT_EQ(port.messages.size(), 1u);

    // nameEdited is 0 by now, so this shows that OK checks the name whether or not it has changed.
    command(kIdOk);  // OK checks again and stays open
    EXPECT_EQ(port.messages.size(), 2u);
    // 0 means that the dialog has not ended; OK ends it with 1 and Cancel with 2.
    EXPECT_EQ(port.result, 0);

    // A change checked by OK is not checked again when the focus leaves the field after it.
    port.type(IDC_BUILD_MODULE, "con");
    command(IDC_BUILD_MODULE, kEditChanged);
    command(kIdOk);
    command(IDC_BUILD_MODULE, kEditLostFocus);
    // Two messages from before plus the one OK showed for "con"; the loss of focus after it adds
    // none.
    ASSERT_EQ(port.messages.size(), 3u);
    EXPECT_EQ(port.messages[2].rfind("The module name you have chosen is the name of a device", 0),
              0u);
    // The refused names never reached the block, which still holds the name it began with.
    EXPECT_STREQ(params().moduleName, "single");
}

TEST_F(BuildDialogTest, CancelLeavesTheBlockAsItWas) {
    // A copy of the whole block, compared byte by byte below, so a write by the filling step would
    // show as well.
    const ParamBlock before = params();
    open();
    port.type(IDC_BUILD_TITLE, "Other");
    port.setCheck(IDC_BUILD_MAP_CHECK0, true);
    command(kIdCancel);
    EXPECT_EQ(port.result, 2);
    EXPECT_EQ(std::memcmp(&params(), &before, sizeof before), 0);
}

}  // namespace

// The editor's Build: the module is written only when the build dialog ended with OK, from the
// fields it stored, while the animation is paused.
namespace build_command {

// The message hook is a plain function that can carry no context, so what it sees and the state it
// reads are kept in globals. Each test clears gShown before it relies on its size.
std::vector<std::string> gShown;
// -1 is neither of the values expected of the flag, so it shows that no message has come yet.
int16_t gAnimateWhenShown = -1;
FilterState* gState = nullptr;

// Reads the animation flag at the moment the message appears, which is the only way to see the
// pause: the flag is back at 1 when the command returns. gState must be set before a message can
// arrive.
void record(const char* text, const char*, platform::MessageIcon) {
    gShown.push_back(text);
    gAnimateWhenShown = gState->animate;
}

TEST_F(BuildDialogTest, EditorBuildWritesTheModuleAfterOk) {
    // The build reads the running module's file as its source, so a complete crafted module is put
    // where the path override points.
    const std::string running = (folder.path() / "tinctor.so").string();
    const std::vector<uint8_t> image = makeFixtureImage({moduleResources(), false}).bytes;
    std::FILE* f = std::fopen(running.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    native::setMessageHook(record);
    gShown.clear();
    gState = &instance.state();

    MemoryPort editor{IDD_EDITOR};
    initEditorDialog(editor, instance.editor);
    editor.setCheck(IDC_ANIMATE, true);
    // The animation has to be running first, or the pause and the resumption could not be told
    // from a flag that stayed at 0.
    onEditorCommand(editor, instance.editor, IDC_ANIMATE, 0);
    // What the nested dialog returns: 2 for Cancel, 1 for OK. The lambda captures it by reference,
    // so changing it later changes the next answer.
    int answer = 2;
    // Stands in for the modal dialog: it runs the real build session on the binding the editor
    // passes and fills the fields both times, but sends OK only when the answer is 1.
    editor.nestedDialog = [&](int, const DialogBinding& b) {
        MemoryPort dialog{IDD_BUILD};
        BuildSession session = makeBuildSession(b);
        initBuildDialog(dialog, session);
        dialog.setText(IDC_BUILD_MODULE, "glow");
        dialog.setText(IDC_BUILD_TITLE, "Glow");
        dialog.setCheck(IDC_BUILD_SLIDER_CHECK0 + 3, true);
        if (answer == 1) onBuildCommand(dialog, session, 1, 0);
        return answer;
    };
    onEditorCommand(editor, instance.editor, IDC_BUILD, 0);
    EXPECT_FALSE(fs::exists(folder.path() / "glow.mtx")) << "Cancel builds nothing";
    EXPECT_TRUE(gShown.empty());

    answer = 1;
    // Set without a change command, so the formula can reach the module only if Build reads the
    // field itself.
    editor.setText(IDC_FORMULA0, "255 - b");  // typed, not yet read by a timer tick
    onEditorCommand(editor, instance.editor, IDC_BUILD, 0);
    // Removed before the assertions, which may end the test while gState still points into its
    // fixture.
    native::setMessageHook(nullptr);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].rfind("Custom plug-in created", 0), 0u) << gShown[0];
    EXPECT_EQ(gAnimateWhenShown, 0) << "the animation is paused while building";
    EXPECT_EQ(instance.state().animate, 1);
    std::FILE* in = std::fopen((folder.path() / "glow.mtx").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Sized like the source image, since the built module is expected to have at least that many
    // bytes.
    std::vector<uint8_t> built(image.size());
    EXPECT_EQ(std::fread(built.data(), 1, built.size(), in), built.size());
    std::fclose(in);
    const CustomFilterInfo info = readCustomFilter(built);
    // "glow" is filled up with Z to the seven characters of "singleZ", so the new name takes
    // exactly the room of the old one.
    EXPECT_STREQ(info.exportName, "glowZZZ.mtx");
    EXPECT_STREQ(info.menuTitle, "Glow...");
    EXPECT_EQ(+info.params.sliderEnabled[3], 1);
    EXPECT_STREQ(info.params.formula[0], "255 - b") << "the module carries what the editor shows";
    // The flag is set in the written copy alone; the check after this one reads the editor's own
    // block.
    EXPECT_EQ(+info.params.standalone, 1);
    EXPECT_EQ(+params().standalone, 0) << "the editor stays an editor";
}

}  // namespace build_command

// Where the port lets the user choose the module's file (the Linux window), Build writes it
// there whole, or keeps what stood there when the build fails.
namespace chosen_target {

TEST_F(BuildDialogTest, ABuildIntoAChosenFileReplacesItWholeOrNotAtAll) {
    const std::string running = (folder.path() / "tinctor.so").string();
    const std::string target = (folder.path() / "chosen.mtx").string();
    // The lambda returns nothing because ASSERT_NE needs a void function. A failed open leaves the
    // lambda, not the test.
    const auto writeFile = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    const auto readFile = [](const std::string& path) {
        // Reads at most 1 MiB, then cuts the buffer to what was read. A file that is missing comes
        // back as an empty vector.
        std::vector<uint8_t> bytes(1 << 20);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return std::vector<uint8_t>{};
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    };
    const std::vector<uint8_t> older = {'o', 'l', 'd'};
    writeFile(target, older);
    // The source is not a PE image, so the build fails after the target has been chosen, when the
    // older file is at stake.
    writeFile(running, {'n', 'o', 't', ' ', 'P', 'E'});
    build_command::gShown.clear();
    build_command::gState = &instance.state();
    native::setMessageHook(build_command::record);

    MemoryPort editor{IDD_EDITOR};
    editor.buildPlace = BuildTarget::Chosen;
    initEditorDialog(editor, instance.editor);
    // Answers OK without touching a field, so the build uses the names already in the block.
    editor.nestedDialog = [](int, const DialogBinding&) { return 1; };
    editor.fileAnswers = {target};
    onEditorCommand(editor, instance.editor, IDC_BUILD, 0);
    ASSERT_EQ(editor.fileDialogs.size(), 1u);
    EXPECT_EQ(editor.fileDialogs[0].kind, FileDialogKind::Save);
    EXPECT_EQ(editor.fileDialogs[0].defaultExtension, "mtx");
    EXPECT_EQ(build_command::gShown.size(), 2u) << "not a module: two messages";
    EXPECT_EQ(readFile(target), older) << "a failed build keeps the file that was there";
    // No partly written file may stay beside the target under this name.
    EXPECT_FALSE(fs::exists(target + ".building"));

    const std::vector<uint8_t> image = makeFixtureImage({moduleResources(), false}).bytes;
    writeFile(running, image);
    build_command::gShown.clear();
    // Given again because each Build asks for a file of its own.
    editor.fileAnswers = {target};
    onEditorCommand(editor, instance.editor, IDC_BUILD, 0);
    native::setMessageHook(nullptr);
    ASSERT_EQ(build_command::gShown.size(), 1u);
    EXPECT_NE(build_command::gShown[0].find(target), std::string::npos) << "names the file";
    const std::vector<uint8_t> built = readFile(target);
    ASSERT_EQ(built.size(), image.size());
    // The export name comes from the block's module name, "single", and not from the chosen file's
    // name, "chosen".
    EXPECT_STREQ(readCustomFilter(built).exportName, "singleZ.mtx");

    editor.fileAnswers = {""};  // the file dialog cancelled: nothing written, nothing shown
    onEditorCommand(editor, instance.editor, IDC_BUILD, 0);
    EXPECT_EQ(build_command::gShown.size(), 1u);
}

}  // namespace chosen_target
