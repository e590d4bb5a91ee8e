// PLACEHOLDER until the editor is written: opens the template, closes on WM_CLOSE.
#include "editors/editors.h"
#include "resources/ids.h"

INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_CLOSE) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

void ShowOrderDialog()
{
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, 0);
}
