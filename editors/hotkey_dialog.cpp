// The hotkey dialog. A control the user left as it was shown is not written:
// the file keeps its text (a key with Win, which the control cannot show, or
// a text it could not read).
#include "editors/hotkey_dialog.h"

#include "catalogue/catalogue.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "editors/dialog_state.h"
#include "editors/save_failure.h"
#include "resources/ids.h"

#include <commctrl.h>
#include <string>

static const int CONTROLS[2] = {IDC_HOTKEY_FIND, IDC_HOTKEY_MENU};
static const char *const KEYS[2] = {FIND_HOTKEY_KEY, MENU_HOTKEY_KEY};
static const char *const DEFAULTS[2] = {DEFAULT_FIND_HOTKEY, NULL};

// Keys the control shows right only with its extended-key flag.
static bool IsExtendedKey(UINT key)
{
    return (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE || key == VK_DIVIDE;
}

WORD HotKeyControlValue(const HotKey &key)
{
    if (!key.key || key.key > 0xFF)
        return 0;
    BYTE flags = 0;
    if (key.modifiers & MOD_SHIFT)   flags |= HOTKEYF_SHIFT;
    if (key.modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (key.modifiers & MOD_ALT)     flags |= HOTKEYF_ALT;
    if (IsExtendedKey(key.key))      flags |= HOTKEYF_EXT;
    return MAKEWORD(key.key, flags);
}

HotKey HotKeyFromControl(WORD value)
{
    BYTE flags = HIBYTE(value);
    HotKey key = {0, LOBYTE(value)};
    if (flags & HOTKEYF_SHIFT)   key.modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL) key.modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT)     key.modifiers |= MOD_ALT;
    return key;
}

static WORD ControlValue(HWND dlg, int i)
{
    return (WORD)SendDlgItemMessageA(dlg, CONTROLS[i], HKM_GETHOTKEY, 0, 0);
}

static INT_PTR Hotkey_OnInit(HWND dlg, HotkeyDialog *state)
{
    KeepDialogState(dlg, state);
    for (int i = 0; i < 2; i++) {
        HotKeySetting setting = ReadHotKeySetting(KEYS[i], DEFAULTS[i], state->file);
        SendDlgItemMessageA(dlg, CONTROLS[i], HKM_SETHOTKEY, HotKeyControlValue(setting.key), 0);
        state->shown[i] = ControlValue(dlg, i);
    }
    return TRUE;
}

// A failed save leaves the controls as the user set them, to save again.
static void Hotkey_Save(HWND dlg)
{
    HotkeyDialog *state = DialogState<HotkeyDialog>(dlg);
    std::string texts[2];
    ProfileKey keys[2];
    size_t count = 0;
    WORD values[2];
    for (int i = 0; i < 2; i++) {
        values[i] = ControlValue(dlg, i);
        if (values[i] == state->shown[i])
            continue;
        // No key is written as an empty value: an absent one means the default.
        texts[i] = FormatHotKey(HotKeyFromControl(values[i]));
        keys[count++] = ProfileTextKey(KEYS[i], texts[i].c_str());
    }
    if (count) {
        DWORD error = ChangeSettings(state->file, [&](const char *path) {
            return WriteProfileKeys(APP_SECTION, keys, count, path);
        });
        if (error) {
            ReportSaveFailure(dlg, state->file, error);
            return;
        }
    }
    state->shown[0] = values[0];
    state->shown[1] = values[1];
    SendMessageA(state->mainWindow, WM_KIVO_KEYS_SAVED, 0, 0);
}

static INT_PTR Hotkey_OnCommand(HWND dlg, WPARAM command)
{
    switch (ClickedControl(command)) {
    case IDC_SAVE: Hotkey_Save(dlg); return TRUE;
    }
    // Enter and Escape (IDOK, IDCANCEL) leave the dialog open, as in the editors.
    return FALSE;
}

// Closing drops what was not saved.
static INT_PTR Hotkey_OnClose(HWND dlg)
{
    EndDialog(dlg, 0);
    return TRUE;
}

INT_PTR CALLBACK HotkeyDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Hotkey_OnInit(dlg, (HotkeyDialog *)lp);
    case WM_COMMAND:    return Hotkey_OnCommand(dlg, wp);
    case WM_CLOSE:      return Hotkey_OnClose(dlg);
    }
    return FALSE;
}

void ShowHotkeyDialog(HWND mainWindow)
{
    HotkeyDialog state = {mainWindow, SETTINGS_FILE, {0, 0}};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_HOTKEYS), NULL, HotkeyDialogProc, (LPARAM)&state);
}
