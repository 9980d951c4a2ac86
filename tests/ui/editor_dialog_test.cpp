// The editor and slider dialog logic on an in-memory port: initialisation, the commands, the
// timer tick, the preview and the animation.
#include "ui/editor_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/channel.h"
#include "platform/native/native_hooks.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/scrubber_scale.h"

namespace {

// Runs the dialog logic with no window. A test sets the parameter block, opens the dialog on a
// port held in memory, changes a control there and then sends the command or tick that would
// follow, because a changed control alone tells the logic nothing. It then reads the result from
// the port, the filter state, the host record or the block. Typed formulas wait in the fields
// until a tick, OK or Build reads them, so the order of typing, command and tick decides which
// text gets compiled.
class EditorTest : public ::testing::Test {
  protected:
    DialogInstance instance;
    // One port serves one opening: initialisation swaps the slider placeholders for sliders, so a
    // test that opens the dialog repeatedly makes a fresh port each time.
    MemoryPort port{IDD_EDITOR};

    // Initialisation fills the fields from the parameter block, so parameters that the dialog
    // should show must be set before this call.
    void open() { initEditorDialog(port, instance.editor); }
    // Buttons, check boxes and sliders are sent with notification 0; the edit fields need one of
    // the kEdit codes.
    void command(int id, int notification = 0) {
        onEditorCommand(port, instance.editor, id, notification);
    }
    // Calls the timer handler directly, so no time has to pass and the port's timer flag is not
    // consulted.
    void tick() { onEditorTimer(port, instance.editor); }
    // Typing into a formula field: its text changes and it reports the change.
    void typeFormula(int channel, const std::string& text) {
        // The port stores the text, cut to the field's limit, without telling the logic; the
        // change notification has to follow.
        port.type(IDC_FORMULA0 + channel, text);
        command(IDC_FORMULA0 + channel, kEditChanged);
    }
    // Text put into a formula field as a paste over its selection (`keep` characters before
    // it) does in the Windows field: one that would overflow the limit is reported first, then
    // cut to fit; then the change, then what the handlers posted.
    void paste(int channel, size_t keep, const std::string& text) {
        const int id = IDC_FORMULA0 + channel;
        std::string result = port.at(id).text.substr(0, keep) + text;
        const auto limit = static_cast<size_t>(port.at(id).textLimit);
        // A limit of 0 means that none was set, so nothing is reported or cut.
        if (limit > 0 && result.size() > limit) {
            // Sent while the field still holds its old text, which is the last moment at which a
            // handler can read it.
            command(id, kEditFull);
            // The characters before the selection were there already, so the cut never goes below
            // them.
            result.resize(std::max(limit, keep));
        }
        port.find(id)->text = result;
        command(id, kEditChanged);
        // Counts by index because a command may post another one: that could move the vector's
        // storage, and the added entry must be handled in this same loop.
        for (size_t i = 0; i < port.posted.size(); ++i) {
            command(port.posted[i].first, port.posted[i].second);
        }
        port.posted.clear();
    }
    FilterState& state() { return instance.state(); }
    ParamBlock& params() { return instance.params(); }
};

// The fields hold what a formula holds; text that would not fit is refused, never cut.
TEST_F(EditorTest, FormulaFieldsRefuseTextLongerThanAFormulaHolds) {
    open();
    for (int c = 0; c < 4; ++c) EXPECT_EQ(port.at(IDC_FORMULA0 + c).textLimit, 1023) << c;
    const std::string fits = std::string(1020, ' ') + "100";  // 1023 characters
    // Exactly at the limit, 1020 + 3 = 1023, so no overflow is reported and the text goes in
    // whole.
    paste(0, 0, fits);
    tick();
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(std::string(params().formula[0]), fits);

    // 1020 blanks and "1000": cut to fit it would be 100, and the preview's blue with it.
    paste(1, 1, std::string(1020, ' ') + "1000");
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              "A formula holds at most 1023 characters: the text that did not fit was refused, "
              "and the formula is as it was. | Tinctor");
    // The field is back to its whole old text, with none of the blanks left behind.
    EXPECT_EQ(port.at(IDC_FORMULA0 + 1).text, "g");
    // The tick reads the fields again, which shows that the refused text does not reach the block
    // later either.
    tick();
    EXPECT_STREQ(params().formula[1], "g");
    EXPECT_EQ(port.beeps, 0);

