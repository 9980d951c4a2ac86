// Running the editor (101) or the slider dialog (102) inside the setup call. The core calls it;
// each platform layer defines it, since a dialog needs the window system.
#pragma once

#include "host/host.h"

struct FilterState;
struct ParamBlock;

// True exactly when the dialog ended with OK. A dialog that cannot be created counts as not OK.
bool runSettingsDialog(HostVideoRecord* video, FilterState* state, ParamBlock* params,
                       int templateId);
