// The dialog cases every port runs: the editor, the slider dialog and the build dialog as a
// user meets them, written against DialogDriver. Each port's test program runs this one list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/channel.h"
#include "params/settings.h"
#include "tests/ui/dialog_driver.h"

namespace {

namespace fs = std::filesystem;

// Plays user scenarios against whichever DialogDriver the test program supplies, checking both
// what the dialog shows and the parameter block and compiled state behind it. Each case is a plain
// function that prepares the block, opens a dialog, acts through control ids and then looks at the
// outcome; kDialogCases pairs it with a name, and the parameterised test at the end gives each row
// a new driver. Whatever the dialog must pick up while it fills is set before open. Typed formulas
// reach the block at a tick or at a command such as OK, Build or Save. Cases that open the build
// dialog or write settings files keep a Folder alive while they run.
std::string caseName() {
    // For a parameterised test gtest's name includes the parameter's part, as in
    // "Run/SaveThenLoadRoundTrips", so the name handed to enterModuleFolder contains a slash.
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The case's module folder, with one module file in it, "taken.mtx"; settings files go there.
class Folder {
  public:
    // path_ has to be set before file() is used in the body. The temporary stream closes at the
    // end of its statement, so an empty taken.mtx is there before the case goes on.
    Folder() : path_(enterModuleFolder(caseName())) { std::ofstream(file("taken.mtx")) << ""; }
    ~Folder() { leaveModuleFolder(path_); }
    // A copy would hand the same folder to leaveModuleFolder twice.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const char* name) const { return (fs::path(path_) / name).string(); }

  private:
    std::string path_;
};

void editorOpensWithTheFormulasCompiled(DialogDriver& d) {
    d.open(IDD_EDITOR);
    const char* const expected[4] = {"b", "g", "r", "a"};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(d.text(IDC_FORMULA0 + c), expected[c]);
        // The unary plus promotes a narrow integer field to int, so a failure prints a number and
        // not a character.
        EXPECT_EQ(+d.state().status.failed[c], 0);
        EXPECT_TRUE(hasValidProgramMarker(d.state().program[c]));
        EXPECT_FALSE(d.shown(IDC_ERROR0 + c));
        EXPECT_FALSE(d.errorWordsShown(c));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.text(IDC_MAP_LABEL0 + i), "Map " + std::to_string(i));
    }
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(d.shown(IDC_SLIDER_NAME0 + s));
        EXPECT_FALSE(d.exists(IDC_SLIDER_PLACEHOLDER0 + s));
        EXPECT_EQ(d.sliderMaximum(IDC_SLIDER0 + s), 255);
        EXPECT_EQ(d.text(IDC_SLIDER_VALUE0 + s), "0");
    }
    // The scrubber's maximum is the index of the clip's last frame, so frames run from 0 to 79.
    EXPECT_EQ(d.sliderMaximum(IDC_SCRUBBER), 79);
    EXPECT_EQ(d.caption(), "Tinctor Settings");
    EXPECT_EQ(+d.state().needsCompile, 0);
    EXPECT_FALSE(d.unsavedEdits());
}

// The preview is the source frame through the formulas, whatever thread renders it.
void previewShowsTheFilteredFrame(DialogDriver& d) {
    // Writes byte 0 of each four-byte pixel, which is blue in BGRA order. The value wraps at 256,
    // so the last pixel, 4799, holds 191. The count matches the driver's default 80 by 60 size.
    for (int i = 0; i < 80 * 60; ++i) d.instance.host.srcPixels[4 * i] = static_cast<uint8_t>(i);
    setFormula(d.params(), 0, "255 - b");
    d.open(IDD_EDITOR);
    // The preview may be drawn later or on another thread, so its bytes are read only after
    // settle.
    d.settle();
    const std::vector<uint8_t> p = d.previewPixels();
    ASSERT_EQ(p.size(), 80u * 60 * 4);
    // Pixel 200 should give 255 - 200 = 55, and the last one 255 - 191 = 64, which also covers the
    // wrapped values.
    for (int i : {0, 1, 200, 80 * 60 - 1}) {
        EXPECT_EQ(p[4 * i], static_cast<uint8_t>(255 - static_cast<uint8_t>(i))) << i;
    }
    d.type(IDC_FORMULA0, "b / 2");
    // The tick moves the typed text into the block and compiles it; only then can settle draw with
    // the new formula. Pixel 201 then gives 201 / 2 = 100, rounded down.
    d.tick();
    d.settle();
    EXPECT_EQ(d.previewPixels()[4 * 201], (201 % 256) / 2);
}