    // A key typed into a full field changes nothing: a beep, no message.
    paste(0, fits.size(), "1");
    // 1023 characters kept and one added make 1024, one over the limit, and the cut gives back the
    // very text that was there. That is how a single key in a full field differs from a paste.
    EXPECT_EQ(port.beeps, 1);
    // Still the one message of the refused paste above.
    EXPECT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.at(IDC_FORMULA0).text, fits);
}

TEST_F(EditorTest, OpensWithTheFormulasCompiledAndTheControlsInPlace) {
    open();
    // Channels run in the order blue, green, red, alpha, and the control ids follow it:
    // IDC_FORMULA0 + 2 is red.
    const char* const expected[4] = {"b", "g", "r", "a"};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(port.at(IDC_FORMULA0 + c).text, expected[c]);
        // The unary plus passes a promoted copy, so the macro binds no reference to the field
        // itself and a small integer prints as a number.
        EXPECT_EQ(+state().status.failed[c], 0);
        EXPECT_TRUE(hasValidProgramMarker(state().program[c]));
    }
    EXPECT_EQ(+state().needsCompile, 0);
    EXPECT_EQ(+state().previewDirty, 1);  // compiled before the first paint, drawn by it
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(port.at(IDC_MAP_LABEL0 + i).text, "Map " + std::to_string(i));
    }
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(port.at(IDC_SLIDER_NAME0 + s).visible);
        // The placeholder's id is gone once the slider has taken its place under an id of its own.
        EXPECT_FALSE(port.hasControl(IDC_SLIDER_PLACEHOLDER0 + s));
        const MemoryControl& slider = port.at(IDC_SLIDER0 + s);
        EXPECT_TRUE(slider.slider);
        EXPECT_EQ(slider.sliderKind, SliderKind::Value);
        EXPECT_EQ(slider.sliderStyle, 0x0053u);
        EXPECT_EQ(slider.maximum, 255);
        EXPECT_EQ(port.at(IDC_SLIDER_VALUE0 + s).text, "0");
    }
    EXPECT_EQ(port.at(IDC_SCRUBBER).sliderKind, SliderKind::Scrubber);
    EXPECT_EQ(port.windowText, "Tinctor Settings");
    EXPECT_TRUE(port.timerRunning);
    EXPECT_EQ(port.timerMilliseconds, 250);
    // Compares every byte of the block, not just the strings up to their NUL. Cancel depends on
    // this copy being complete.
    EXPECT_EQ(std::memcmp(&instance.editor.paramBackup, &params(), sizeof params()), 0);

    // The preview, the scrubber under it and Animate Preview under that, at the right edge.
    const HostRect preview = port.at(IDC_PREVIEW).rect;
    EXPECT_TRUE(port.at(IDC_PREVIEW).visible);
    EXPECT_EQ(preview.right, port.client.right - 6);
    // The 80 x 60 image is shown at twice its size, 160 x 120, so its proportions are kept.
    EXPECT_EQ(preview.right - preview.left, 160);
    EXPECT_EQ(preview.bottom - preview.top, 120);
    EXPECT_EQ(preview.top, 8);
    const HostRect scrubber = port.at(IDC_SCRUBBER).rect;
    EXPECT_EQ(scrubber.left, preview.left);
    EXPECT_EQ(scrubber.top, preview.bottom + 4);
    EXPECT_EQ(scrubber.right - scrubber.left, 160);
    const HostRect animate = port.at(IDC_ANIMATE).rect;
    EXPECT_EQ(animate.right, port.client.right - 10);
    EXPECT_EQ(animate.top, scrubber.bottom + 7);

    // Opening draws nothing by itself; the first paint has to be sent, and it clears the dirty
    // flag.
    onEditorPaint(port, instance.editor);
    ASSERT_EQ(port.previews.size(), 1u);
    EXPECT_EQ(+state().previewDirty, 0);
    EXPECT_EQ(port.previews[0].target.left, preview.left);
    EXPECT_EQ(port.previews[0].source.right, 80);
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(port.at(IDC_ERROR0 + c).visible) << c;
}

