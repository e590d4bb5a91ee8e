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

// The DPI the dialog is laid out at now.
int DialogDpi(HWND dlg);

#endif