void typingCompilesAtTheNextTick(DialogDriver& d) {
    d.open(IDD_EDITOR);
    d.type(IDC_FORMULA0, "b +");
    // Typing only marks the state as needing a compile; until the tick the block keeps the old
    // formula.
    EXPECT_STREQ(d.params().formula[0], "b");
    EXPECT_EQ(+d.state().needsCompile, 1);
    d.tick();
    EXPECT_STREQ(d.params().formula[0], "b +");
    EXPECT_EQ(+d.state().status.failed[0], 1);
    EXPECT_TRUE(d.shown(IDC_ERROR0));
    d.click(IDC_ERROR0 + 1);  // a channel that compiled: nothing
    EXPECT_NE(d.focused(), IDC_FORMULA0 + 1);
    d.click(IDC_ERROR0);
    EXPECT_EQ(d.focused(), IDC_FORMULA0);
    // Clicking the error button puts the focus in the failing field and selects exactly the span
    // the compiler reported.
    const std::pair<int, int> span = {d.state().status.errorStart[0], d.state().status.errorEnd[0]};
    EXPECT_EQ(d.selection(IDC_FORMULA0), span);
    d.type(IDC_FORMULA0, "b + 1");
    d.tick();
    EXPECT_FALSE(d.shown(IDC_ERROR0));
}

void compileErrorsShowInWords(DialogDriver& d) {
    // GTEST_SKIP returns from this function, so on a port without the feature the dialog is not
    // even opened.
    if (const char* why = d.lacks(PortFeature::ErrorWords)) GTEST_SKIP() << why;
    d.open(IDD_EDITOR);
    d.type(IDC_FORMULA0 + 2, "r +");
    d.tick();
    EXPECT_TRUE(d.errorWordsShown(2));
    EXPECT_FALSE(d.errorWordsShown(0));
    d.type(IDC_FORMULA0 + 2, "r + 1");
    d.tick();
    EXPECT_FALSE(d.errorWordsShown(2));
}

void formulaFieldsRefuseLongerText(DialogDriver& d) {
    d.open(IDD_EDITOR);
    const std::string fits = std::string(1020, ' ') + "100";  // 1023 characters
    d.paste(IDC_FORMULA0, 0, fits);
    d.tick();
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(std::string(d.params().formula[0]), fits);
    // Keeping "g" and adding 1024 characters asks for 1025. The paste is refused whole, not cut to
    // fit, so the field still reads "g".
    d.paste(IDC_FORMULA0 + 1, 1, std::string(1020, ' ') + "1000");
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0],
              "A formula holds at most 1023 characters: the text that did not fit was refused, "
              "and the formula is as it was. | Tinctor");
    EXPECT_EQ(d.text(IDC_FORMULA0 + 1), "g");
    d.paste(IDC_FORMULA0, fits.size(), "1");  // a key into a full field: a beep
    EXPECT_EQ(d.beeps, 1);
    EXPECT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.text(IDC_FORMULA0), fits);
}

