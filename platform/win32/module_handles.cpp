// The module's window-system handles.
#include "platform/win32/module_handles.h"

HINSTANCE moduleInstance = nullptr;
HICON errorIcon = nullptr;
