// What the stand-in host program (and the Windows tests) take from our stand-in MONTINFO beyond
// the host operations that modules import: starting it up, and the scripted slider move.
#pragma once

#include <windows.h>

#include "platform/win32/montinfo.h"

#if defined(TINCTOR_BUILDING_MONTINFO)
#define MONTINFO_API __declspec(dllexport)
#else
#define MONTINFO_API __declspec(dllimport)
#endif

extern "C" {
// Registers the "Slider" and "gedit" window classes and records the host's main window.
// Returns false when a class cannot be registered.
MONTINFO_API BOOL TINCTOR_CDECL StandinStartHost(HWND mainWindow);
}

// Moves a "Slider" to wParam as a drag of its thumb that ends there would: the position is
// clamped to the range, the slider repainted, and its parent told by WM_COMMAND when it changed.
// The stand-in's own message, for scripts that need exact positions.
constexpr UINT SLM_STANDIN_MOVE = 0x8100;