void singleExpressionHidesThreeFields(DialogDriver& d) {
    d.open(IDD_EDITOR);
    // Writes past the control, so the field still shows "a" while the block holds "a +". That
    // difference tells which of the two a compile read.
    setFormula(d.params(), 3, "a +");  // the block differs from the field
    d.click(IDC_SINGLE);
    EXPECT_EQ(+d.params().singleExpression, 1);
    EXPECT_EQ(+d.state().status.failed[3], 1);  // compiled at once, from the block
    // The label of channel 3 is hidden along with the others, although its formula field stays.
    for (int id : {IDC_FORMULA0, IDC_FORMULA0 + 1, IDC_FORMULA0 + 2, IDC_LABEL_R, IDC_LABEL_G,
                   IDC_LABEL_B, IDC_LABEL_A}) {
        EXPECT_FALSE(d.shown(id)) << id;
    }
    EXPECT_TRUE(d.shown(IDC_FORMULA0 + 3));
    d.tick();
    EXPECT_EQ(+d.state().status.failed[3], 0);  // and again from the fields
    EXPECT_TRUE(d.unsavedEdits());
    d.click(IDC_SINGLE);
    EXPECT_EQ(+d.params().singleExpression, 0);
    EXPECT_TRUE(d.shown(IDC_LABEL_A));
}

// Leaves the driver it is given unused: an accepted OK ends the dialog, so each row needs a driver
// of its own.
void okWithAFailingFormulaStaysOpen(DialogDriver&) {
    struct Row {
        int single, channel;
        const char* text;
    };
    for (const Row& row : {Row{0, 0, "b + ("}, Row{0, 3, "x y"}, Row{1, 3, "1 +"}}) {
        SCOPED_TRACE(row.text);
        auto d = makeDriver();
        // Set before open, so that the dialog comes up in the row's mode; the third row fails in
        // the one field that single-expression mode shows.
        d->params().singleExpression = row.single;
        d->open(IDD_EDITOR);
        d->type(IDC_FORMULA0 + row.channel, row.text);
        // No tick comes between typing and OK, so OK itself has to compile the field's text to
        // find the error.
        d->click(kIdOk);
        EXPECT_EQ(d->result(), 0);
        EXPECT_EQ(d->beeps, 1);
        EXPECT_EQ(d->focused(), IDC_FORMULA0 + row.channel);
        const std::pair<int, int> span = {d->state().status.errorStart[row.channel],
                                          d->state().status.errorEnd[row.channel]};
        EXPECT_EQ(d->selection(IDC_FORMULA0 + row.channel), span);
        EXPECT_TRUE(d->shown(IDC_ERROR0 + row.channel));
        // The refused dialog must remain usable: a corrected formula in the same field lets the
        // next OK through and ends up in the block.
        d->type(IDC_FORMULA0 + row.channel, "128");
        d->click(kIdOk);
        EXPECT_EQ(d->result(), 1);
        EXPECT_STREQ(d->params().formula[row.channel], "128");
    }
}

void hiddenFormulasDoNotHoldOk(DialogDriver& d) {
    d.open(IDD_EDITOR);
    // This text fails to compile, but single-expression mode hides its field. No error button may
    // show and OK must not be held up, yet the text is still stored as typed.
    d.type(IDC_FORMULA0 + 2, "r +");
    d.click(IDC_SINGLE);
    d.tick();
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(d.shown(IDC_ERROR0 + c)) << c;
    d.click(kIdOk);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.beeps, 0);
    EXPECT_STREQ(d.params().formula[2], "r +");
}

void cancelRestoresEveryField(DialogDriver& d) {
    d.open(IDD_EDITOR);
    // Taken after open, so Cancel is measured against the block as the open dialog held it.
    const ParamBlock before = d.params();
    d.type(IDC_FORMULA0, "255");
    d.moveSlider(IDC_SLIDER0 + 4, 99);
    d.click(IDC_SINGLE);
    // Stands in for the build dialog: it changes the title through the binding and answers 2, the
    // cancel result. Cancelling the editor must undo this change too.
    d.buildDialog = [](const DialogBinding& b) {
        std::snprintf(b.params->title, sizeof b.params->title, "Changed");
        return 2;
    };
    d.click(IDC_BUILD);
    d.tick();
    // Makes sure an edit really reached the block; otherwise the comparison after Cancel could
    // pass with nothing to restore.
    ASSERT_EQ(+d.params().sliderValue[4], 99);
    d.click(kIdCancel);
    EXPECT_EQ(d.result(), 2);
    EXPECT_EQ(std::memcmp(&d.params(), &before, sizeof before), 0);
    // Compiling the restored block afresh must give the same program bytes as the dialog's state,
    // so restoring the parameters alone is not enough: the programs must match them again. The
    // braces zero the state first, so bytes the compiler does not write start from a known value.
    FilterState fresh{};
    compileAll(&fresh, &d.params());
    EXPECT_EQ(std::memcmp(&fresh.program, &d.state().program, sizeof fresh.program), 0);
}

