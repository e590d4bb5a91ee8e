// The hidden main window: tray callback, command dispatch, menu icons, About.
#ifndef KIVO_MAIN_WINDOW_H
#define KIVO_MAIN_WINDOW_H

#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Creates the hidden main window from its template.
HWND CreateMainWindow(HINSTANCE instance);

#endif
