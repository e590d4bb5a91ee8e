// PLACEHOLDER until the editor is written: opens the template, closes on WM_CLOSE.
#include "editors/editors.h"
#include "resources/ids.h"

INT_PTR CALLBACK ManageDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_CLOSE) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

void ShowManageDialog()
{
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, ManageDialogProc, 0);
}
