// The minimal form of the two dialog procedures: they keep the binding with the window, let the
// host finish the initialisation, and end the dialog with 1 for OK and 2 for Cancel. The
// editor's and the build dialog's own behaviour replaces these bodies.
#include "platform/win32/dialog_procs.h"

#include "platform/win32/montinfo.h"

namespace {

INT_PTR minimalDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            HostSetDialogData(dialog, reinterpret_cast<HostHandle>(lParam));
            HostInitDialog(dialog);
            return 1;  // the dialog manager sets the focus
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 2);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

extern "C" INT_PTR CALLBACK ZephraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return minimalDialog(dialog, message, wParam, lParam);
}

extern "C" INT_PTR CALLBACK MakeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return minimalDialog(dialog, message, wParam, lParam);
}
