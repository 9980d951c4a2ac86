// The editor and slider dialog logic: initialisation, the command table, the timer tick and the
// repaint. The moves between the controls and the parameter block are in editor_controls.cpp.
#include "ui/editor_dialog.h"

#include <cstdio>
#include <cstring>

#include "compiler/channel.h"
#include "host/platform.h"
#include "resources/h/resource.h"
#include "ui/build_dialog.h"
#include "ui/error_box.h"
#include "ui/field_text.h"
#include "ui/scrubber_scale.h"
#include "ui/settings_commands.h"

namespace {

// Runs the editor and the slider dialog from opening to closing. Initialisation backs up the
// block, builds and fills the controls, compiles and starts the timer. After that, edits mostly
// just raise flags in the filter state: needsCompile for formulas and the mode, previewDirty for
// sliders and the scrubber. The timer tick then reads the fields, compiles and draws, so a burst
// of typing costs one compile per tick. OK and Build do not wait for the tick but compile at once,
// and Cancel restores the backup.
constexpr int kChannels = 4;
constexpr int kSliders = 8;
constexpr int kMaps = 4;
constexpr int kCaptionCapacity = 256;
constexpr uint32_t kScrubberStyle = 0x0002;
constexpr uint32_t kSliderStyle = 0x0053;
// Subtracted from a slider's id, this gives the id of its value label: slider 2 is 403, and 403 -
// 278 = 125, the label 123 + 2.
constexpr int kSliderValueLabelOffset = IDC_SLIDER0 - IDC_SLIDER_VALUE0;  // 278
// Posted after kEditFull, for when the field has taken what fit.
constexpr int kEditFullSettled = 0x7F01;

// A slider that cannot be created costs a message but does not stop the rest. The scrubber takes
// over its placeholder's id, while the value sliders get ids of their own, by which the other
// functions address them.
void createSliders(DialogPort& port, const DialogBinding& b) {
    if (port.replaceWithSlider(IDC_SCRUBBER, IDC_SCRUBBER, kScrubberStyle, SliderKind::Scrubber)) {
        port.setSliderRange(IDC_SCRUBBER, 0, scrubberMaximum(b.video->total));
        port.setSliderPosition(IDC_SCRUBBER, 0);
    } else {
        showErrorBox(port, b.params, IDS_DIALOG_ERROR);
    }
    for (int i = 0; i < kSliders; ++i) {
        if (port.replaceWithSlider(IDC_SLIDER_PLACEHOLDER0 + i, IDC_SLIDER0 + i, kSliderStyle,
                                   SliderKind::Value)) {
            port.setSliderRange(IDC_SLIDER0 + i, 0, 255);
        } else {
            showErrorBox(port, b.params, IDS_DIALOG_ERROR);
        }
    }
}

// The slider dialog shows only what the builder enabled: a map with its two sliders under the
// map's name, or a slider under its own name.
void chooseVisibleControls(DialogPort& port, const ParamBlock* p) {
    // Marks the sliders that stay. Map i owns sliders 2i and 2i + 1, so map 1 takes sliders 2 and
    // 3.
    bool taken[kSliders] = {};
    for (int i = 0; i < kMaps; ++i) {
        if (p->mapEnabled[i] == 0) continue;
        taken[2 * i] = true;
        taken[2 * i + 1] = true;
        setFieldText(port, IDC_MAP_LABEL0 + i, p->mapName[i]);
        port.show(IDC_MAP_LABEL0 + i, true);
    }
    for (int s = 0; s < kSliders; ++s) {
        // A slider already taken by a map stays on screen but loses its own name label, even if it
        // is enabled itself: the map's name stands for both.
        if (p->sliderEnabled[s] != 0 && !taken[s]) {
            taken[s] = true;
            setFieldText(port, IDC_SLIDER_NAME0 + s, p->sliderName[s]);
        } else {
            port.show(IDC_SLIDER_NAME0 + s, false);
        }
    }
    for (int s = 0; s < kSliders; ++s) {
        if (taken[s]) continue;
        port.show(IDC_SLIDER_VALUE0 + s, false);
        // Once the control is gone, getSliderValues finds no such id and leaves the slider's value
        // in the block as it was.
        port.destroyControl(IDC_SLIDER0 + s);
    }
    setFieldText(port, IDC_AUTHOR, p->author);
}

void selectError(DialogPort& port, const FilterState* state, int channel) {
    port.select(IDC_FORMULA0 + channel, state->status.errorStart[channel],
                state->status.errorEnd[channel]);
    port.focus(IDC_FORMULA0 + channel);
}

// The check that OK and Build make: the fields as they are now, compiled. At the first failing
// formula that runs, its error span is selected and a beep sounds: false. A hidden formula that
// single-expression mode does not run counts for nothing.
bool formulasCompile(DialogPort& port, const DialogBinding& b) {
    getFormulaTexts(port, b.params);
    compileAll(b.state, b.params);
    // Comes before the search for the first failure, so that the error buttons of all failing
    // channels are up to date even though just one span gets selected.
    updateErrorButtons(port, b);
    for (int c = 0; c < kChannels; ++c) {
        if (b.state->status.failed[c] != 0 && formulaRuns(b.params, c)) {
            selectError(port, b.state, c);
            port.beep();
            return false;
        }
    }
    return true;
}

void onOk(DialogPort& port, const DialogBinding& b) {
    // With standalone set, the dialog closes without reading or compiling the formula fields.
    if (b.params->standalone == 0 && !formulasCompile(port, b)) return;
    port.endDialog(1);
}

// The programs are compiled again from the restored formulas, so that they never belong to
// formulas the user abandoned.
void onCancel(DialogPort& port, EditorSession& s) {
    std::memcpy(s.binding.params, &s.paramBackup, sizeof s.paramBackup);
    compileAll(s.binding.state, s.binding.params);
    port.endDialog(2);
}

// Text beyond a formula field's limit: the field takes what fits of it once it has told, so the
// text it held just before is kept here. Once that edit is done a field that changed is put
// back, with a message; one that took nothing (a key typed into a full field) only beeps.
void onFormulaField(DialogPort& port, EditorSession& s, int id, int notification) {
    if (notification == kEditChanged) {
        s.binding.state->needsCompile = 1;
    } else if (notification == kEditFull) {
        s.fullField = id;
        port.getText(id, s.textBeforeFull, sizeof s.textBeforeFull);
        // Posted rather than handled here, because the field still holds its old text at this
        // moment; whether the edit changed anything can be seen only after it is done.
        port.postCommand(id, kEditFullSettled);
    } else if (notification == kEditFullSettled && s.fullField == id) {
        // Clearing the id makes a second posted command for the same field do nothing, so one
        // overflow gives one message or beep.
        s.fullField = 0;
        char now[kFormulaCapacity];
        port.getText(id, now, sizeof now);
        if (std::strcmp(now, s.textBeforeFull) == 0) {
            port.beep();
            return;
        }
        port.setText(id, s.textBeforeFull);
        s.binding.state->needsCompile = 1;
        showErrorBox(port, s.binding.params, IDS_LONG_FORMULA);
    }
}

// A module is built only from formulas that compile, as OK accepts only those.
void onBuild(DialogPort& port, EditorSession& s) {
    if (!formulasCompile(port, s.binding)) return;
    // Every path after this reaches resumeAnimation, also when the build dialog is cancelled; a
    // formula that fails returns before anything is suspended.
    suspendAnimation(s);
    if (runBuildDialog(port, s.binding)) onBuildConfirmed(port, s.binding);
    resumeAnimation(s);
}

}  // namespace

