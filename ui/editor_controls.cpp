// The moves between the editor's controls and the parameter block, the error buttons and the
// preview, and the pause of the animation: the steps that initialisation, the commands, the
// timer tick and Load and Save share.
#include <cstdio>
#include <cstring>

#include "compiler/channel.h"
#include "engine/render.h"
#include "resources/h/resource.h"
#include "ui/editor_session.h"
#include "ui/field_text.h"

namespace {

// Carries values both ways between the dialog's controls and the parameter block, and turns
// compile results into error buttons, error words and a preview. After a compile,
// updateErrorButtons reads the status in the filter state, passes on the reasons and ends by
// drawing the preview, which clears previewDirty once a render is accepted. Unsaved edits are
// found by comparing the controls with the copy that markSaved took, so that copy must be
// refreshed whenever the block is opened, saved or loaded.
constexpr int kChannels = 4;
constexpr int kSliders = 8;

}  // namespace

// Sixteen bytes are enough: the largest 32-bit value, 4294967295, takes ten digits and a NUL.
void setSliderValueLabel(DialogPort& port, int slider, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    port.setText(IDC_SLIDER_VALUE0 + slider, text);
}

void setFormulaTexts(DialogPort& port, const ParamBlock* params) {
    for (int i = 0; i < kChannels; ++i) {
        setFieldText(port, IDC_FORMULA0 + i, params->formula[i]);
    }
}

// Overwrites the formulas in the block without compiling them, so the programs belong to the older
// texts until the caller runs compileAll.
void getFormulaTexts(DialogPort& port, ParamBlock* params) {
    for (int i = 0; i < kChannels; ++i) {
        port.getText(IDC_FORMULA0 + i, params->formula[i], kFormulaCapacity);
    }
}

void setSliderControls(DialogPort& port, const ParamBlock* params) {
    for (int i = 0; i < kSliders; ++i) {
        port.setSliderPosition(IDC_SLIDER0 + i, params->sliderValue[i]);
        setSliderValueLabel(port, i, static_cast<uint32_t>(params->sliderValue[i]));
    }
}

// A slider that the slider dialog does not show keeps its value.
void getSliderValues(DialogPort& port, ParamBlock* params) {
    for (int i = 0; i < kSliders; ++i) {
        if (port.hasControl(IDC_SLIDER0 + i)) {
            params->sliderValue[i] = port.sliderPosition(IDC_SLIDER0 + i);
        }
    }
}

void showFormulaFields(DialogPort& port, const ParamBlock* params) {
    const bool all = params->singleExpression == 0;
    // The alpha field is missing here because it stays visible in both modes; its label goes with
    // the others, since a single expression is not tied to one channel's letter.
    constexpr int kFourChannelOnly[] = {IDC_FORMULA0, IDC_FORMULA0 + 1, IDC_FORMULA0 + 2,
                                        IDC_LABEL_R,  IDC_LABEL_G,      IDC_LABEL_B,
                                        IDC_LABEL_A};
    for (int id : kFourChannelOnly) port.show(id, all);
}

bool formulaRuns(const ParamBlock* params, int channel) {
    return params->singleExpression == 0 || channel == kChannels - 1;
}

// The compile status keeps the span, not the reason: the failed formula is compiled once more
// into a scratch program for it.
void showCompileErrors(DialogPort& port, const DialogBinding& b) {
    for (int c = 0; c < kChannels; ++c) {
        if (b.state->status.failed[c] == 0 || !formulaRuns(b.params, c)) {
            port.showCompileError(c, nullptr, 0, 0);
            continue;
        }
        const char* text = b.params->formula[c];
        int32_t start = 0;
        int32_t end = static_cast<int32_t>(strnlen(text, kFormulaCapacity - 1));
        // Compiling into a scratch buffer leaves the channel's program in the filter state
        // untouched; the span shown below comes from the stored status, not from this second run.
        uint8_t scratch[kProgramCapacity];
        int32_t capacity = kProgramCapacity;
        CompileReason reason = CompileReason::None;
        compileChannel(text, &start, &end, scratch, &capacity, &reason);
        port.showCompileError(c, compileReasonText(reason), b.state->status.errorStart[c],
                              b.state->status.errorEnd[c]);
    }
}

void updateErrorButtons(DialogPort& port, const DialogBinding& b) {
    for (int c = 0; c < kChannels; ++c) {
        port.show(IDC_ERROR0 + c, b.state->status.failed[c] != 0 && formulaRuns(b.params, c));
    }
    showCompileErrors(port, b);
    drawPreview(port, b);
}

// A render stopped by waiting input leaves previewDirty set: the next tick tries again.
void drawPreview(DialogPort& port, const DialogBinding& b) {
    if (!port.renderPreview(b, port.itemRect(IDC_PREVIEW))) return;
    b.state->previewDirty = 0;
}

bool renderPreviewHere(DialogPort& port, const DialogBinding& b, const HostRect& target) {
    prepareFrame(b.video, b.state, b.params);
    if (!renderFrame(b.video, b.state, b.params)) return false;
    const HostPixMap* destination = hostBlock<HostPixMap>(b.video->destination);
    // Without a destination block nothing is drawn, yet the result is still true: the render did
    // finish, and false would keep the preview due.
    if (destination != nullptr) port.drawPreview(b.video->destination, destination->bounds, target);
    return true;
}

// Reads the controls into a copy, so that asking changes nothing in the block. The mode needs no
// reading, as its check box writes the block at once. Formulas are compared up to their NUL,
// because getText leaves old bytes behind it that would otherwise count as edits.
bool hasUnsavedEdits(DialogPort& port, const EditorSession& session) {
    const ParamBlock& saved = session.savedParams;
    ParamBlock now = *session.binding.params;
    getFormulaTexts(port, &now);
    getSliderValues(port, &now);
    if (now.singleExpression != saved.singleExpression) return true;
    if (std::memcmp(now.sliderValue, saved.sliderValue, sizeof now.sliderValue) != 0) return true;
    for (int c = 0; c < kChannels; ++c) {
        if (std::strncmp(now.formula[c], saved.formula[c], kFormulaCapacity) != 0) return true;
    }
    return false;
}

void markSaved(EditorSession& session) {
    std::memcpy(&session.savedParams, session.binding.params, sizeof session.savedParams);
}

// There is one slot for the saved value, so calls must not nest: with animate at 1, a second
// suspend would store 0 over the 1, and resuming would leave the animation stopped.
void suspendAnimation(EditorSession& session) {
    session.savedAnimate = session.binding.state->animate;
    session.binding.state->animate = 0;
}

void resumeAnimation(EditorSession& session) {
    session.binding.state->animate = static_cast<int16_t>(session.savedAnimate);
}
