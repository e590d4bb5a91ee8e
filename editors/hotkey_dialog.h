// The settings dialog ("设置"): the find window's key and the launcher menu's
// key, in the system's hotkey controls, saved into [Kivo]; and whether Kivo
// starts at log-on, a shortcut in the Startup folder.
#ifndef KIVO_HOTKEY_DIALOG_H
#define KIVO_HOTKEY_DIALOG_H

#include <windows.h>
#include <string>
#include "editors/hotkeys.h"
#include "resources/messages.h"

// What one settings dialog works on; its opener keeps it alive while it is open.
struct HotkeyDialog {
    HWND mainWindow;      // told after each save
    const char *file;     // the settings file a save writes
    WORD shown[2];        // the controls' values at opening or the last save
    std::wstring startup; // the Startup folder the shortcut goes to
    bool startsShown;     // the start-at-log-on box at opening or the last save
};

// Runs the dialog, modal and without owner, until it is closed.
void ShowHotkeyDialog(HWND mainWindow);

// The dialog's procedure: WM_INITDIALOG's lParam is its HotkeyDialog.
INT_PTR CALLBACK HotkeyDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// A key as a hotkey control holds it (virtual key in the low byte, HOTKEYF_
// flags in the high byte), and back. The control has no Win modifier.
WORD HotKeyControlValue(const HotKey &key);
HotKey HotKeyFromControl(WORD value);

#endif
