// The Windows dialog port: each operation is one or two calls of the window, graphics or
// common-dialog services, or of the host's MONTINFO.
#include "platform/win32/dialog_port_win32.h"

#include <commdlg.h>

#include "host/platform.h"
#include "platform/win32/dialog_procs.h"
#include "platform/win32/module_handles.h"
#include "platform/win32/montinfo.h"
#include "resources/h/resource.h"

namespace {

// Timer ids count per window, so a nested dialog can use the same number without disturbing its
// owner's timer.
constexpr UINT_PTR kTimerId = 1;

RECT toRect(const HostRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

HostRect fromRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

// A one-line edit control sends EN_CHANGE before this returns, so the dialog logic can be entered
// again from inside the call; a multi-line one sends none for a text set this way.
void Win32DialogPort::setText(int id, const char* text) {
    SetDlgItemTextA(dialog_, id, text);
}

// Returns the number of characters without the terminator. A capacity of 0 or less leaves the
// buffer untouched, so it is not even terminated then.
int Win32DialogPort::getText(int id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    if (item(id) == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    // A longer text is cut to fit: a capacity of 8 gives at most 7 characters and the terminator.
    return static_cast<int>(GetDlgItemTextA(dialog_, id, buffer, capacity));
}

// Limits typing only: a longer text put in by setText stays whole. A count of 0 means the
// control's own maximum.
void Win32DialogPort::limitText(int id, int count) {
    SendDlgItemMessageA(dialog_, id, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

void Win32DialogPort::setWindowText(const char* text) {
    SetWindowTextA(dialog_, text);
}

bool Win32DialogPort::hasControl(int id) {
    return item(id) != nullptr;
}

void Win32DialogPort::show(int id, bool visible) {
    if (HWND w = item(id)) ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
}

void Win32DialogPort::setCheck(int id, bool checked) {
    if (item(id) != nullptr) CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The indeterminate state of a three-state button counts as not checked.
bool Win32DialogPort::isChecked(int id) {
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

// Offsets count a line break as two characters, CR and LF. 0 and -1 select the whole text. The
// selection is not scrolled into view.
void Win32DialogPort::select(int id, int start, int end) {
    SendDlgItemMessageA(dialog_, id, EM_SETSEL, static_cast<WPARAM>(start),
                        static_cast<LPARAM>(end));
}

// Straight to the control, not through the dialog manager, which would select the whole text.
void Win32DialogPort::focus(int id) {
    if (HWND w = item(id)) SetFocus(w);
}

// Returns false with the dialog unchanged when the placeholder is absent; when the slider cannot
// be created, the placeholder is already gone.
bool Win32DialogPort::replaceWithSlider(int placeholderId, int newId, uint32_t styleBits,
                                        SliderKind kind) {
    HWND placeholder = item(placeholderId);
    if (placeholder == nullptr) return false;
    RECT r;
    // Place and predecessor are read first, because both are lost once the placeholder is
    // destroyed.
    HostGetItemRect(dialog_, placeholderId, &r);
    HWND before = GetWindow(placeholder, GW_HWNDPREV);  // keeps the tab order of the template
    DestroyWindow(placeholder);
    // For a child window the menu argument carries the control id, by which the other methods find
    // the slider afterwards.
    HWND slider = CreateWindowExA(0, "Slider", "", WS_CHILD | WS_VISIBLE | styleBits, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, dialog_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(newId)),
                                  HostGetInstance(), nullptr);
    if (slider == nullptr) return false;
    // Tab follows the z-order of the controls, so the slider goes directly behind the
    // placeholder's predecessor; with no predecessor the placeholder was the first control, and
    // the slider goes on top.
    SetWindowPos(slider, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const SliderDrawProc draw = kind == SliderKind::Scrubber ? HostSliderDrawProc : drawSliderTrack;
    SendMessageA(slider, SLM_SETDRAWPROC, 0, reinterpret_cast<LPARAM>(draw));
    return true;
}

void Win32DialogPort::destroyControl(int id) {
    if (HWND w = item(id)) DestroyWindow(w);
}

// Each bound keeps only its low 16 bits: 0 to 255 is sent as 0x00FF0000.
void Win32DialogPort::setSliderRange(int id, int minimum, int maximum) {
    SendDlgItemMessageA(
        dialog_, id, SLM_SETRANGE, 0,
        static_cast<LPARAM>(MAKELONG(static_cast<WORD>(minimum), static_cast<WORD>(maximum))));
}

void Win32DialogPort::setSliderPosition(int id, int position) {
    SendDlgItemMessageA(dialog_, id, SLM_SETPOS, static_cast<WPARAM>(position), kSliderSetPosFlag);
}

int Win32DialogPort::sliderPosition(int id) {
    return static_cast<int>(SendDlgItemMessageA(dialog_, id, SLM_GETPOS, 0, 0));
}

HostRect Win32DialogPort::itemRect(int id) {
    RECT r{};
    HostGetItemRect(dialog_, id, &r);
    return fromRect(r);
}

HostRect Win32DialogPort::clientRect() {
    RECT r{};
    GetClientRect(dialog_, &r);
    return fromRect(r);
}

void Win32DialogPort::moveItem(int id, const HostRect& r) {
    if (HWND w = item(id)) MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// InvalidateRect only marks the control; UpdateWindow has it painted before the call returns, so
// the change shows even if the logic stays busy afterwards.
void Win32DialogPort::repaint(int id) {
    if (HWND w = item(id)) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }
}

// The frame lies one pixel outside the target, so the image does not cover it: a target of (10,
// 10, 110, 110) is framed at (9, 9, 111, 111).
void Win32DialogPort::drawPreview(HostHandle pixMap, const HostRect& source,
                                  const HostRect& target) {
    HDC dc = GetDC(dialog_);
    if (dc == nullptr) return;
    RECT frame = toRect(target);
    InflateRect(&frame, 1, 1);
    HostFrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT from = toRect(source);
    const RECT to = toRect(target);
    mpixToScreen(pixMap, dc, &from, &to);
    ReleaseDC(dialog_, dc);
}

// Starting again while the timer runs replaces it with the new interval. Without a callback the
// ticks arrive as WM_TIMER in the dialog procedure.
void Win32DialogPort::startTimer(int milliseconds) {
    SetTimer(dialog_, kTimerId, static_cast<UINT>(milliseconds), nullptr);
}

// A WM_TIMER already in the queue is not removed, so one more tick can still arrive.
void Win32DialogPort::stopTimer() {
    KillTimer(dialog_, kTimerId);
}

void Win32DialogPort::beep() {
    MessageBeep(MB_OK);
}

// Owned by the dialog itself, which is the host's last active popup while it runs: closing the
// box gives the activation back to it, also where the owner chain is followed loosely.
void Win32DialogPort::messageBox(const char* text, const char* caption) {
    MessageBoxA(dialog_, text, caption, MB_OK | MB_ICONSTOP);
}

// `path` goes both ways: it must hold a terminated string on entry, which is the name first
// offered, and receives the chosen path. False means cancelled or failed alike.
bool Win32DialogPort::fileDialog(FileDialogKind kind, const FileDialogRequest& request, char* path,
                                 int capacity) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog_;
    ofn.lpstrFilter = request.filters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(capacity);
    ofn.lpstrInitialDir = request.initialFolder;
    ofn.lpstrDefExt = request.defaultExtension;
    ofn.Flags = request.flags;
    return (kind == FileDialogKind::Open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn)) != 0;
}

int Win32DialogPort::runDialog(int templateId, const DialogBinding& binding) {
    return runModuleDialog(templateId, templateId == IDD_BUILD ? MakeDlgProc : ZephraDlgProc,
                           binding);
}

// The dialog is only marked to end here and is destroyed after its procedure returns, so the
// session remains usable for the rest of the current message.
void Win32DialogPort::endDialog(int result) {
    EndDialog(dialog_, result);
}

// Posted, not sent: the command is handled after the current message has been finished.
void Win32DialogPort::postCommand(int id, int notification) {
    PostMessageA(dialog_, kPostedCommand,
                 MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(notification)), 0);
}

int runModuleDialog(int templateId, DLGPROC procedure, const DialogBinding& binding) {
    // The dialog reads the binding from its first message on: without one it cannot run.
    HostHandle handle = MtNewHandle(sizeof(DialogBinding));
    if (handle == nullptr) return -1;
    // The block stays locked and allocated until the modal run is over, since the dialog procedure
    // reads the binding through this handle.
    MtHLock(handle);
    *hostBlock<DialogBinding>(handle) = binding;
    // With an editor open this is the editor, which is therefore disabled while the nested dialog
    // runs; with no popup it is the main window itself.
    HWND owner = GetLastActivePopup(HostGetMainWindow());
    const int32_t result = HostRunModalDialog(templateId, owner, procedure, handle, moduleInstance);
    MtHUnlock(handle);
    MtDisposeHandle(handle);
    return result;
}

// A track of four frames in the button face, then black, white, and the host's fill colour.
extern "C" void TINCTOR_CDECL drawSliderTrack(HWND slider, HDC dc) {
    HostPrepareDrawing();
    RECT r;
    if (!GetClientRect(slider, &r)) return;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HBRUSH fill = CreateSolidBrush(HostGetColor(1));
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // For a client area of 100 by 20 the face frames run from (0, 0, 100, 20) in to (3, 3, 97,
    // 17).
    HostFrameRect(dc, &r, face);
    for (int i = 0; i < 3; ++i) {
        InflateRect(&r, -1, -1);
        HostFrameRect(dc, &r, face);
    }
    // Shrinks only in height, so the black frame, here (3, 4, 97, 16), paints over the side
    // columns of the last face frame: the margin is four pixels above and below but three at the
    // sides.
    InflateRect(&r, 0, -1);
    HostFrameRect(dc, &r, black);
    InflateRect(&r, -1, -1);
    HostFrameRect(dc, &r, white);
    InflateRect(&r, -1, -1);
    // The fill covers the whole rectangle, (5, 6, 95, 14) in the example, so its black border has
    // to be drawn after it.
    FillRect(dc, &r, fill);
    HostFrameRect(dc, &r, black);
    // Only the two brushes created here are deleted; the black and white ones are stock objects of
    // the system.
    DeleteObject(face);
    DeleteObject(fill);
}
