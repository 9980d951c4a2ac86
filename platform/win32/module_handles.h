// The window-system handles of the loaded module, shared by every filter instance.
#pragma once

#include <windows.h>

extern HINSTANCE moduleInstance;  // the module's own instance, kept by DllMain
extern HICON errorIcon;           // icon 105, loaded for each settings dialog run
