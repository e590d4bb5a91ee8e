// Dialogs laid out again when they move to a monitor of another display scale.
#ifndef KIVO_DIALOG_SCALE_H
#define KIVO_DIALOG_SCALE_H

#include <windows.h>
#include "resources/messages.h"

// Called from WM_INITDIALOG. Keeps the DPI the dialog is laid out at, and on
// WM_DPICHANGED lays it out at the new one: the system does that itself for
// a thread that is per-monitor (v2) aware; for any other, each control's
// place and size and the font are scaled here and the window takes the new
// size at the place the system suggests. Then WM_KIVO_SCALED follows.
void KeepDialogScaled(HWND dlg);

// The same for a dialog whose own procedure hands its WM_DPICHANGED to
// DialogDpiChanged and calls ForgetDialogScale when it is destroyed: no
// subclass, whose detour every message of the dialog would pay (under Wine
// 1.5 of the 9 ms of a keystroke in the find window, whose list asks for
// each row it draws). Called from WM_INITDIALOG.
void KeepDialogScale(HWND dlg);

// WM_DPICHANGED of a dialog KeepDialogScale keeps, acted on as
// KeepDialogScaled's dialogs are; the procedure returns what it gives.
BOOL DialogDpiChanged(HWND dlg, WPARAM wp, LPARAM lp);

// What KeepDialogScale and a change of scale kept on the dialog goes.
void ForgetDialogScale(HWND dlg);

// The DPI the dialog is laid out at now.
int DialogDpi(HWND dlg);

// Lays a dialog kept at its scale (KeepDialogScaled, KeepDialogScale) out
// at dpi, as a move onto a monitor of that scale does: for a window placed
// where the system did not tell it of the scale there. Its top left corner
// stays; nothing is done at the DPI it has.
void ScaleDialogTo(HWND dlg, int dpi);

#endif
