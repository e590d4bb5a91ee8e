// The settings dialog. A control the user left as it was shown is not
// written: the file keeps its text (a key with Win, which the control cannot
// show, or a text it could not read), the Startup folder its shortcuts.
#include "editors/hotkey_dialog.h"

#include "catalogue/catalogue.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/notices.h"
#include "settings/settings_change.h"
#include "editors/dialog_scale.h"
#include "editors/dialog_state.h"
#include "editors/long_save.h"
#include "editors/save_failure.h"
#include "editors/startup_link.h"
#include "resources/ids.h"

#include <commctrl.h>
#include <string.h>
#include <string>
#include <vector>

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

// The shortcuts in the dialog's Startup folder that start this Kivo: this
// program in the current directory, where its Kivo.ini is.
static std::vector<std::wstring> OwnStartupLinks(const HotkeyDialog *state)
{
    return LinksStarting(state->startup, OwnProgram(), CurrentFolder());
}

static INT_PTR Hotkey_OnInit(HWND dlg, HotkeyDialog *state)
{
    KeepDialogState(dlg, state);
    MarkEditor(dlg);
    KeepDialogScaled(dlg);
    for (int i = 0; i < 2; i++) {
        HotKeySetting setting = ReadHotKeySetting(KEYS[i], DEFAULTS[i], state->file);
        SendDlgItemMessageA(dlg, CONTROLS[i], HKM_SETHOTKEY, HotKeyControlValue(setting.key), 0);
        state->shown[i] = ControlValue(dlg, i);
    }
    state->startsShown = !OwnStartupLinks(state).empty();
    CheckDlgButton(dlg, IDC_START_AT_LOGON, state->startsShown ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

static void Tell(HWND dlg, const std::string &text, UINT icon)
{
    MessageBoxA(dlg, text.c_str(), "Kivo", MB_OK | icon);
}

// Why the keys the controls hold now cannot be saved; "" when they can. A
// control left as shown stands for the file's key, which it may not show.
static std::string KeysRefusal(HWND dlg, const WORD values[2])
{
    const HotkeyDialog *state = DialogState<HotkeyDialog>(dlg);
    static const char *const NAMES[2] = {"查找", "菜单"};
    HotKey keys[2];
    for (int i = 0; i < 2; i++) {
        if (values[i] == state->shown[i]) {
            keys[i] = ReadHotKeySetting(KEYS[i], DEFAULTS[i], state->file).key;
            continue;
        }
        keys[i] = HotKeyFromControl(values[i]);
        std::string text = FormatHotKey(keys[i]);
        if (keys[i].key && text.empty())
            return std::string("“") + NAMES[i] + "”的热键无法保存：这个键不能用作热键。";
        if (TakesKeyFromEveryProgram(keys[i]))
            return std::string("“") + NAMES[i] + "”的热键 " + text +
                   " 没有 Ctrl、Alt 或 Win：它会让所有程序都收不到这个键。\r\n请在这个键之外再按住 Ctrl 或 Alt。";
    }
    if (keys[0].key && keys[0].key == keys[1].key && keys[0].modifiers == keys[1].modifiers)
        return "查找和菜单不能用同一个热键 " + FormatHotKey(keys[0]) + "：请为其中一个换一个键。";
    return "";
}

// The keys the controls changed, written in one change; false when the
// file refused them (told).
static bool Hotkey_SaveKeys(HWND dlg, const WORD values[2])
{
    HotkeyDialog *state = DialogState<HotkeyDialog>(dlg);
    std::string texts[2];
    ProfileKey keys[2];
    size_t count = 0;
    for (int i = 0; i < 2; i++) {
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
            return false;
        }
    }
    state->shown[0] = values[0];
    state->shown[1] = values[1];
    return true;
}

static std::string Ansi(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, NULL, NULL);
    out.resize(strlen(out.c_str()));
    return out;
}

// The folder of a program's file.
static std::wstring FolderOf(const std::wstring &program)
{
    size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

// Makes or removes the Startup shortcut as the box says, when the box
// changed; false when that failed (told).
static bool Hotkey_SaveStartup(HWND dlg)
{
    HotkeyDialog *state = DialogState<HotkeyDialog>(dlg);
    bool wanted = IsDlgButtonChecked(dlg, IDC_START_AT_LOGON) == BST_CHECKED;
    if (wanted == state->startsShown)
        return true;
    std::wstring program = OwnProgram(), in = CurrentFolder(), path;
    std::vector<std::wstring> links = OwnStartupLinks(state);
    if (wanted && links.empty()) {
        if (DWORD error = MakeStartupLink(state->startup, program, in, &path)) {
            Tell(dlg, "无法在“启动”文件夹中创建快捷方式 " + Ansi(state->startup + L"\\" + STARTUP_LINK_NAME) +
                 "：\r\n" + SystemErrorText(error), MB_ICONERROR);
            return false;
        }
        // Kivo.ini is found in the current directory, so that is where the
        // shortcut starts Kivo; say so when it is not the program's folder.
        if (Folded(FolderOf(program)) != Folded(in))
            Tell(dlg, "已创建快捷方式 " + Ansi(path) + "。\r\n它在 " + Ansi(in) + "（Kivo.ini 所在的文件夹）中启动 " +
                 Ansi(program) + "，而不是在 Kivo.exe 所在的文件夹中。", MB_ICONINFORMATION);
    } else if (!wanted) {
        if (DWORD error = RemoveLinks(links, &path)) {
            Tell(dlg, "无法删除快捷方式 " + Ansi(path) + "：\r\n" + SystemErrorText(error), MB_ICONERROR);
            return false;
        }
    }
    state->startsShown = wanted;
    return true;
}

// A refused or failed save leaves the controls as the user set them, to
// save again; the main window takes the saved keys at once.
static void Hotkey_Save(HWND dlg)
{
    HotkeyDialog *state = DialogState<HotkeyDialog>(dlg);
    if (RefuseDuringLongSave(dlg, "设置没有保存"))
        return;
    WORD values[2] = {ControlValue(dlg, 0), ControlValue(dlg, 1)};
    std::string refusal = KeysRefusal(dlg, values);
    if (!refusal.empty()) {
        Tell(dlg, refusal, MB_ICONWARNING);
        return;
    }
    if (!Hotkey_SaveKeys(dlg, values))
        return;
    SendMessageA(state->mainWindow, WM_KIVO_KEYS_SAVED, 0, 0);
    Hotkey_SaveStartup(dlg);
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
    HotkeyDialog state = {mainWindow, SETTINGS_FILE, {0, 0}, StartupFolder(), false};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_HOTKEYS), NULL, HotkeyDialogProc, (LPARAM)&state);
}
