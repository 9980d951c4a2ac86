// The exported dialog procedures. They only turn window messages into calls of the dialog logic
// (ui/), over a port bound to the dialog window. The binding comes from the host's dialog data;
// the session of the dialog run is made at WM_INITDIALOG and kept with the window until it goes.
#include "platform/win32/dialog_procs.h"

#include <algorithm>
#include <new>

#include "platform/win32/dialog_port_win32.h"
#include "platform/win32/module_handles.h"
#include "platform/win32/montinfo.h"
#include "resources/h/resource.h"
#include "ui/build_dialog.h"
#include "ui/editor_dialog.h"

namespace {

constexpr UINT kFocusLeftName = WM_APP + 1;  // wParam and lParam of the EN_KILLFOCUS command
constexpr char kSessionProperty[] = "TinctorSession";

template <typename Session>
Session* sessionOf(HWND dialog) {
    return static_cast<Session*>(GetPropA(dialog, kSessionProperty));
}

// WM_INITDIALOG of both procedures: the binding is kept with the dialog, a session is made for
// this run, then `init` fills the dialog. Without a binding or a session the dialog cannot run
// and ends at once.
template <typename Session>
INT_PTR initDialog(DialogPort& port, HWND dialog, LPARAM lParam,
                   Session (*make)(const DialogBinding&), void (*init)(DialogPort&, Session&)) {
    HostSetDialogData(dialog, reinterpret_cast<HostHandle>(lParam));
    const DialogBinding* b = hostBlock<DialogBinding>(HostGetDialogData(dialog));
    Session* session = b != nullptr ? new (std::nothrow) Session(make(*b)) : nullptr;
    if (session == nullptr || !SetPropA(dialog, kSessionProperty, session)) {
        delete session;
        EndDialog(dialog, 2);
        return 1;
    }
    init(port, *session);
    HostInitDialog(dialog);
    return 1;  // the dialog manager sets the focus
}

template <typename Session>
void dropSession(HWND dialog) {
    delete static_cast<Session*>(RemovePropA(dialog, kSessionProperty));
}

WNDPROC gStaticProc = nullptr;

// The preview's place paints nothing of its own: the dialog draws the preview over it, and its
// frame (grey while the control is disabled) would cover the preview's outer pixels whenever it
// is painted after the dialog.
LRESULT CALLBACK previewPlaceProc(HWND place, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(place, &ps);
        EndPaint(place, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return CallWindowProcA(gStaticProc, place, message, wParam, lParam);
}

void keepPreviewPlaceBlank(HWND dialog) {
    HWND place = GetDlgItem(dialog, IDC_PREVIEW);
    if (place == nullptr) return;
    const LONG_PTR previous =
        SetWindowLongPtrA(place, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previewPlaceProc));
    if (previous != 0) gStaticProc = reinterpret_cast<WNDPROC>(previous);
}

// The icon is drawn whole, as large as the button's shorter side allows.
void drawErrorMark(const DRAWITEMSTRUCT& item) {
    if (item.itemAction != ODA_DRAWENTIRE || errorIcon == nullptr) return;
    const RECT& r = item.rcItem;
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    DrawIconEx(item.hDC, 0, 0, errorIcon, side, side, 0, nullptr, DI_NORMAL);
}

}  // namespace

INT_PTR editorMessage(DialogPort& port, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        keepPreviewPlaceBlank(dialog);
        return initDialog(port, dialog, lParam, makeEditorSession, initEditorDialog);
    }
    EditorSession* session = editorSessionOf(dialog);
    if (session == nullptr) return 0;
    switch (message) {
        case WM_COMMAND:
        case kPostedCommand:
            onEditorCommand(port, *session, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            onEditorTimer(port, *session);
            return 0;
        case WM_PAINT: {
            // The dialog is painted first, so that its background does not cover the preview.
            PAINTSTRUCT ps;
            BeginPaint(dialog, &ps);
            EndPaint(dialog, &ps);
            onEditorPaint(port, *session);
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
            dropSession<EditorSession>(dialog);
            return 0;
        default:
            return 0;
    }
}

INT_PTR buildMessage(DialogPort& port, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return initDialog(port, dialog, lParam, makeBuildSession, initBuildDialog);
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_BUILD_MODULE &&
        HIWORD(wParam) == EN_KILLFOCUS) {
        // Checked once the focus has moved on: a message box shown while the focus is still
        // changing leaves the dialog without a focused control.
        PostMessageA(dialog, kFocusLeftName, wParam, lParam);
        return 0;
    }
    if (message == WM_DESTROY) {
        dropSession<BuildSession>(dialog);
    } else if (message == WM_COMMAND || message == kFocusLeftName) {
        if (BuildSession* session = sessionOf<BuildSession>(dialog)) {
            onBuildCommand(port, *session, LOWORD(wParam), HIWORD(wParam));
        }
    }
    return 0;
}

EditorSession* editorSessionOf(HWND dialog) {
    return sessionOf<EditorSession>(dialog);
}

extern "C" INT_PTR CALLBACK ZephraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32DialogPort port(dialog);
    return editorMessage(port, dialog, message, wParam, lParam);
}

extern "C" INT_PTR CALLBACK MakeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32DialogPort port(dialog);
    return buildMessage(port, dialog, message, wParam, lParam);
}