void slidersAndScrubberMove(DialogDriver& d) {
    d.open(IDD_EDITOR);
    d.moveSlider(IDC_SLIDER0 + 6, 200);
    EXPECT_EQ(d.text(IDC_SLIDER_VALUE0 + 6), "200");
    EXPECT_EQ(+d.params().sliderValue[6], 200);
    EXPECT_EQ(+d.state().previewDirty, 1);
    d.moveSlider(IDC_SCRUBBER, 33);
    EXPECT_EQ(d.instance.host.record()->part, 33);
    EXPECT_TRUE(d.unsavedEdits());
}

void animationStepsThroughTheClip(DialogDriver& d) {
    d.open(IDD_EDITOR);
    d.click(IDC_ANIMATE);
    // Without a frame interval the preview moves in steps of ten, landing on frames that end in 9.
    // After the last frame, 79, it goes to 0 and then to 9 again.
    for (int32_t part : {9, 19, 29, 39, 49, 59, 69, 79, 0, 9}) {
        d.tick();
        EXPECT_EQ(d.instance.host.record()->part, part);
        EXPECT_EQ(d.sliderPosition(IDC_SCRUBBER), part);
    }
}

// At a clip's rate every frame comes in turn, and the last is followed by the first.
void animationAtTheClipsRateShowsEveryFrame(DialogDriver& d) {
    if (const char* why = d.lacks(PortFeature::ClipRateAnimation)) GTEST_SKIP() << why;
    // The interval must be set before open. With it, each tick advances one frame.
    d.playEveryFrame(40);
    d.open(IDD_EDITOR);
    // Starting at 77 brings the wrap from 79 to 0 within a few ticks.
    d.moveSlider(IDC_SCRUBBER, 77);
    d.click(IDC_ANIMATE);
    for (int32_t part : {78, 79, 0, 1}) {
        d.tick();
        EXPECT_EQ(d.instance.host.record()->part, part);
        EXPECT_EQ(d.sliderPosition(IDC_SCRUBBER), part);
    }
    // A second click stops the animation, so the following tick leaves the frame at 1.
    d.click(IDC_ANIMATE);
    d.tick();
    EXPECT_EQ(d.instance.host.record()->part, 1);
}

void buildWithAFailingFormulaOpensNoDialog(DialogDriver& d) {
    d.open(IDD_EDITOR);
    int builds = 0;
    // Counts the times the build dialog would open, and answers 2 as if it had been cancelled.
    d.buildDialog = [&](const DialogBinding&) { return ++builds, 2; };
    d.type(IDC_FORMULA0 + 1, "g +");
    d.click(IDC_BUILD);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(d.beeps, 1);
    EXPECT_EQ(d.focused(), IDC_FORMULA0 + 1);
    d.type(IDC_FORMULA0 + 1, "g + 1");
    // Again without a tick: Build compiles the corrected text itself before it decides to open the
    // dialog.
    d.click(IDC_BUILD);
    EXPECT_EQ(builds, 1);
}

