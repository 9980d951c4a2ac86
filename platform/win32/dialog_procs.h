// The exported dialog procedures: ZephraDlgProc runs the editor (101) and the slider dialog
// (102), MakeDlgProc the build dialog (104).
#pragma once

#include <windows.h>

#include "ui/dialog_port.h"
#include "ui/editor_session.h"

extern "C" {
INT_PTR CALLBACK ZephraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MakeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// What the two procedures do with one message, over `port`, a port on `dialog`. The exported
// procedures give a Win32DialogPort; the tests give one that answers the calls reaching outside
// the window (message boxes, file dialogs, the beep, the nested dialog) themselves.
INT_PTR editorMessage(DialogPort& port, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR buildMessage(DialogPort& port, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The session of a running editor or slider dialog (not of a build dialog, whose session is
// another record); nullptr before WM_INITDIALOG and after WM_DESTROY.
EditorSession* editorSessionOf(HWND dialog);
