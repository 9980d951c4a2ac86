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
void suspendAnimation(EditorSession& session);
void resumeAnimation(EditorSession& session);
