// Running the editor (101) or the slider dialog (102) through the host's modal dialog service.
#include "host/settings_dialog.h"

#include <windows.h>

#include "base/filter_state.h"
#include "engine/globals.h"
#include "platform/win32/dialog_procs.h"
#include "platform/win32/montinfo.h"
#include "resources/h/resource.h"

bool runSettingsDialog(HostVideoRecord* video, FilterState* state, ParamBlock* params,
                       int templateId) {
    // The dialog reads the binding from its first message on: without one it cannot run.
    HostHandle binding = MtNewHandle(sizeof(DialogBinding));
    if (binding == nullptr) return false;
    MtHLock(binding);
    auto* b = hostBlock<DialogBinding>(binding);
    b->sliderOnly = templateId == IDD_SLIDERS ? 1 : 0;
    b->video = video;
    b->state = state;
    b->params = params;
    MtHUnlock(binding);

    HINSTANCE instance = static_cast<HINSTANCE>(moduleInstance);
    errorIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ERROR_MARK));
    HWND owner = GetLastActivePopup(HostGetMainWindow());
    const int32_t result = HostRunModalDialog(templateId, owner, ZephraDlgProc, binding, instance);
    MtDisposeHandle(binding);
    return result == 1;
}
