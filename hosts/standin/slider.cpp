// The "Slider" class: a horizontal slider with a range, a position and a thumb. The track is
// painted by a draw procedure that the owner sets (SLM_SETDRAWPROC); the slider paints its thumb
// over it. A move by the mouse, the keyboard or a script sends WM_COMMAND with the slider's id
// to its parent. The style bits that modules give (0x0002, 0x0053) carry no meaning here.
#include <windows.h>
#include <windowsx.h>

#include <new>

#include "hosts/standin/montinfo_instance.h"
#include "hosts/standin/montinfo_standin.h"

namespace {

// Thumb width in pixels. thumbRect and positionAt both subtract it from the client width, so
// drawing and hit-testing agree only while they share it.
constexpr int kThumbWidth = 8;
constexpr int kPageStep = 16;

// State of one slider window, allocated in WM_NCCREATE and freed in WM_NCDESTROY. Each change of
// range or position goes through clampPosition, which keeps minimum <= position <= maximum.
struct Slider {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    SliderDrawProc draw = nullptr;
    bool dragging = false;
};

// Null until WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it;
// sliderProc checks for both.
Slider* sliderOf(HWND window) {
    return reinterpret_cast<Slider*>(GetWindowLongPtrA(window, 0));
}

int clampPosition(const Slider& s, int value) {
    if (value < s.minimum) return s.minimum;
    if (value > s.maximum) return s.maximum;
    return value;
}

// The thumb runs between the ends of the client area, its centre kThumbWidth / 2 inside.
RECT thumbRect(HWND window, const Slider& s) {
    RECT r;
    GetClientRect(window, &r);
    const int travel = r.right - r.left - kThumbWidth;
    const int span = s.maximum - s.minimum;
    // The product is taken in 64 bits because a wide range times the travel can exceed 32. With a
    // client width of 108 (travel 100), range 0..255 and position 128, the offset is 12800 / 255 =
    // 50.
    const int offset =
        span > 0 && travel > 0
            ? static_cast<int>(static_cast<long long>(s.position - s.minimum) * travel / span)
            : 0;
    return {r.left + offset, r.top, r.left + offset + kThumbWidth, r.bottom};
}

// The inverse of thumbRect: x is taken as the thumb's centre, and travel / 2 rounds to the nearest
// position. With width 108 and range 0..255, x = 54 gives offset 50 and (12750 + 50) / 100 = 128.
// An x outside the track is clamped to an end.
int positionAt(HWND window, const Slider& s, int x) {
    RECT r;
    GetClientRect(window, &r);
    const int travel = r.right - r.left - kThumbWidth;
    if (travel <= 0) return s.minimum;
    const long long offset = x - r.left - kThumbWidth / 2;
    const long long span = s.maximum - s.minimum;
    return clampPosition(s, s.minimum + static_cast<int>((offset * span + travel / 2) / travel));
}

// The common path of mouse, keyboard and SLM_STANDIN_MOVE. An unchanged position sends nothing.
// The new position is stored before the parent is told, so that its handler can already read it
// with SLM_GETPOS.
void moveByUser(HWND window, Slider& s, int value) {
    value = clampPosition(s, value);
    if (value == s.position) return;
    s.position = value;
    InvalidateRect(window, nullptr, TRUE);
    // Keep this last: the send runs the parent's handler at once, and if that destroys the slider,
    // s is gone.
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), 0),
                 reinterpret_cast<LPARAM>(window));
}

void paint(HWND window, const Slider& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    // WM_ERASEBKGND erases nothing, so the background is filled here before the draw procedure
    // runs; the thumb follows last to stay on top.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (s.draw != nullptr) {
        s.draw(window, dc);
    } else {
        HostSliderDrawProc(window, dc);
    }
    RECT thumb = thumbRect(window, s);
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    EndPaint(window, &ps);
}

LRESULT CALLBACK sliderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Slider* s = sliderOf(window);
    // State must exist before the other cases run. FALSE makes the window creation fail; on
    // success the message goes on to DefWindowProcA, which completes it.
    if (message == WM_NCCREATE) {
        s = new (std::nothrow) Slider;
        if (s == nullptr) return FALSE;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
    }
    if (s == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY:
            // Cleared before the delete so that a later message finds null instead of a freed
            // slider.
            SetWindowLongPtrA(window, 0, 0);
            delete s;
            return 0;
        case SLM_SETRANGE:
            // Both bounds are unsigned 16-bit words, the minimum in the low one, so they lie in
            // 0..65535.
            s->minimum = LOWORD(lParam);
            s->maximum = HIWORD(lParam);
            // clampPosition needs ordered bounds: a range of 10..5 becomes 10..10.
            if (s->maximum < s->minimum) s->maximum = s->minimum;
            s->position = clampPosition(*s, s->position);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case SLM_SETPOS:
            // Sets the position without WM_COMMAND, unlike moveByUser, so an owner can call it
            // from its own handler without being notified again.
            s->position = clampPosition(*s, static_cast<int>(wParam));
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case SLM_GETPOS:
            return s->position;
        case SLM_SETDRAWPROC:
            s->draw = reinterpret_cast<SliderDrawProc>(lParam);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case SLM_STANDIN_MOVE:
            moveByUser(window, *s, static_cast<int>(wParam));
            return 0;
        case WM_PAINT:
            paint(window, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_LBUTTONDOWN:
            SetFocus(window);
            // The capture keeps mouse messages coming when a drag leaves the window; x can then be
            // negative, which GET_X_LPARAM preserves.
            SetCapture(window);
            s->dragging = true;
            moveByUser(window, *s, positionAt(window, *s, GET_X_LPARAM(lParam)));
            return 0;
        case WM_MOUSEMOVE:
            if (s->dragging) moveByUser(window, *s, positionAt(window, *s, GET_X_LPARAM(lParam)));
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (s->dragging) {
                // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED back into this
                // case. The GetCapture test leaves alone a capture that another window has taken
                // over.
                s->dragging = false;
                if (GetCapture() == window) ReleaseCapture();
            }
            return 0;
        case WM_GETDLGCODE:
            // Without this the dialog manager would use the arrow keys to move the focus between
            // controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    moveByUser(window, *s, s->position - 1);
                    return 0;
                case VK_RIGHT:
                    moveByUser(window, *s, s->position + 1);
                    return 0;
                case VK_PRIOR:
                    moveByUser(window, *s, s->position - kPageStep);
                    return 0;
                case VK_NEXT:
                    moveByUser(window, *s, s->position + kPageStep);
                    return 0;
                case VK_HOME:
                    moveByUser(window, *s, s->minimum);
                    return 0;
                case VK_END:
                    moveByUser(window, *s, s->maximum);
                    return 0;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool registerSliderClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // CS_GLOBALCLASS lets dialogs of other modules in the process create the class; the redraw
    // styles repaint the whole slider on resizing, as the thumb's offset depends on the width.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = sliderProc;
    // Room for the pointer that sliderOf reads; Windows zeroes these bytes at creation.
    wc.cbWndExtra = sizeof(Slider*);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = "Slider";
    // An earlier registration counts as success, so a repeated call is harmless.
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
