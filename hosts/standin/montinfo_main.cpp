// Load-time entry and start-up of the stand-in MONTINFO.
#include <windows.h>

#include "hosts/standin/montinfo_instance.h"
#include "hosts/standin/montinfo_standin.h"

namespace {
HINSTANCE gInstance = nullptr;
}

HINSTANCE montinfoInstance() {
    return gInstance;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gInstance = instance;
    return TRUE;
}

extern "C" BOOL TINCTOR_CDECL StandinStartHost(HWND mainWindow) {
    setMainWindow(mainWindow);
    // Registering twice is harmless: the first registration stays.
    static const bool registered = registerSliderClass(gInstance) && registerGeditClass(gInstance);
    return registered ? TRUE : FALSE;
}
