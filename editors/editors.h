// The three editor dialogs, each modal and without owner.
#ifndef KIVO_EDITORS_H
#define KIVO_EDITORS_H

#include <windows.h>

INT_PTR CALLBACK ManageDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK LayoutDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

void ShowManageDialog();
void ShowLayoutDialog();
void ShowOrderDialog();

#endif