// The scrubber's positions reach the clip's frames 0..total - 1 and no further; a clip of more
// frames than a slider has positions spreads them over the positions.
TEST_F(EditorTest, ScrubberPositionsMapOntoTheFramesOfTheClip) {
    // For a clip of `total` frames, `maximum` is the scrubber's last position, and each pair gives
    // a position and the frame it must select.
    struct Case {
        int32_t total;
        int maximum;
        std::vector<std::pair<int, int32_t>> positionFrames;
    };
    // Up to 65536 frames, position and frame are equal. Beyond that the frame is position * (total
    // - 1) / 65535 without its fraction: for 70000 frames, 32768 * 69999 / 65535 gives 35000. That
    // product, 2293727232, is already too large for a signed 32-bit integer. A clip of 0 frames
    // behaves as one of a single frame.
    const Case cases[] = {
        {80, 79, {{0, 0}, {33, 33}, {79, 79}}},
        {1, 0, {{0, 0}}},
        {0, 0, {{0, 0}}},
        {65536, 65535, {{1, 1}, {65535, 65535}}},
        {70000, 65535, {{1, 1}, {32768, 35000}, {65534, 69997}, {65535, 69999}}},
        {INT32_MAX, 65535, {{1, 32768}, {65535, INT32_MAX - 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        MemoryPort fresh(IDD_EDITOR);
        // Set before the dialog opens, because the scrubber's range is expected to be in place
        // right after initialisation.
        instance.host.record()->total = c.total;
        initEditorDialog(fresh, instance.editor);
        EXPECT_EQ(fresh.at(IDC_SCRUBBER).maximum, c.maximum);
        EXPECT_EQ(fresh.at(IDC_SCRUBBER).position, 0);
        for (const auto& [position, frame] : c.positionFrames) {
            fresh.setSliderPosition(IDC_SCRUBBER, position);
            onEditorCommand(fresh, instance.editor, IDC_SCRUBBER, 0);
            EXPECT_EQ(instance.host.record()->part, frame) << position;
            // The way back may not simply drop the fraction: 35000 * 65535 / 69999 is 32767.97,
            // and the slider would slip from 32768 to 32767 when it is set from the frame.
            EXPECT_EQ(positionOfFrame(c.total, frame), position) << "and back";
        }
    }
}

TEST_F(EditorTest, SliderThatCannotBeCreatedIsReportedAndTheDialogOpens) {
    // One value slider and the scrubber fail. The scrubber's placeholder has the same id as the
    // slider that replaces it.
    port.failingPlaceholders = {IDC_SLIDER_PLACEHOLDER0 + 2, IDC_SCRUBBER};
    open();
    // One message for each slider that failed, not one for the dialog.
    EXPECT_EQ(port.messages.size(), 2u);
    EXPECT_EQ(port.messages[0], "An error occured while trying to create the dialog. | Tinctor");
    EXPECT_FALSE(port.hasControl(IDC_SLIDER0 + 2));
    // A failure does not stop the loop: the slider after the failed one is still made.
    EXPECT_TRUE(port.hasControl(IDC_SLIDER0 + 3));
}

TEST_F(EditorTest, CaptionCutsATitleTooLongForIt) {
    ParamBlock p{};
    // Without a NUL, a plain %s would read on past the title into the fields behind it, so the
    // formatter has to bound the read.
    std::memset(p.title, 'T', sizeof p.title);  // no NUL at all
    char caption[256];
    formatCaption(caption, sizeof caption, "%s Settings", p.title);
    EXPECT_EQ(std::strlen(caption), 255u);
    // The title is what gives way: 255 characters less the 9 of " Settings" leave 246 of the
    // title, and the ending stays whole.
    EXPECT_EQ(std::string(caption).substr(246), " Settings");
    // setField clears the whole field first, so none of the earlier letters remain behind "Glow".
    setField(p.title, "Glow");
    formatCaption(caption, sizeof caption, "%s Settings", p.title);
    EXPECT_STREQ(caption, "Glow Settings");
}

TEST_F(EditorTest, TypingCompilesAtTheNextTickNotAtEveryKey) {
    open();
    typeFormula(0, "b +");
    command(IDC_FORMULA0, kEditLostFocus);  // other notifications change nothing
    // The block keeps the old formula until the tick; typing has only raised needsCompile.
    EXPECT_STREQ(params().formula[0], "b");
    EXPECT_EQ(+state().status.failed[0], 0);
    EXPECT_EQ(+state().needsCompile, 1);
    tick();
    // A formula that fails is still stored in the block, so the text survives although it has no
    // working program.
    EXPECT_STREQ(params().formula[0], "b +");
    EXPECT_EQ(+state().status.failed[0], 1);
    EXPECT_EQ(+state().needsCompile, 0);
    EXPECT_TRUE(port.at(IDC_ERROR0).visible);
    // The tick also draws, even with a failing formula, and no paint was sent here.
    EXPECT_EQ(port.previews.size(), 1u);

    // The error button selects the span; that of a channel that compiled does nothing.
    command(IDC_ERROR0 + 1);
    // Zero means that no control has been given the focus.
    EXPECT_EQ(port.focused, 0);
    command(IDC_ERROR0);
    EXPECT_EQ(port.focused, IDC_FORMULA0);
    EXPECT_EQ(port.at(IDC_FORMULA0).selectionStart, state().status.errorStart[0]);
    EXPECT_EQ(port.at(IDC_FORMULA0).selectionEnd, state().status.errorEnd[0]);
    EXPECT_GT(+state().status.errorEnd[0], 0);
}

TEST_F(EditorTest, SingleExpressionCompilesAtOnceAndAgainAtTheNextTick) {
    open();
    // Block and field now disagree on purpose: "a +" fails and "a" compiles, so the failed flag
    // shows which of the two a compile has read.
    setFormula(params(), 3, "a +");  // differs from the field, which still shows "a"
    port.setCheck(IDC_SINGLE, true);
    command(IDC_SINGLE);
    EXPECT_EQ(+params().singleExpression, 1);
    EXPECT_EQ(+state().status.failed[3], 1);  // compiled at once, from the block
    // The compile at once does not settle the matter; the flag stays up so that the next tick
    // reads the fields.
    EXPECT_EQ(+state().needsCompile, 1);
    for (int id : {IDC_FORMULA0, IDC_FORMULA0 + 1, IDC_FORMULA0 + 2, IDC_LABEL_R, IDC_LABEL_G,
                   IDC_LABEL_B, IDC_LABEL_A}) {
        EXPECT_FALSE(port.at(id).visible) << id;
    }
    // The alpha formula is the one that single-expression mode runs, so its field stays while the
    // other three and the channel labels go.
    EXPECT_TRUE(port.at(IDC_FORMULA0 + 3).visible);
    tick();
    EXPECT_STREQ(params().formula[3], "a");  // and again from the fields
    EXPECT_EQ(+state().status.failed[3], 0);

    port.setCheck(IDC_SINGLE, false);
    command(IDC_SINGLE);
    EXPECT_EQ(+params().singleExpression, 0);
    EXPECT_TRUE(port.at(IDC_LABEL_A).visible);
}

// `single` becomes the block's singleExpression, and `text` is the failing formula typed into the
// field of `channel`. `name` ends the test's name, so it must be unique and made of letters,
// digits or underscores.
struct FailingOkCase {
    const char* name;
    int single;
    int channel;
    const char* text;
};

class OkWithAFailingFormula : public EditorTest,
                              public ::testing::WithParamInterface<FailingOkCase> {};

TEST_P(OkWithAFailingFormula, SelectsTheSpanBeepsAndStaysOpen) {
    const FailingOkCase& c = GetParam();
    // Set before opening, so the dialog starts in the mode of the case and no check box command is
    // needed.
    params().singleExpression = c.single;
    open();
    port.type(IDC_FORMULA0 + c.channel, c.text);  // OK reads the fields itself
    command(kIdOk);
    // The result stays 0 as long as the logic has not ended the dialog.
    EXPECT_EQ(port.result, 0);
    EXPECT_EQ(port.beeps, 1);
    EXPECT_EQ(port.focused, IDC_FORMULA0 + c.channel);
    EXPECT_EQ(+state().status.failed[c.channel], 1);
    const MemoryControl& field = port.at(IDC_FORMULA0 + c.channel);
    EXPECT_EQ(field.selectionStart, state().status.errorStart[c.channel]);
    EXPECT_EQ(field.selectionEnd, state().status.errorEnd[c.channel]);
    EXPECT_TRUE(port.at(IDC_ERROR0 + c.channel).visible);

    // The same dialog goes on after the failure: once the field is corrected, a second OK must
    // read it anew and end with 1.
    port.type(IDC_FORMULA0 + c.channel, "128");
    command(kIdOk);
    EXPECT_EQ(port.result, 1);
    EXPECT_STREQ(params().formula[c.channel], "128");
}

INSTANTIATE_TEST_SUITE_P(Cases, OkWithAFailingFormula,
                         ::testing::Values(FailingOkCase{"Blue", 0, 0, "b + ("},
                                           FailingOkCase{"Alpha", 0, 3, "x y"},
                                           FailingOkCase{"ShownFieldInSingleMode", 1, 3, "1 +"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Single-expression mode runs only the alpha formula: a failing hidden one shows no error
// button, takes no focus and does not hold OK, and it is kept as it was typed.
TEST_F(EditorTest, HiddenFormulasOfSingleExpressionModeDoNotCount) {
    open();
    // The typed text is still only in the field when the mode changes. The tick below reads the
    // hidden field too, which is why failed[2] is set although no button shows it.
    typeFormula(2, "r +");
    port.setCheck(IDC_SINGLE, true);
    command(IDC_SINGLE);
    tick();
    EXPECT_EQ(+state().status.failed[2], 1);
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(port.at(IDC_ERROR0 + c).visible) << c;
    typeFormula(3, "a +");
    tick();
    EXPECT_TRUE(port.at(IDC_ERROR0 + 3).visible);
    EXPECT_FALSE(port.at(IDC_ERROR0 + 2).visible);
    // Typed without a notification or a tick; OK has to pick up the corrected text by itself.
    port.type(IDC_FORMULA0 + 3, "255");
    command(kIdOk);
    EXPECT_EQ(port.result, 1);
    EXPECT_EQ(port.beeps, 0);
    EXPECT_EQ(port.focused, 0);
    // The failing text is in the block as well as in the hidden field, so changing the mode loses
    // nothing.
    EXPECT_STREQ(params().formula[2], "r +");
    EXPECT_EQ(port.at(IDC_FORMULA0 + 2).text, "r +");

    // Back in four-channel mode the failing formula counts again.
    port.result = 0;
    port.setCheck(IDC_SINGLE, false);
    // No formula was retyped in between, so what holds the next OK is the text left in the red
    // field.
    command(IDC_SINGLE);
    command(kIdOk);
    EXPECT_EQ(port.result, 0);
    EXPECT_EQ(port.focused, IDC_FORMULA0 + 2);
    EXPECT_TRUE(port.at(IDC_ERROR0 + 2).visible);
}

TEST_F(EditorTest, OkOfACustomFilterEndsAtOnce) {
    params().standalone = 1;
    // The same formula would hold the editor open for a filter that is not standalone; here OK
    // returns 1 without a beep.
    setFormula(params(), 0, "b +");
    open();
    command(kIdOk);
    EXPECT_EQ(port.result, 1);
    EXPECT_EQ(port.beeps, 0);
}

TEST_F(EditorTest, CancelRestoresEveryFieldAndCompilesTheRestoredFormulas) {
    // Set before opening, so this is part of the backup and Cancel must bring it back, not clear
    // it.
    setField(params().author, "someone");
    open();
    // The reference copy is taken after opening and before the first edit.
    const ParamBlock before = params();
    typeFormula(0, "255");
    port.setSliderPosition(IDC_SLIDER0 + 4, 99);
    command(IDC_SLIDER0 + 4);
    port.setCheck(IDC_SINGLE, true);
    command(IDC_SINGLE);
    // Stands in for the build dialog and changes fields that the editor has no controls for, so
    // that restoring only the editor's own fields would not be enough.
    port.nestedDialog = [&](int, const DialogBinding& b) {
        setField(b.params->title, "Changed");
        b.params->hasControls = 1;
        return 1;
    };
    command(IDC_BUILD);
    tick();
    // These two stop the test if the edits never reached the block; otherwise the comparison after
    // Cancel would hold without anything having been restored.
    ASSERT_STREQ(params().formula[0], "255");
    ASSERT_EQ(+params().sliderValue[4], 99);

    command(kIdCancel);
    EXPECT_EQ(port.result, 2);
    EXPECT_EQ(std::memcmp(&params(), &before, sizeof before), 0);
    // The programs belong to the restored formulas again.
    FilterState fresh{};
    // Compiles the restored formulas into an empty state. Equal program bytes show that Cancel
    // compiled again and did not leave the program of "255" behind.
    compileAll(&fresh, &params());
    EXPECT_EQ(std::memcmp(&fresh.program, &state().program, sizeof fresh.program), 0);
    // Ending the dialog only records a result in the port; the timer is stopped by the destroy
    // handler.
    onEditorDestroy(port);
    EXPECT_FALSE(port.timerRunning);
}

TEST_F(EditorTest, SliderMoveUpdatesItsLabelAndValue) {
    open();
    port.setSliderPosition(IDC_SLIDER0 + 6, 200);
    // Opening leaves the flag at 1, so it is cleared here to show that the slider's command raises
    // it.
    state().previewDirty = 0;
    command(IDC_SLIDER0 + 6);
    EXPECT_EQ(port.at(IDC_SLIDER_VALUE0 + 6).text, "200");
    EXPECT_EQ(port.at(IDC_SLIDER_VALUE0 + 6).repaints, 1);
    EXPECT_EQ(+params().sliderValue[6], 200);
    EXPECT_EQ(+state().previewDirty, 1);

    port.setSliderPosition(IDC_SCRUBBER, 33);
    command(IDC_SCRUBBER);
    // The clip has 80 frames, few enough for position 33 to be frame 33 itself.
    EXPECT_EQ(instance.host.record()->part, 33);
}

// Nine steps from the first frame to the last, never past it, also where a 32-bit product of
// the frame count and the step would wrap.
TEST_F(EditorTest, AnimationStepsThroughNinthsOfTheClip) {
    // `parts` lists the frame expected after each tick, starting with the first tick after the box
    // is checked.
    struct Case {
        int32_t total;
        std::vector<int32_t> parts;
    };
    // Step k of 0 to 8 gives k * (total - 1) / 8 without its fraction, and 8 is followed by 0. For
    // 80 frames, step 1 is 79 / 8 = 9 and step 8 is 79. In the last row step 4 needs 4 * 2^29 =
    // 2^31, one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {80, {9, 19, 29, 39, 49, 59, 69, 79, 0, 9}},
        {7, {0, 1, 2, 3, 3, 4, 5, 6, 0}},
        {1, {0, 0}},
        {(1 << 29) + 1, {1 << 26, 1 << 27, 3 << 26, 1 << 28, 5 << 26, 6 << 26, 7 << 26, 1 << 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        instance.host.record()->total = c.total;
        MemoryPort fresh(IDD_EDITOR);
        initEditorDialog(fresh, instance.editor);
        // A leftover step, to show that checking the box starts again from 0. The first tick then
        // moves on before it sets the frame, so the lists begin with step 1.
        state().animateStep = 5;
        fresh.setCheck(IDC_ANIMATE, true);
        onEditorCommand(fresh, instance.editor, IDC_ANIMATE, 0);
        EXPECT_EQ(+state().animateStep, 0);
        for (int32_t part : c.parts) {
            onEditorTimer(fresh, instance.editor);
            EXPECT_EQ(instance.host.record()->part, part);
            // The scrubber has to follow the animation, or it would show a different frame from
            // the preview.
            EXPECT_EQ(fresh.at(IDC_SCRUBBER).position, positionOfFrame(c.total, part));
        }
        fresh.setCheck(IDC_ANIMATE, false);
        onEditorCommand(fresh, instance.editor, IDC_ANIMATE, 0);
        const int32_t last = instance.host.record()->part;
        // A tick after the box is cleared must leave the frame where the animation stopped.
        onEditorTimer(fresh, instance.editor);
        EXPECT_EQ(instance.host.record()->part, last);
    }
}

TEST_F(EditorTest, FileAndBuildDialogsPauseTheAnimation) {
    open();
    port.setCheck(IDC_ANIMATE, true);
    command(IDC_ANIMATE);
    int seenTemplate = 0;
    DialogBinding seen{};
    // Minus one is no state of the flag, so it shows if the nested dialog was never run.
    int16_t animateInside = -1;
    port.nestedDialog = [&](int templateId, const DialogBinding& b) {
        seenTemplate = templateId;
        seen = b;
        // Read while the nested dialog is open; after it returns, the flag has already been put
        // back.
        animateInside = state().animate;
        return 2;
    };
    command(IDC_BUILD);
    EXPECT_EQ(seenTemplate, IDD_BUILD);
    EXPECT_EQ(seen.sliderOnly, 0);
    EXPECT_EQ(seen.video, instance.binding.video);
    EXPECT_EQ(seen.params, instance.binding.params);
    EXPECT_EQ(animateInside, 0);
    EXPECT_EQ(+state().animate, 1);
    // The port has no file answers queued, and it reports that as a cancelled dialog.
    command(IDC_LOAD);  // the file dialog is cancelled
    EXPECT_EQ(+state().animate, 1);
    EXPECT_EQ(port.fileDialogs.size(), 1u);
    // A cancelled file dialog is not an error, so no message may appear.
    EXPECT_TRUE(port.messages.empty());
}

TEST_F(EditorTest, BuildWithAFailingFormulaOpensNoBuildDialog) {
    open();
    int builds = 0;
    // The comma counts the call and then returns 2, the value of a cancelled dialog.
    port.nestedDialog = [&](int, const DialogBinding&) { return ++builds, 2; };
    // No change notification is sent either, so only Build reading the fields itself can find the
    // failing text.
    port.type(IDC_FORMULA0 + 1, "g +");  // not yet read by a tick
    command(IDC_BUILD);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(port.beeps, 1);
    EXPECT_EQ(port.focused, IDC_FORMULA0 + 1);
    EXPECT_EQ(port.at(IDC_FORMULA0 + 1).selectionEnd, state().status.errorEnd[1]);
    EXPECT_TRUE(port.at(IDC_ERROR0 + 1).visible);

    port.type(IDC_FORMULA0 + 1, "g + 1");
    command(IDC_BUILD);
    EXPECT_EQ(builds, 1);
    // Still the one beep of the first attempt.
    EXPECT_EQ(port.beeps, 1);
    EXPECT_FALSE(port.at(IDC_ERROR0 + 1).visible);
}

// At namespace scope so that the hook's lambda can read it without a capture.
bool gInputWaiting = false;

TEST_F(EditorTest, PreviewStoppedByInputIsDrawnAtTheNextTick) {
    // The first byte of each pixel is blue, the channel of formula 0, and it repeats every 256
    // pixels.
    for (int i = 0; i < 80 * 60; ++i) instance.host.srcPixels[4 * i] = static_cast<uint8_t>(i);
    setFormula(params(), 0, "255 - b");
    open();
    gInputWaiting = true;
    native::setInputWaitingHook([] { return gInputWaiting; });
    onEditorPaint(port, instance.editor);
    EXPECT_TRUE(port.previews.empty());
    // The flag must survive the broken-off drawing, or the next tick would see nothing to do and
    // the preview would stay empty.
    EXPECT_EQ(+state().previewDirty, 1);
    gInputWaiting = false;
    tick();
    // Taken out before the first ASSERT, which could leave the test early and pass the hook on to
    // later tests.
    native::setInputWaitingHook(nullptr);
    ASSERT_EQ(port.previews.size(), 1u);
    EXPECT_EQ(+state().previewDirty, 0);
    const RecordedPreview& p = port.previews[0];
    EXPECT_EQ(p.target.right - p.target.left, 160);
    EXPECT_EQ(p.target.bottom - p.target.top, 120);
    // The pixels recorded are those of the 80 x 60 source, 19200 bytes, not of the doubled target.
    ASSERT_EQ(p.pixels.size(), 80u * 60 * 4);
    for (int i : {0, 1, 200, 80 * 60 - 1}) {
        // Both casts matter: pixel 4799 holds 4799 mod 256 = 191, so the result is 64. Without the
        // outer cast the difference would be an int.
        EXPECT_EQ(p.pixels[4 * i], static_cast<uint8_t>(255 - static_cast<uint8_t>(i))) << i;
    }
    tick();  // nothing changed: nothing drawn
    EXPECT_EQ(port.previews.size(), 1u);
}

// The inherited helpers act on the editor's port, so these tests call the handlers with `sliders`
// instead.
class SliderDialogTest : public EditorTest {
  protected:
    MemoryPort sliders{IDD_SLIDERS};

    void openSliders() {
        // The one dialog logic serves both templates and is told here, before initialisation, that
        // this is the slider dialog.
        instance.editor.binding.sliderOnly = 1;
        initEditorDialog(sliders, instance.editor);
    }
};

TEST_F(SliderDialogTest, ShowsTheEnabledMapAndSliderWithTheirNames) {
    params().standalone = 1;
    params().hasControls = 1;
    // Map i takes sliders 2i and 2i + 1, so map 1 brings sliders 2 and 3 into view although slider
    // 3 is not enabled.
    params().mapEnabled[1] = 1;
    params().sliderEnabled[5] = 1;
    params().sliderEnabled[2] = 1;  // taken by map 1: no name of its own
    setField(params().mapName[1], "Curve");
    setField(params().sliderName[5], "Strength:");
    setField(params().author, "by someone");
    // Each slider has a value of its own, so a value stored under the wrong index would show.
    for (int s = 0; s < 8; ++s) params().sliderValue[s] = 10 + s;
    openSliders();
    EXPECT_EQ(sliders.at(IDC_MAP_LABEL0 + 1).text, "Curve");
    EXPECT_TRUE(sliders.at(IDC_MAP_LABEL0 + 1).visible);
    EXPECT_EQ(sliders.at(IDC_SLIDER_NAME0 + 5).text, "Strength:");
    EXPECT_EQ(sliders.at(IDC_AUTHOR).text, "by someone");
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        const bool shown = s == 2 || s == 3 || s == 5;
        EXPECT_EQ(sliders.hasControl(IDC_SLIDER0 + s), shown);
        EXPECT_EQ(sliders.at(IDC_SLIDER_VALUE0 + s).visible, shown);
        EXPECT_EQ(sliders.at(IDC_SLIDER_NAME0 + s).visible, s == 5);
    }
    for (int i : {0, 2, 3}) EXPECT_FALSE(sliders.at(IDC_MAP_LABEL0 + i).visible);
    EXPECT_EQ(sliders.windowText, "Tinctor Settings");
    // This template has no such check box, so the shared logic must cope with controls that do not
    // exist.
    EXPECT_FALSE(sliders.hasControl(IDC_SINGLE));

    // Moving a slider keeps the values of the sliders that are not shown.
    sliders.setSliderPosition(IDC_SLIDER0 + 5, 200);
    onEditorCommand(sliders, instance.editor, IDC_SLIDER0 + 5, 0);
    EXPECT_EQ(+params().sliderValue[5], 200);
    EXPECT_EQ(+params().sliderValue[2], 12);
    // Sliders that are not shown have no control to read. Taking the port's answer of 0 for them
    // would wipe their stored values.
    for (int s : {0, 1, 4, 6, 7}) EXPECT_EQ(+params().sliderValue[s], 10 + s) << s;
}

}  // namespace

namespace {

// Names are shown as the builder stored them: "&" as itself, and a name longer than its label
// ends in "..." on one line rather than losing its second word.
TEST_F(SliderDialogTest, NamesShowTheirAmpersandsAndAnEndWhereTheyAreCut) {
    params().standalone = 1;
    params().hasControls = 1;
    params().mapEnabled[0] = 1;
    // Sliders 4 and 7 lie outside map 0, which takes 0 and 1, so both show names of their own.
    params().sliderEnabled[4] = 1;
    params().sliderEnabled[7] = 1;
    setField(params().mapName[0], "Contrast &Map");
    setField(params().sliderName[4], "R&D level");
    setField(params().sliderName[7], "A&&B");
    openSliders();
    EXPECT_EQ(sliders.shownText(IDC_MAP_LABEL0), "Contrast &Map");
    EXPECT_EQ(sliders.shownText(IDC_SLIDER_NAME0 + 4), "R&D level");
    EXPECT_EQ(sliders.shownText(IDC_SLIDER_NAME0 + 7), "A&&B");
    for (int s = 0; s < 8; ++s) EXPECT_TRUE(sliders.at(IDC_SLIDER_NAME0 + s).endEllipsis) << s;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sliders.at(IDC_MAP_LABEL0 + i).endEllipsis) << i;
}

}  // namespace
