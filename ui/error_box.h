// The one way the module reports an error to the user: a string of the module's string table in
// a stop box captioned with the filter's title.
#pragma once

#include <cstdint>

#include "base/param_block.h"
#include "ui/dialog_port.h"

// Through a dialog's port, owned as its message boxes are.
void showErrorBox(DialogPort& port, const ParamBlock* params, uint32_t stringId);

// Without a dialog: owned by the host's main window.
void showErrorBox(const ParamBlock* params, uint32_t stringId);
