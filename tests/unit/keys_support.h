// The keyboard's windows made modeless from their real templates: the find
// window on the catalogue of the test's own Kivo.ini, driven one keystroke
// at a time, and 设置 (the hotkey dialog). The main window they answer to is
// a hidden window carrying the menu bar, the catalogue reloaded into it; the
// shell's tests make Kivo's own main window instead (MainWindow).
#ifndef KIVO_KEYS_SUPPORT_H
#define KIVO_KEYS_SUPPORT_H

#include "editor_support.h"
#include "recorder_support.h"

#include <commctrl.h>
#include <imm.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
#include "editors/start_menu.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"
#include "settings/names.h"

// The input context of window's thread: its conversion mode, read or set.
inline DWORD InputMode(HWND window, const DWORD *set = NULL)
{
    HMODULE imm = LoadLibraryA("imm32.dll");
    auto getContext = (HIMC(WINAPI *)(HWND))(void (*)())GetProcAddress(imm, "ImmGetContext");
    auto getStatus = (BOOL(WINAPI *)(HIMC, DWORD *, DWORD *))(void (*)())GetProcAddress(imm, "ImmGetConversionStatus");
    auto setStatus = (BOOL(WINAPI *)(HIMC, DWORD, DWORD))(void (*)())GetProcAddress(imm, "ImmSetConversionStatus");
    auto release = (BOOL(WINAPI *)(HWND, HIMC))(void (*)())GetProcAddress(imm, "ImmReleaseContext");
    HIMC context = getContext(window);
    DWORD conversion = 0, sentence = 0;
    EXPECT_TRUE(context && getStatus(context, &conversion, &sentence));
    if (set) {
        EXPECT_TRUE(setStatus(context, *set, sentence));
        conversion = *set;
    }
    release(window, context);
    return conversion;
}

// The thread's input in a Chinese input method's own mode, full-width.
inline void SetNativeInput(HWND window)
{
    const DWORD native = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
    InputMode(window, &native);
}

class KeysFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The classes the main window registers at its start.
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LINK_CLASS | ICC_LISTVIEW_CLASSES | ICC_HOTKEY_CLASS};
        InitCommonControlsEx(&classes);
    }
    void TearDown() override
    {
        if (find_ && IsWindow(find_))
            DestroyWindow(find_);
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ;
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
    // The main window, made once Kivo.ini is written; it loads g_catalogue.
    virtual HWND MainWindow()
    {
        HWND main = CreateHiddenMainWindow();
        EXPECT_TRUE(ReloadCatalogue(&g_catalogue, GetMenu(main), SETTINGS_FILE));
        return main;
    }
    void Start(const std::string &settings)
    {
        WriteFile("Kivo.ini", settings);
        window_ = MainWindow();
        ASSERT_TRUE(window_ != NULL);
    }
    // An item of the recorder placed as name.exe, launched after last.
    std::string RecorderItem(const char *name, int last, const char *extra = "")
    {
        std::string exe = std::string(name) + ".exe";
        PlaceRecorder(exe);
        char full[MAX_PATH];
        GetFullPathNameA(exe.c_str(), MAX_PATH, full, NULL);
        return std::string("[") + name + "]\r\ncmd=" + full + "\r\nlast=" + std::to_string(last) + "\r\n" + extra;
    }

    // ---- The find window
    HWND OpenFind()
    {
        find_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL, FindDialogProc, (LPARAM)&state_);
        return find_;
    }
    HWND List() { return GetDlgItem(find_, IDC_FIND_LIST); }
    HWND Text() { return GetDlgItem(find_, IDC_FIND_TEXT); }
    // Typed as the keyboard types: one character at a time into the text box.
    void Type(const char *text)
    {
        for (const char *p = text; *p; p++)
            SendMessageA(Text(), WM_CHAR, (unsigned char)*p, 1);
    }
    void Key(UINT vk) { SendMessageA(Text(), WM_KEYDOWN, vk, 1); }
    int Selected() { return (int)SendMessageA(List(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }
    std::string SubText(int row, int column)
    {
        char buf[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = buf;
        item.cchTextMax = sizeof buf;
        SendMessageA(List(), LVM_GETITEMTEXTA, row, (LPARAM)&item);
        return buf;
    }
    std::string Status()
    {
        char text[512] = "";
        GetDlgItemTextA(find_, IDC_FIND_STATUS, text, sizeof text);
        return text;
    }
    std::string Typed()
    {
        char text[256] = "";
        GetWindowTextA(Text(), text, sizeof text);
        return text;
    }
    // Runs action with the keys held in this thread's key state, as while
    // they are pressed.
    static void Holding(std::initializer_list<int> held, const std::function<void()> &action)
    {
        BYTE saved[256], state[256];
        GetKeyboardState(saved);
        memcpy(state, saved, sizeof state);
        for (int k : held)
            state[k] |= 0x80;
        SetKeyboardState(state);
        action();
        SetKeyboardState(saved);
    }
    // A key pressed in the text box with modifiers held, as the keyboard
    // sends it: the key, then the character it types (0 for none).
    void Press(std::initializer_list<int> held, UINT vk, WPARAM ch = 0)
    {
        Holding(held, [&] {
            SendMessageA(Text(), WM_KEYDOWN, vk, 1);
            if (ch)
                SendMessageA(Text(), WM_CHAR, ch, 1);
        });
    }
    // Enter with modifiers held.
    void Enter(std::initializer_list<int> held = {})
    {
        Holding(held, [&] { SendMessageA(find_, WM_COMMAND, IDOK, 0); });
    }
    // The row whose second column is mark, -1 when none is.
    int RowMarked(const std::string &mark)
    {
        for (int row = 0; row < RowCount(List()); row++)
            if (SubText(row, 1) == mark)
                return row;
        return -1;
    }
    void SelectOnly(int row)
    {
        SetRowState(List(), -1, 0);
        SetRowState(List(), row, LVIS_SELECTED | LVIS_FOCUSED);
    }

    // ---- 设置, in find_ too
    HWND OpenHotkeys()
    {
        dialog_ = {window_, SETTINGS_FILE, {0, 0}, WideFromAnsi((dir_ + "\\Startup").c_str()), false};
        find_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_HOTKEYS), NULL, HotkeyDialogProc, (LPARAM)&dialog_);
        return find_;
    }
    WORD Shown(int id) { return (WORD)SendDlgItemMessageA(find_, id, HKM_GETHOTKEY, 0, 0); }
    void Set(int id, WORD value) { SendDlgItemMessageA(find_, id, HKM_SETHOTKEY, value, 0); }
    void Save() { SendMessageA(find_, WM_COMMAND, IDC_SAVE, 0); }
    // Save, answering the boxes it shows; gives their texts.
    std::vector<std::string> SaveTold()
    {
        BoxesDuring(find_, [&] { Save(); });
        return g_box.texts;
    }
    bool StartsAtLogon() { return IsDlgButtonChecked(find_, IDC_START_AT_LOGON) == BST_CHECKED; }
    void SetStartsAtLogon(bool on) { CheckDlgButton(find_, IDC_START_AT_LOGON, on ? BST_CHECKED : BST_UNCHECKED); }

    HWND window_ = NULL;
    HWND find_ = NULL;
    FindDialog state_ = {&g_catalogue, NULL, {}, {}, {}, NULL, {}, false, false, false, 0};
    HotkeyDialog dialog_ = {};
};

#endif