// The format's fixed text has priority and the title gives way. With "A %s B" and a capacity of
// 10, two characters stand on either side, leaving 9 - 2 - 2 = 5 for the title, so "Sunset" gives
// "A Sunse B". The format is copied as plain text, so any other percent sign in it stays as it is.
void formatCaption(char* out, size_t capacity, const char* format, const char (&title)[256]) {
    if (capacity == 0) return;
    out[0] = 0;
    const char* hole = std::strstr(format, "%s");
    const size_t formatLength = std::strlen(format);
    if (hole == nullptr) {
        std::snprintf(out, capacity, "%.*s", static_cast<int>(formatLength), format);
        return;
    }
    const size_t before = static_cast<size_t>(hole - format);
    const size_t after = formatLength - before - 2;
    size_t titleLength = strnlen(title, sizeof title);
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge room
    // when the fixed text alone fills the buffer.
    const size_t room = capacity - 1 > before + after ? capacity - 1 - before - after : 0;
    if (titleLength > room) titleLength = room;
    std::snprintf(out, capacity, "%.*s%.*s%s", static_cast<int>(before), format,
                  static_cast<int>(titleLength), title, hole + 2);
}

// Stacks three controls at the right edge, each placed from the one above, so the order matters.
// With a client width of 600 the preview spans 434 to 594 across and 8 to 128 down; a scrubber 20
// high then lies at 132 to 152, and the Animate box starts at 159. Scrubber and box keep their own
// heights.
void layoutPreview(DialogPort& port) {
    const HostRect client = port.clientRect();
    HostRect preview = port.itemRect(IDC_PREVIEW);
    port.show(IDC_PREVIEW, true);
    preview.left = client.right - kPreviewWidth - 6;
    preview.top = 8;
    preview.right = preview.left + kPreviewWidth;
    preview.bottom = preview.top + kPreviewHeight;
    port.moveItem(IDC_PREVIEW, preview);

    HostRect scrubber = port.itemRect(IDC_SCRUBBER);
    const int32_t scrubberHeight = scrubber.bottom - scrubber.top;
    scrubber.left = preview.left;
    scrubber.top = preview.bottom + 4;
    scrubber.right = scrubber.left + kPreviewWidth;
    scrubber.bottom = scrubber.top + scrubberHeight;
    port.moveItem(IDC_SCRUBBER, scrubber);

    HostRect animate = port.itemRect(IDC_ANIMATE);
    const int32_t width = animate.right - animate.left;
    const int32_t height = animate.bottom - animate.top;
    animate.left = client.right - width - 10;
    animate.top = scrubber.bottom + 7;
    animate.right = animate.left + width;
    animate.bottom = animate.top + height;
    port.moveItem(IDC_ANIMATE, animate);
}