void sliderDialogShowsWhatTheBuilderEnabled(DialogDriver& d) {
    ParamBlock& p = d.params();
    p.standalone = 1;
    p.hasControls = 1;
    // Map i stands for sliders 2i and 2i + 1, so map 1 brings in sliders 2 and 3.
    p.mapEnabled[1] = 1;
    p.sliderEnabled[5] = 1;
    p.sliderEnabled[2] = 1;  // taken by map 1
    setField(p.mapName[1], "Curve");
    setField(p.sliderName[5], "R&D level");
    setField(p.author, "by someone");
    for (int s = 0; s < 8; ++s) p.sliderValue[s] = 10 + s;
    d.open(IDD_SLIDERS);
    EXPECT_EQ(d.text(IDC_MAP_LABEL0 + 1), "Curve");
    EXPECT_TRUE(d.shown(IDC_MAP_LABEL0 + 1));
    EXPECT_EQ(d.text(IDC_SLIDER_NAME0 + 5), "R&D level");
    EXPECT_EQ(d.text(IDC_AUTHOR), "by someone");
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        // Sliders 2 and 3 come from map 1 and slider 5 from its own flag. Only slider 5 shows a
        // name of its own; slider 2 is enabled as well, but the map's label takes its place.
        const bool offered = s == 2 || s == 3 || s == 5;
        EXPECT_EQ(d.exists(IDC_SLIDER0 + s), offered);
        EXPECT_EQ(d.shown(IDC_SLIDER_VALUE0 + s), offered);
        EXPECT_EQ(d.shown(IDC_SLIDER_NAME0 + s), s == 5);
    }
    EXPECT_FALSE(d.exists(IDC_SINGLE));
    d.moveSlider(IDC_SLIDER0 + 5, 200);
    EXPECT_EQ(+p.sliderValue[5], 200);
    EXPECT_EQ(+p.sliderValue[4], 14);  // not offered: kept
    d.click(kIdOk);
    EXPECT_EQ(d.result(), 1);
}

void buildDialogFillsAsStored(DialogDriver& d) {
    Folder folder;
    // Longer than the eight characters that can be typed. A stored name is shown whole, while
    // typing "ninechars" is cut to "ninechar".
    setField(d.params().moduleName, "a-rather-long-stored-name");
    d.params().mapEnabled[2] = 1;
    // Map 2 covers sliders 4 and 5, so these flags conflict. Filling shows both as they are; the
    // exclusion comes into play when a box is clicked.
    d.params().sliderEnabled[4] = 1;  // with its map: set as stored
    d.open(IDD_BUILD);
    EXPECT_EQ(d.text(IDC_BUILD_TITLE), "Tinctor");
    EXPECT_EQ(d.text(IDC_BUILD_MODULE), "a-rather-long-stored-name");
    EXPECT_EQ(d.text(IDC_BUILD_SLIDER_NAME0 + 6), "Slider 6:");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.checked(IDC_BUILD_MAP_CHECK0 + i), i == 2);
    EXPECT_TRUE(d.checked(IDC_BUILD_SLIDER_CHECK0 + 4));
    d.type(IDC_BUILD_MODULE, "ninechars");
    EXPECT_EQ(d.text(IDC_BUILD_MODULE), "ninechar");
}

void mapAndItsSlidersExcludeEachOther(DialogDriver& d) {
    Folder folder;
    d.open(IDD_BUILD);
    d.click(IDC_BUILD_SLIDER_CHECK0 + 2);
    d.click(IDC_BUILD_SLIDER_CHECK0 + 3);
    d.click(IDC_BUILD_SLIDER_CHECK0 + 4);
    // Ticking map 1 clears its sliders 2 and 3 but leaves 4, which belongs to map 2. Ticking
    // slider 3 afterwards clears map 1, so the rule works both ways.
    d.click(IDC_BUILD_MAP_CHECK0 + 1);
    EXPECT_FALSE(d.checked(IDC_BUILD_SLIDER_CHECK0 + 2));
    EXPECT_FALSE(d.checked(IDC_BUILD_SLIDER_CHECK0 + 3));
    EXPECT_TRUE(d.checked(IDC_BUILD_SLIDER_CHECK0 + 4));
    d.click(IDC_BUILD_SLIDER_CHECK0 + 3);
    EXPECT_FALSE(d.checked(IDC_BUILD_MAP_CHECK0 + 1));
}

