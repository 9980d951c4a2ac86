// Drawing services of the stand-in: a pixel map into a device context, the colour behind index
// 1, framing, and the draw procedure of the frame scrubber.
#include <windows.h>

#include "platform/win32/montinfo.h"

namespace {

constexpr COLORREF kSliderFill = RGB(48, 96, 192);  // index 1: the fill of the slider tracks

// The part of `rect` inside `bounds`; false when nothing is left.
bool clipTo(const RECT& bounds, RECT* rect) {
    RECT out;
    if (!IntersectRect(&out, &bounds, rect)) return false;
    *rect = out;
    return true;
}

}  // namespace

extern "C" {

void TINCTOR_CDECL mpixToScreen(HostHandle pixMap, HDC dc, const RECT* source,
                                const RECT* destination) {
    const HostPixMap* map = hostBlock<HostPixMap>(pixMap);
    if (map == nullptr || map->pixels == nullptr || dc == nullptr || source == nullptr ||
        destination == nullptr || map->rowBytes <= 0 || map->rowBytes % 4 != 0) {
        return;
    }
    const RECT bounds = {map->bounds.left, map->bounds.top, map->bounds.right, map->bounds.bottom};
    RECT src = *source;
    if (!clipTo(bounds, &src)) return;
    const int srcW = src.right - src.left;
    const int srcH = src.bottom - src.top;
    const int dstW = destination->right - destination->left;
    const int dstH = destination->bottom - destination->top;
    if (dstW <= 0 || dstH <= 0) return;

    // A top-down DIB whose first row is the first row of the source rectangle.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = map->rowBytes / 4;
    info.bmiHeader.biHeight = -srcH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint8_t* first =
        map->pixels + static_cast<ptrdiff_t>(src.top - bounds.top) * map->rowBytes;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, destination->left, destination->top, dstW, dstH, src.left - bounds.left, 0,
                  srcW, srcH, first, &info, DIB_RGB_COLORS, SRCCOPY);
}

COLORREF TINCTOR_CDECL HostGetColor(int32_t index) {
    return index == 1 ? kSliderFill : GetSysColor(COLOR_BTNFACE);
}

// GDI needs no preparation here.
void TINCTOR_CDECL HostPrepareDrawing() {}

void TINCTOR_CDECL HostFrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (dc == nullptr || rect == nullptr || brush == nullptr) return;
    FrameRect(dc, rect, brush);
}

// The scrubber's track: a sunken groove along the middle of the slider.
void TINCTOR_CDECL HostSliderDrawProc(HWND slider, HDC dc) {
    RECT r;
    if (dc == nullptr || !GetClientRect(slider, &r)) return;
    const int middle = (r.top + r.bottom) / 2;
    RECT groove = {r.left + 2, middle - 2, r.right - 2, middle + 2};
    DrawEdge(dc, &groove, EDGE_SUNKEN, BF_RECT);
}

}  // extern "C"
