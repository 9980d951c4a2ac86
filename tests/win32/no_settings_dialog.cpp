// For the tests that link the core without the module's dialogs: setup is never called there.
#include "host/settings_dialog.h"

bool runSettingsDialog(HostVideoRecord*, FilterState*, ParamBlock*, int) {
    return false;
}
