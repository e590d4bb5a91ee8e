// PLACEHOLDER: replaced by the real main window.
#include "shell/main_window.h"
#include "resources/ids.h"
INT_PTR CALLBACK MainDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_COMMAND && LOWORD(wp) == IDM_EXIT) { DestroyWindow(dlg); return TRUE; }
    if (msg == WM_DESTROY) { PostQuitMessage(0); return TRUE; }
    return FALSE;
}
HWND CreateMainWindow(HINSTANCE instance)
{
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDialogProc, 0);
}
