// The build dialog (104): names and controls of the custom filter, and the checks on its module
// name; and the editor's Build command around it.
#pragma once

#include "base/filter_state.h"
#include "ui/dialog_port.h"

// One run of the build dialog.
struct BuildSession {
    DialogBinding binding;
    int32_t nameEdited;  // the module name changed since the dialog was filled or last validated
};

inline BuildSession makeBuildSession(const DialogBinding& binding) {
    BuildSession s{};
    s.binding = binding;
    return s;
}

// Runs dialog 104 on top of the editor; true when it ended with OK.
bool runBuildDialog(DialogPort& editor, const DialogBinding& b);

// Called by the editor's Build command after the build dialog ended with OK, with the animation
// paused: writing the custom filter module goes here.
void onBuildConfirmed(DialogPort& editor, const DialogBinding& b);

// The message handlers of the build dialog's procedure.
void initBuildDialog(DialogPort& port, BuildSession& session);
void onBuildCommand(DialogPort& port, BuildSession& session, int id, int notification);

// Shows why the name in the module-name field cannot be used, puts the focus back there with the
// whole text selected, and returns false; true when it can be used.
bool validateModuleName(DialogPort& port, const DialogBinding& b);
void storeBuildFields(DialogPort& port, ParamBlock* params);