void buildOkStoresTheFields(DialogDriver& d) {
    Folder folder;
    // Fills the whole array and leaves no terminating null, so its end cannot be found by looking
    // for one. After OK the field must hold an empty string.
    std::memset(d.params().copyright, 'c', sizeof d.params().copyright);
    d.open(IDD_BUILD);
    d.click(IDC_BUILD_SLIDER_CHECK0 + 7);
    d.type(IDC_BUILD_MODULE, "glow");
    d.type(IDC_BUILD_TITLE, "Glow");
    d.type(IDC_BUILD_SLIDER_NAME0 + 7, "Radius:");
    d.click(kIdOk);
    EXPECT_EQ(d.result(), 1);
    // Ticking a single slider is enough for OK to store that the filter has controls.
    EXPECT_EQ(+d.params().hasControls, 1);
    EXPECT_EQ(+d.params().copyright[0], 0);
    EXPECT_STREQ(d.params().moduleName, "glow");
    EXPECT_STREQ(d.params().title, "Glow");
    EXPECT_STREQ(d.params().sliderName[7], "Radius:");
    EXPECT_EQ(+d.params().sliderEnabled[7], 1);
}

void moduleNameCheckedOnLeavingOncePerChange(DialogDriver& d) {
    Folder folder;
    d.open(IDD_BUILD);
    // Matches the taken.mtx that Folder put in the module folder.
    d.type(IDC_BUILD_MODULE, "taken");
    d.leaveField(IDC_BUILD_MODULE);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0],
              "A plug-in with this module name already exists.  Please choose a different module "
              "name. | Tinctor");
    EXPECT_EQ(d.focused(), IDC_BUILD_MODULE);
    d.leaveField(IDC_BUILD_MODULE);  // no change since: nothing
    EXPECT_EQ(d.messages.size(), 1u);
    // OK checks the name again even though it has not changed since the last warning, so a second
    // message appears and the dialog stays open.
    d.click(kIdOk);
    EXPECT_EQ(d.messages.size(), 2u);
    EXPECT_EQ(d.result(), 0);
    // Taken after the refused OK, so the comparison covers only what Cancel does to the block.
    const ParamBlock before = d.params();
    d.click(kIdCancel);
    EXPECT_EQ(d.result(), 2);
    EXPECT_EQ(std::memcmp(&d.params(), &before, sizeof before), 0);
}

void saveThenLoadRoundTrips(DialogDriver& d) {
    Folder folder;
    d.open(IDD_EDITOR);
    d.type(IDC_FORMULA0 + 2, "255 - r");
    d.moveSlider(IDC_SLIDER0 + 1, 77);
    d.fileAnswers = {folder.file("saved.vxs")};
    d.click(IDC_SAVE);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(d.fileDialogs, std::vector<FileDialogKind>{FileDialogKind::Save});
    EXPECT_FALSE(d.unsavedEdits());
    // Starts from the defaults, so the formula expected below can only have come from the file.
    ParamBlock saved = makeDefaultParams();
    ASSERT_EQ(loadSettingsFile(folder.file("saved.vxs").c_str(), &saved), 0);
    EXPECT_STREQ(saved.formula[2], "255 - r");  // what the field shows, before any tick

    // Both controls are moved away from the saved values, so that loading has something to bring
    // back in the fields, the slider and its number.
    d.type(IDC_FORMULA0 + 2, "0");
    d.moveSlider(IDC_SLIDER0 + 1, 5);
    EXPECT_TRUE(d.unsavedEdits());
    d.fileAnswers = {folder.file("saved.vxs")};
    d.click(IDC_LOAD);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(d.text(IDC_FORMULA0 + 2), "255 - r");
    EXPECT_EQ(d.sliderPosition(IDC_SLIDER0 + 1), 77);
    EXPECT_EQ(d.text(IDC_SLIDER_VALUE0 + 1), "77");
    EXPECT_FALSE(d.unsavedEdits());
}