void initEditorDialog(DialogPort& port, EditorSession& session) {
    const DialogBinding& b = session.binding;
    // Must come before anything can edit the block, since Cancel copies this back whole.
    std::memcpy(&session.paramBackup, b.params, sizeof session.paramBackup);
    createSliders(port, b);
    layoutPreview(port);
    for (int i = 0; i < kChannels; ++i) port.limitText(IDC_FORMULA0 + i, kFormulaCapacity - 1);
    setFormulaTexts(port, b.params);
    setSliderControls(port, b.params);
    // Has to follow setSliderControls, which sets all eight sliders without asking whether they
    // exist, while this step destroys the unused ones.
    if (b.sliderOnly == 1) chooseVisibleControls(port, b.params);
    port.setCheck(IDC_SINGLE, b.params->singleExpression != 0);
    showFormulaFields(port, b.params);
    compileAll(b.state, b.params);

    char format[kCaptionCapacity];
    if (platform::loadModuleString(IDS_SETTINGS_CAPTION, format, sizeof format) == 0) {
        // The doubled percent sign leaves "%s" in format, so the caption becomes the title alone.
        std::snprintf(format, sizeof format, "%%s");
    }
    char caption[kCaptionCapacity];
    formatCaption(caption, sizeof caption, format, b.params->title);
    port.setWindowText(caption);

    markSaved(session);
    b.state->animate = 0;
    port.startTimer(session.frameInterval > 0 ? session.frameInterval : kTimerMilliseconds);
}

