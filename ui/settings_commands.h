// The editor's Load and Save: a file dialog, the settings file, and the controls brought in step
// with the parameter block.
#pragma once

#include "base/filter_state.h"
#include "ui/dialog_port.h"

// Flags of both file dialogs: prompt before overwriting, no read-only box, the folder must exist.
constexpr uint32_t kFileDialogFlags = 2054;

void saveSettings(DialogPort& port, const DialogBinding& b);
void loadSettings(DialogPort& port, const DialogBinding& b);
