// Dialog services of the stand-in: the main window, modal dialogs from a module's templates,
// data kept with a dialog window, and control rectangles.
#include <windows.h>

#include "hosts/standin/montinfo_instance.h"
#include "platform/win32/montinfo.h"

namespace {
// Gives a module the window services it expects from its host: an owner window, modal dialogs, one
// data handle for each dialog, centring and control rectangles. setMainWindow stores the one piece
// of shared state, and until it is called HostGetMainWindow returns null. Dialog data lives in a
// window property, so it is found again from the window handle alone.
HWND gMainWindow = nullptr;
constexpr char kDataProperty[] = "MontinfoDialogData";
}  // namespace

void setMainWindow(HWND window) {
    gMainWindow = window;
}

extern "C" {

HWND TINCTOR_CDECL HostGetMainWindow() {
    return gMainWindow;
}

int32_t TINCTOR_CDECL HostRunModalDialog(int32_t templateId, HWND owner, DLGPROC procedure,
                                         HostHandle init, HINSTANCE instance) {
    // A template id travels as a 16-bit resource id, so larger values are refused. The -1 is also
    // what DialogBoxParamA returns when it fails; init reaches the procedure as the lParam of
    // WM_INITDIALOG.
    if (procedure == nullptr || templateId < 0 || templateId > 0xFFFF) return -1;
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, procedure,
                                           reinterpret_cast<LPARAM>(init));
    return static_cast<int32_t>(result);
}

void TINCTOR_CDECL HostSetDialogData(HWND dialog, HostHandle data) {
    SetPropA(dialog, kDataProperty, static_cast<HANDLE>(data));
}

HostHandle TINCTOR_CDECL HostGetDialogData(HWND dialog) {
    return static_cast<HostHandle>(GetPropA(dialog, kDataProperty));
}

// Centres the dialog over its owner, or the screen when it has none.
void TINCTOR_CDECL HostInitDialog(HWND dialog) {
    RECT area;
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner == nullptr || !GetWindowRect(owner, &area)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT own;
    if (!GetWindowRect(dialog, &own)) return;
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    // A 300x200 dialog over an owner spanning 0,0 to 800,600 lands at 250,200.
    int x = (area.left + area.right - w) / 2;
    int y = (area.top + area.bottom - h) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TINCTOR_CDECL HostGetItemRect(HWND dialog, int32_t controlId, RECT* rect) {
    if (rect == nullptr) return;
    // Emptied first, so that a missing control yields an empty rectangle and not the caller's old
    // values.
    SetRectEmpty(rect);
    HWND item = GetDlgItem(dialog, controlId);
    if (item == nullptr || !GetWindowRect(item, rect)) return;
    // A RECT is laid out as two POINTs, hence the count of 2; the null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(rect), 2);
}

HINSTANCE TINCTOR_CDECL HostGetInstance() {
    return montinfoInstance();
}

}  // extern "C"
