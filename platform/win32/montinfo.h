// What the module takes from the host's support library MONTINFO besides the handle services of
// host/host.h: drawing a pixel map, modal dialogs and their data, control rectangles, the main
// window and instance, a colour, two drawing operations, and the messages of its "Slider" class.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/host.h"

// The draw procedure of a "Slider": paints the track into the slider's device context.
extern "C" {
using SliderDrawProc = void(TINCTOR_CDECL*)(HWND slider, HDC dc);
}

// Messages of the "Slider" class; every parameter not named is 0.
constexpr UINT SLM_SETRANGE = 0x80D6;     // lParam: maximum in the high 16 bits, minimum in the low
constexpr UINT SLM_GETPOS = 0x80D8;       // returns the position
constexpr UINT SLM_SETPOS = 0x80DA;       // wParam: the position; lParam always kSliderSetPosFlag
constexpr UINT SLM_SETDRAWPROC = 0x80DE;  // lParam: a SliderDrawProc
constexpr LPARAM kSliderSetPosFlag = 0x10000;

extern "C" {
// Draws the pixel map behind `pixMap` from its rectangle `source` into `destination` of dc.
void TINCTOR_CDECL mpixToScreen(HostHandle pixMap, HDC dc, const RECT* source,
                                const RECT* destination);
// The host's main window; its last active popup owns dialogs and message boxes.
HWND TINCTOR_CDECL HostGetMainWindow();
// Runs dialog template `templateId` of `instance` modally; returns the value given to EndDialog,
// -1 when the dialog could not be created.
int32_t TINCTOR_CDECL HostRunModalDialog(int32_t templateId, HWND owner, DLGPROC procedure,
                                         HostHandle init, HINSTANCE instance);
void TINCTOR_CDECL HostSetDialogData(HWND dialog, HostHandle data);
HostHandle TINCTOR_CDECL HostGetDialogData(HWND dialog);
// Called last in a dialog's initialisation.
void TINCTOR_CDECL HostInitDialog(HWND dialog);
// The control's rectangle in the dialog's client coordinates.
void TINCTOR_CDECL HostGetItemRect(HWND dialog, int32_t controlId, RECT* rect);
// The instance to create "Slider" windows with.
HINSTANCE TINCTOR_CDECL HostGetInstance();
COLORREF TINCTOR_CDECL HostGetColor(int32_t index);
// Called first by a slider draw procedure.
void TINCTOR_CDECL HostPrepareDrawing();
// A one-pixel border of `rect` in `brush`.
void TINCTOR_CDECL HostFrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// The host's draw procedure for the frame scrubber.
void TINCTOR_CDECL HostSliderDrawProc(HWND slider, HDC dc);
}
