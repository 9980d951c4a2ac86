// Running the editor (101) or the slider dialog (102) inside the setup call.
#pragma once

#include "engine/filter_state.h"
#include "host/host.h"

// True exactly when the dialog ended with OK. A dialog that cannot be created counts as not OK.
bool runSettingsDialog(HostVideoRecord* video, FilterState* state, ParamBlock* params,
                       int templateId);
