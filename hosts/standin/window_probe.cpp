// Window lookups of the script runner.
#include "hosts/standin/window_probe.h"

#include <cstring>
#include <vector>

#include "hosts/standin/image_file.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;
constexpr int kFileNameCombo = 0x47C;  // cmb13 of the explorer-style dialog
constexpr int kFileNameEdit = 0x480;   // edt1 of the old-style dialog
// Upper limit for each message windowText sends, so a hung dialog thread cannot block the caller
// forever.
constexpr UINT kSendLimitMs = 10000;

// Names longer than 63 characters are cut; a failed lookup gives an empty string, which matches
// none of the classes compared here.
std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Appends to the vector behind `out`. "#32770" is the system's dialog class, which message boxes
// use too. TRUE keeps the enumeration going.
BOOL CALLBACK collectDialog(HWND window, LPARAM out) {
    if (IsWindowVisible(window) && IsWindowEnabled(window) && className(window) == "#32770") {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
    }
    return TRUE;
}

// Starts true, and checkChild clears it at the first child of another class; nothing sets it back.
struct ChildSearch {
    bool onlyButtonsAndStatics = true;
};

BOOL CALLBACK checkChild(HWND child, LPARAM out) {
    const std::string name = className(child);
    if (name != "Button" && name != "Static") {
        reinterpret_cast<ChildSearch*>(out)->onlyButtonsAndStatics = false;
    }
    return TRUE;
}

// Depth-first search through all levels, needed because the edit field of an extended combo box
// sits inside an inner combo box.
HWND findDescendant(HWND parent, const char* wantedClass) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) == wantedClass) return child;
        if (HWND deeper = findDescendant(child, wantedClass)) return deeper;
    }
    return nullptr;
}

}  // namespace

HWND topDialog(DWORD thread) {
    std::vector<HWND> dialogs;
    EnumThreadWindows(thread, collectDialog, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs.empty() ? nullptr : dialogs.front();  // enumerated from the top of the z-order
}

bool isMessageBox(HWND dialog) {
    HWND text = GetDlgItem(dialog, kMessageTextId);
    if (text == nullptr || className(text) != "Static") return false;
    // The text static alone is not proof: a dialog that also holds, say, an edit field is rejected
    // here.
    ChildSearch search;
    EnumChildWindows(dialog, checkChild, reinterpret_cast<LPARAM>(&search));
    return search.onlyButtonsAndStatics;
}

HWND fileNameField(HWND dialog) {
    // Once the combo box exists its answer is final: without an edit field inside, the result is
    // nullptr and the old-style id is not tried.
    if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) return findDescendant(combo, "Edit");
    HWND edit = GetDlgItem(dialog, kFileNameEdit);
    return edit != nullptr && className(edit) == "Edit" ? edit : nullptr;
}

std::string windowText(HWND window) {
    DWORD_PTR length = 0;
    // A timeout or failure returns an empty string, which callers cannot tell from an empty text.
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendLimitMs, &length)) {
        return {};
    }
    // One extra byte for the terminator, which the size passed with WM_GETTEXT includes.
    std::vector<char> text(length + 1, 0);
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, kSendLimitMs, &copied);
    // The reported length may exceed the real one, so the string ends at the first zero byte.
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

bool isEditField(HWND window) {
    const std::string name = className(window);
    return name == "Edit" || name == "gedit";
}

namespace {

// Folds only ASCII capitals, so ".PNG" matches whatever the locale.
bool endsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

// Copies width x height pixels from (x, y) of the window's own DC, frame included.
bool captureArea(HWND window, int x, int y, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so that the first row in memory is the top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes a pixel the rows need no padding, which lets the alpha loop treat the image as
    // one run of width * height pixels.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = GetWindowDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    // `bits` points into memory that belongs to the bitmap, so the file must be written before
    // DeleteObject.
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = memoryDc != nullptr && bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memoryDc, bitmap);
        // PrintWindow and WM_PRINT leave the controls out under Wine; the window's own DC
        // holds what is on screen.
        ok = BitBlt(memoryDc, 0, 0, width, height, windowDc, x, y, SRCCOPY) != 0;
        // GDI may batch its drawing; the copy has to be finished before the pixels are read
        // directly.
        GdiFlush();
        // A bitmap cannot be deleted while it is selected into a DC.
        SelectObject(memoryDc, old);
    }
    if (ok) {
        auto* pixels = static_cast<uint8_t*>(bits);
        for (int i = 0; i < width * height; ++i) pixels[i * 4 + 3] = 255;  // GDI leaves alpha 0
        ok = endsWithPng(path) ? writePng(path, width, height, pixels)
                               : writeBmp(path, width, height, pixels);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memoryDc != nullptr) DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return ok;
}

}  // namespace

bool captureWindow(HWND window, const std::string& path) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    return captureArea(window, 0, 0, r.right - r.left, r.bottom - r.top, path);
}

// Both rectangles are in screen coordinates, and their difference is the control's place in the
// window DC, whose origin is the frame's corner. A window at left 100 with a control at left 130
// gives x = 30.
bool captureControl(HWND window, HWND control, const std::string& path) {
    RECT outer;
    RECT r;
    if (!GetWindowRect(window, &outer) || !GetWindowRect(control, &r)) return false;
    return captureArea(window, r.left - outer.left, r.top - outer.top, r.right - r.left,
                       r.bottom - r.top, path);
}
