// One run of the editor or the slider dialog: what it keeps besides the parameter block it edits,
// and the moves between the controls and that block that its commands share (Load and Save
// among them). The platform that runs the dialog owns the record for as long as the dialog lives.
#pragma once

#include <cstdint>

#include "base/filter_state.h"
#include "base/param_block.h"
#include "ui/dialog_port.h"

struct EditorSession {
    DialogBinding binding;   // the setup call's video record, the filter state, its parameters
    ParamBlock paramBackup;  // the block as the dialog opened; Cancel copies it back
    int32_t savedAnimate;    // `animate` put aside while a file or build dialog runs
    // How Animate Preview walks the clip. 0: nine frames from the first to the last, one at each
    // tick of the 250 ms timer. Otherwise every frame in turn, one at each tick of a timer of
    // this many milliseconds: the clip at its own rate.
    int32_t frameInterval;
    // The sliders, formulas and mode as last opened, saved or loaded: what closing the window
    // would lose is what differs from them.
    ParamBlock savedParams;
    // A formula field that reported text beyond its limit, and what it held just before.
    int32_t fullField;
    char textBeforeFull[kFormulaCapacity];
};

// A session for the binding, with nothing else taken yet.
inline EditorSession makeEditorSession(const DialogBinding& binding) {
    EditorSession s{};
    s.binding = binding;
    return s;
}

// Label 123 + slider shows the value as an unsigned decimal number.
void setSliderValueLabel(DialogPort& port, int slider, uint32_t value);
void setFormulaTexts(DialogPort& port, const ParamBlock* params);
void getFormulaTexts(DialogPort& port, ParamBlock* params);
void setSliderControls(DialogPort& port, const ParamBlock* params);
void getSliderValues(DialogPort& port, ParamBlock* params);
void showFormulaFields(DialogPort& port, const ParamBlock* params);
// Whether the formula of a channel is run, and so shown: single-expression mode runs only the
// alpha formula; the other three keep their texts unseen.
bool formulaRuns(const ParamBlock* params, int channel);
// The error buttons of the channels that failed among those that run; then drawPreview.
void updateErrorButtons(DialogPort& port, const DialogBinding& b);
void drawPreview(DialogPort& port, const DialogBinding& b);
// Renders the binding's frame on this thread and draws it into target with the port's
// drawPreview; false when waiting input stopped the render.
bool renderPreviewHere(DialogPort& port, const DialogBinding& b, const HostRect& target);
// Whether the fields, sliders or mode differ from what was last opened, saved or loaded.
bool hasUnsavedEdits(DialogPort& port, const EditorSession& session);
void markSaved(EditorSession& session);
void suspendAnimation(EditorSession& session);
void resumeAnimation(EditorSession& session);
