// Running the editor (101) or the slider dialog (102) through the host's modal dialog service.
#include "host/settings_dialog.h"

#include <windows.h>

#include "base/filter_state.h"
#include "platform/win32/dialog_port_win32.h"
#include "platform/win32/dialog_procs.h"
#include "platform/win32/module_handles.h"
#include "resources/h/resource.h"

bool runSettingsDialog(HostVideoRecord* video, FilterState* state, ParamBlock* params,
                       int templateId) {
    errorIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(IDI_ERROR_MARK));
    const DialogBinding binding = {templateId == IDD_SLIDERS ? 1 : 0, video, state, params};
    return runModuleDialog(templateId, ZephraDlgProc, binding) == 1;
}
