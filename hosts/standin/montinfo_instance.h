// Shared inside the stand-in MONTINFO: its own instance, the main window, the window classes.
#pragma once

#include <windows.h>

HINSTANCE montinfoInstance();
void setMainWindow(HWND window);

// Register the window classes that dialog templates and modules use; false on failure.
bool registerSliderClass(HINSTANCE instance);
bool registerGeditClass(HINSTANCE instance);
