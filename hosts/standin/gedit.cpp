// The "gedit" class: the host's edit control. A superclass of the system edit control, so window
// text, selection, EM_LIMITTEXT and the EN_ notifications behave as there; global, so that dialog
// templates of any module can name it.
#include <windows.h>

#include "hosts/standin/montinfo_instance.h"

namespace {

WNDPROC gEditProc = nullptr;

LRESULT CALLBACK geditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(gEditProc, window, message, wParam, lParam);
}

}  // namespace

bool registerGeditClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(nullptr, "EDIT", &wc)) return false;
    gEditProc = wc.lpfnWndProc;
    wc.lpfnWndProc = geditProc;
    wc.hInstance = instance;
    wc.lpszClassName = "gedit";
    wc.style |= CS_GLOBALCLASS;
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
