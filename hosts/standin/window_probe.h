// Looking at the windows of the thread that runs the dialogs, from another thread: the dialog
// on top, message boxes and file dialogs, control texts and states, and a picture of a window.
#pragma once

#include <windows.h>

#include <string>

// The visible, enabled dialog of `thread` that is topmost: in a chain of modal dialogs only the
// last one is enabled. nullptr when there is none.
HWND topDialog(DWORD thread);

// A message box: a dialog of buttons and statics whose text static has the id 0xFFFF.
bool isMessageBox(HWND dialog);

// The file-name field of a common file dialog, or nullptr when `dialog` is none.
HWND fileNameField(HWND dialog);

// The window's text, read through its own thread.
std::string windowText(HWND window);

// Is the window or control an edit field ("Edit" or the host's "gedit")?
bool isEditField(HWND window);

// Copies what the window shows, frame included, into a PNG file (a name ending in ".png") or
// else a 32-bit BMP file.
bool captureWindow(HWND window, const std::string& path);
// The same for the part of the window that one of its controls covers.
bool captureControl(HWND window, HWND control, const std::string& path);
