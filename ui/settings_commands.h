// The editor's Load and Save: a file dialog, the settings file, and the controls brought in step
// with the parameter block.
#pragma once

#include "ui/dialog_port.h"
#include "ui/editor_session.h"

// Flags of both file dialogs: prompt before overwriting, no read-only box, the folder must exist.
constexpr uint32_t kFileDialogFlags = 2054;

void saveSettings(DialogPort& port, EditorSession& session);
void loadSettings(DialogPort& port, EditorSession& session);
