// The module's load-time entry: keeps its own instance for resources, strings, the icon and the
// dialog templates, and accepts every reason for the call.
#include <windows.h>

#include "platform/win32/module_handles.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}
