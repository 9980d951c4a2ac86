// The native build has no window system: a settings dialog cannot be created, which the setup
// call reports as not confirmed.
#include "host/settings_dialog.h"

bool runSettingsDialog(HostVideoRecord*, FilterState*, ParamBlock*, int) {
    return false;
}