void failedLoadTakesTheBlockFromTheControls(DialogDriver& d) {
    Folder folder;
    d.open(IDD_EDITOR);
    ASSERT_EQ(saveSettingsFile(folder.file("whole.vxs").c_str(), d.params()), 0);
    std::string bytes;
    {
        std::ifstream in(folder.file("whole.vxs"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // One byte short, so the file opens but cannot be read in full. The temporary stream closes
    // with the statement, so the file is complete on disk before Load is clicked.
    std::ofstream(folder.file("cut.vxs"), std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    d.type(IDC_FORMULA0, "g");
    // Makes block and control disagree. The failed load must leave the block holding what the
    // controls show, so 40 becomes 0 again and the typed "g" arrives without a tick.
    d.params().sliderValue[3] = 40;  // the slider still shows 0
    // Used up one per file dialog: the cut file for the first Load, a file that does not exist for
    // the second, and a cancel for Save.
    d.fileAnswers = {folder.file("cut.vxs"), folder.file("missing.vxs"), ""};
    d.click(IDC_LOAD);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0],
              "An error occured while trying to read from the settings file. | Tinctor");
    EXPECT_STREQ(d.params().formula[0], "g");
    EXPECT_EQ(+d.params().sliderValue[3], 0);
    d.click(IDC_LOAD);
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_EQ(d.messages[1], "An error occured while trying to open the settings file. | Tinctor");
    d.click(IDC_SAVE);  // cancelled
    EXPECT_EQ(d.messages.size(), 2u);
    // A cancelled dialog is recorded too: two loads and one save.
    EXPECT_EQ(d.fileDialogs.size(), 3u);
}

}  // namespace

// Kept outside the unnamed namespace because the header declares it extern. A case runs only if it
// has a row here, and each name must be unique and made of letters and digits, since it becomes
// part of the gtest name.
const std::vector<DialogCase> kDialogCases = {
    {"EditorOpensWithTheFormulasCompiled", editorOpensWithTheFormulasCompiled},
    {"PreviewShowsTheFilteredFrame", previewShowsTheFilteredFrame},
    {"TypingCompilesAtTheNextTick", typingCompilesAtTheNextTick},
    {"CompileErrorsShowInWords", compileErrorsShowInWords},
    {"FormulaFieldsRefuseLongerText", formulaFieldsRefuseLongerText},
    {"SingleExpressionHidesThreeFields", singleExpressionHidesThreeFields},
    {"OkWithAFailingFormulaStaysOpen", okWithAFailingFormulaStaysOpen},
    {"HiddenFormulasDoNotHoldOk", hiddenFormulasDoNotHoldOk},
    {"CancelRestoresEveryField", cancelRestoresEveryField},
    {"SlidersAndScrubberMove", slidersAndScrubberMove},
    {"AnimationStepsThroughTheClip", animationStepsThroughTheClip},
    {"AnimationAtTheClipsRateShowsEveryFrame", animationAtTheClipsRateShowsEveryFrame},
    {"BuildWithAFailingFormulaOpensNoDialog", buildWithAFailingFormulaOpensNoDialog},
    {"SliderDialogShowsWhatTheBuilderEnabled", sliderDialogShowsWhatTheBuilderEnabled},
    {"BuildDialogFillsAsStored", buildDialogFillsAsStored},
    {"MapAndItsSlidersExcludeEachOther", mapAndItsSlidersExcludeEachOther},
    {"BuildOkStoresTheFields", buildOkStoresTheFields},
    {"ModuleNameCheckedOnLeavingOncePerChange", moduleNameCheckedOnLeavingOncePerChange},
    {"SaveThenLoadRoundTrips", saveThenLoadRoundTrips},
    {"FailedLoadTakesTheBlockFromTheControls", failedLoadTakesTheBlockFromTheControls},
};

namespace {

class SharedDialogCases : public ::testing::TestWithParam<DialogCase> {};

// An ASSERT that fails inside a case returns from the case's function only; the driver is then
// destroyed here as usual.
TEST_P(SharedDialogCases, Run) {
    auto driver = makeDriver();
    GetParam().run(*driver);
}

// Names each test after its row, as in "OnThisPort/SharedDialogCases.Run/SlidersAndScrubberMove",
// so a single case can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(OnThisPort, SharedDialogCases, ::testing::ValuesIn(kDialogCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