void onEditorCommand(DialogPort& port, EditorSession& session, int id, int notification) {
    const DialogBinding& b = session.binding;
    FilterState* state = b.state;
    ParamBlock* params = b.params;
    if (id == kIdOk) {
        onOk(port, b);
    } else if (id == kIdCancel) {
        onCancel(port, session);
    } else if (id >= IDC_FORMULA0 && id < IDC_FORMULA0 + kChannels) {
        onFormulaField(port, session, id, notification);
    } else if (id >= IDC_ERROR0 && id < IDC_ERROR0 + kChannels) {
        const int c = id - IDC_ERROR0;
        if (state->status.failed[c] != 0) selectError(port, state, c);
    } else if (id == IDC_SINGLE) {
        params->singleExpression = port.isChecked(IDC_SINGLE) ? 1 : 0;
        showFormulaFields(port, params);
        compileAll(state, params);
        // The compile above used the formulas last read into the block. Raising the flag makes the
        // next tick read the fields too, which may hold newer typing.
        state->needsCompile = 1;
    } else if (id == IDC_ANIMATE) {
        state->animate = port.isChecked(IDC_ANIMATE) ? 1 : 0;
        // The tick advances the step before using it, so the nine-step walk begins at step 1 and
        // reaches step 0 after step 8.
        if (state->animate != 0) state->animateStep = 0;
    } else if (id == IDC_LOAD || id == IDC_SAVE) {
        suspendAnimation(session);
        if (id == IDC_LOAD) {
            loadSettings(port, session);
        } else {
            saveSettings(port, session);
        }
        resumeAnimation(session);
    } else if (id == IDC_BUILD) {
        onBuild(port, session);
    } else if (id >= IDC_SLIDER0 && id < IDC_SLIDER0 + kSliders) {
        setSliderValueLabel(port, id - IDC_SLIDER0, static_cast<uint32_t>(port.sliderPosition(id)));
        port.repaint(id - kSliderValueLabelOffset);
        getSliderValues(port, params);
        state->previewDirty = 1;
    } else if (id == IDC_SCRUBBER) {
        b.video->part = frameAtPosition(b.video->total, port.sliderPosition(IDC_SCRUBBER));
        state->previewDirty = 1;
    }
    if (state->needsCompile != 0 || state->previewDirty != 0) port.requestTick();
}

// The order within a tick matters: first the frame advances, then changed formulas are compiled,
// and drawing comes last, so the picture shows the new frame with the new programs.
void onEditorTimer(DialogPort& port, EditorSession& session) {
    const DialogBinding& b = session.binding;
    FilterState* state = b.state;
    if (state->animate != 0 && session.frameInterval > 0) {
        // Testing for at or past the last frame also brings a frame number beyond the clip back to
        // 0.
        b.video->part = b.video->part >= lastFrame(b.video->total) ? 0 : b.video->part + 1;
        state->previewDirty = 1;
    } else if (state->animate != 0) {
        state->animateStep = (state->animateStep + 1) % 9;
        b.video->part = animationFrame(b.video->total, state->animateStep);
        state->previewDirty = 1;
    }
    if (state->needsCompile != 0) {
        getFormulaTexts(port, b.params);
        compileAll(state, b.params);
    }
    if (state->previewDirty != 0) {
        // This ends in drawPreview, which lowers previewDirty unless waiting input stopped the
        // render; in that case the next tick comes here again.
        updateErrorButtons(port, b);
        // The scrubber follows the frame only while the animation runs; otherwise it stays where
        // the user put it.
        if (state->animate != 0) {
            port.setSliderPosition(IDC_SCRUBBER, positionOfFrame(b.video->total, b.video->part));
        }
    }
}

void onEditorPaint(DialogPort& port, EditorSession& session) {
    updateErrorButtons(port, session.binding);
}

void onEditorDestroy(DialogPort& port) {
    port.stopTimer();
}
