// The exported dialog procedures: ZephraDlgProc runs the editor (101) and the slider dialog
// (102), MakeDlgProc the build dialog (104).
#pragma once

#include <windows.h>

extern "C" {
INT_PTR CALLBACK ZephraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MakeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
