// The exported dialog procedures. They only turn window messages into calls of the dialog logic
// (ui/), over a port bound to the dialog window; the binding comes from the host's dialog data.
#include "platform/win32/dialog_procs.h"

#include <algorithm>

#include "engine/globals.h"
#include "platform/win32/dialog_port_win32.h"
#include "platform/win32/montinfo.h"
#include "resources/h/resource.h"
#include "ui/build_dialog.h"
#include "ui/editor_dialog.h"

namespace {

constexpr UINT kFocusLeftName = WM_APP + 1;  // wParam and lParam of the EN_KILLFOCUS command

const DialogBinding* bindingOf(HWND dialog) {
    return hostBlock<DialogBinding>(HostGetDialogData(dialog));
}

// WM_INITDIALOG of both procedures: the binding is kept with the dialog, then `init` fills it.
// Without a binding the dialog cannot run and ends at once.
INT_PTR initDialog(HWND dialog, LPARAM lParam, void (*init)(DialogPort&, const DialogBinding&)) {
    HostSetDialogData(dialog, reinterpret_cast<HostHandle>(lParam));
    const DialogBinding* b = bindingOf(dialog);
    if (b == nullptr) {
        EndDialog(dialog, 2);
        return 1;
    }
    Win32DialogPort port(dialog);
    init(port, *b);
    HostInitDialog(dialog);
    return 1;  // the dialog manager sets the focus
}

// The icon is drawn whole, as large as the button's shorter side allows.
void drawErrorMark(const DRAWITEMSTRUCT& item) {
    if (item.itemAction != ODA_DRAWENTIRE || errorIcon == nullptr) return;
    const RECT& r = item.rcItem;
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    DrawIconEx(item.hDC, 0, 0, static_cast<HICON>(errorIcon), side, side, 0, nullptr, DI_NORMAL);
}

}  // namespace

extern "C" INT_PTR CALLBACK ZephraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return initDialog(dialog, lParam, initEditorDialog);
    const DialogBinding* b = bindingOf(dialog);
    if (b == nullptr) return 0;
    Win32DialogPort port(dialog);
    switch (message) {
        case WM_COMMAND:
            onEditorCommand(port, *b, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            onEditorTimer(port, *b);
            return 0;
        case WM_PAINT: {
            // The dialog is painted first, so that its background does not cover the preview.
            PAINTSTRUCT ps;
            BeginPaint(dialog, &ps);
            EndPaint(dialog, &ps);
            onEditorPaint(port, *b);
            return 0;
        }
        case WM_DRAWITEM:
            drawErrorMark(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return 1;
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->itemWidth = 16;
            m->itemHeight = 16;
            return 1;
        }
        case WM_DESTROY:
            onEditorDestroy(port);
            return 0;
        default:
            return 0;
    }
}

extern "C" INT_PTR CALLBACK MakeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return initDialog(dialog, lParam, initBuildDialog);
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_BUILD_MODULE &&
        HIWORD(wParam) == EN_KILLFOCUS) {
        // Checked once the focus has moved on: a message box shown while the focus is still
        // changing leaves the dialog without a focused control.
        PostMessageA(dialog, kFocusLeftName, wParam, lParam);
        return 0;
    }
    if (message == WM_COMMAND || message == kFocusLeftName) {
        if (const DialogBinding* b = bindingOf(dialog)) {
            Win32DialogPort port(dialog);
            onBuildCommand(port, *b, LOWORD(wParam), HIWORD(wParam));
        }
    }
    return 0;
}
