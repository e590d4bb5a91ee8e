// The keyboard way into Kivo, on the main window made in this process: the
// global keys it registers, the find window, the hotkey dialog, and launcher
// menus replaced by launches made while no menu is open.
#include "recorder_support.h"
#include "editor_support.h"
#include "shortcut_support.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <imm.h>
#include <time.h>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/dpi.h"
#include "editors/hotkeys.h"
#include "settings/names.h"
#include "menus/menu_entry.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
#include "editors/start_menu.h"
#include "menus/menu_bar.h"
#include "shell/main_window.h"
#include "shell/tray.h"

#include "import_counter.h"
#include "../bench/bench_bare.h"

namespace {

std::vector<std::string> g_balloons;

BOOL WINAPI RecordingNotify(DWORD message, PNOTIFYICONDATAA data)
{
    if (message == NIM_MODIFY && (data->uFlags & NIF_INFO))
        g_balloons.push_back(data->szInfo);
    return Shell_NotifyIconA(message, data);
}

// Whether this process could take key now: false while another window holds it.
bool KeyFree(UINT modifiers, UINT key)
{
    if (!RegisterHotKey(NULL, 0x7000, modifiers, key))
        return false;
    UnregisterHotKey(NULL, 0x7000);
    return true;
}

// The input context of window's thread: its conversion mode, read or set.
DWORD InputMode(HWND window, const DWORD *set = NULL)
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
void SetNativeInput(HWND window)
{
    const DWORD native = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
    InputMode(window, &native);
}

class KeysTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitControlClasses();
        g_balloons.clear();
        g_notifyIcon = RecordingNotify;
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
        g_notifyIcon = Shell_NotifyIconA;
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
    void Start(const std::string &settings)
    {
        WriteFile("Kivo.ini", settings);
        window_ = CreateMainWindow(GetModuleHandleA(NULL));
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
    // Runs this thread's messages until ready() holds; false when it does not within 30 s.
    static bool PumpUntil(const std::function<bool()> &ready)
    {
        MSG msg;
        for (DWORD start = GetTickCount(); !ready(); MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT)) {
            if (GetTickCount() - start > 30000)
                return false;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        return true;
    }
    static bool StartMenuHolds(const std::string &path)
    {
        std::shared_ptr<const StartMenu> menu = CurrentStartMenu();
        for (size_t i = 0; menu && i < menu->size(); i++)
            if ((*menu)[i].path == path)
                return true;
        return false;
    }
    HWND window_ = NULL;
    HWND find_ = NULL;
    FindDialog state_ = {&g_catalogue, NULL, {}, {}, {}, NULL, {}, false, false, false, 0};
};

// A Start menu shortcut of the test's own: the recorder with an argument.
class StartMenuKeysTest : public KeysTest {
protected:
    void SetUp() override
    {
        KeysTest::SetUp();
        rec_ = dir_ + "\\lnk-rec.exe";
        PlaceRecorder(rec_);
        lnk_ = menu_.Path() + "\\记录器 测试.lnk";
        MakeShortcut(lnk_, rec_, "-from-lnk", dir_);
        mark_ = "开始菜单\\" + menu_.Name();
    }
    // Kivo started with settings, its find window open on the Start menu
    // once the reading holds the shortcut, the shortcut's row selected.
    void OpenOnTheShortcut(const std::string &settings)
    {
        Start(settings);
        state_.mainWindow = window_;
        ASSERT_TRUE(PumpUntil([&] { return StartMenuHolds(lnk_); })) << "the Start menu was never read";
        state_.startMenu = CurrentStartMenu();
        ASSERT_TRUE(OpenFind());
        Type("jl");
        int row = RowMarked(mark_);
        ASSERT_GE(row, 0) << "the shortcut is not found, or not marked as from the Start menu";
        SelectOnly(row);
    }
    StartMenuFolder menu_;
    std::string rec_, lnk_, mark_;
};

// Keys only this test program uses: unit test programs run side by side on
// one desktop, where every Kivo takes the default key.
TEST_F(KeysTest, StartRegistersTheKeysAndLoadTakesChangedOnes)
{
    Start("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+F7\r\nmenukey=Ctrl+Alt+Shift+F8\r\n");
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F7));
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F8));
    EXPECT_TRUE(g_balloons.empty());

    WriteFile("Kivo.ini", "[Kivo]\r\nhotkey=Ctrl+Alt+Shift+F9\r\nmenukey=\r\n");
    SendMessageA(window_, WM_COMMAND, IDM_LOAD, 0);
    EXPECT_TRUE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F7)) << "the old key stayed taken";
    EXPECT_TRUE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F8)) << "an empty menukey still holds a key";
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F9));

    DestroyWindow(window_);
    EXPECT_TRUE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F9)) << "an ended Kivo keeps its key";
}

// A second passing balloon would replace the first: a load tells all in one.
TEST_F(KeysTest, ALoadTellsLeftOutSectionsAndUnusableKeysInOneBalloon)
{
    ASSERT_TRUE(RegisterHotKey(NULL, 0x7002, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F11));
    Start("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+F11\r\nmenukey=\r\n[A]\r\n[a]\r\n");
    UnregisterHotKey(NULL, 0x7002);
    ASSERT_EQ(g_balloons.size(), 1u);
    EXPECT_EQ(g_balloons[0].find(LeftOutNotice(SETTINGS_FILE, 1)), 0u) << g_balloons[0];
    EXPECT_NE(g_balloons[0].find("Ctrl+Alt+Shift+F11"), std::string::npos) << g_balloons[0];
}

TEST_F(KeysTest, KeysThatCannotBeUsedAreToldAndKivoRunsOn)
{
    ASSERT_TRUE(RegisterHotKey(NULL, 0x7001, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F10));
    Start("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+F10\r\nmenukey=Ctrl+Nope\r\nmenu=0\r\n[a]\r\ncmd=x\r\n");
    UnregisterHotKey(NULL, 0x7001);
    ASSERT_EQ(g_balloons.size(), 1u);
    EXPECT_NE(g_balloons[0].find("Ctrl+Alt+Shift+F10"), std::string::npos) << g_balloons[0];
    EXPECT_NE(g_balloons[0].find("Ctrl+Nope"), std::string::npos) << g_balloons[0];
    EXPECT_NE(g_balloons[0].find("“设置”"), std::string::npos) << "where to change it: " << g_balloons[0];
    EXPECT_STREQ(g_shellRun.tray.szInfo, "") << "a passing notice is never stored";
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(window_), BAR_LAUNCHER)), 1);
}

TEST_F(KeysTest, FindWindowListsEveryItemMostRecentFirstWithIconsAndTags)
{
    Start("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("Paint", 10, "tag=图片|工具\r\n") +
          RecorderItem("记事本", 30) + RecorderItem("微信", 20));
    ASSERT_TRUE(OpenFind());
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"记事本", "微信", "Paint"}));
    EXPECT_EQ(SubText(2, 1), "图片 工具");
    EXPECT_EQ(Selected(), 0) << "Enter starts the last item again";
    // Each row's icon is added when the row is first drawn or asked for.
    std::vector<int> images;
    for (int row = 0; row < 3; row++) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageA(List(), LVM_GETITEMA, 0, (LPARAM)&item);
        images.push_back(item.iImage);
    }
    HIMAGELIST icons = (HIMAGELIST)SendMessageA(List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    EXPECT_EQ(ImageList_GetImageCount(icons), 3);
    EXPECT_TRUE(images[0] >= 0 && images[1] >= 0 && images[2] >= 0 && images[0] != images[1] &&
                images[1] != images[2] && images[0] != images[2]) << images[0] << images[1] << images[2];
    EXPECT_EQ(OpenFindDialog(), find_);
    EXPECT_EQ(GetFocus(), Text()) << "the keyboard is in the text box";

    EXPECT_EQ(SubText(0, 1), "未分类") << "an untagged item carries it, as in the tag menu";
    Type("w");
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"微信", "记事本"})) << "记事本 by 未分类, below the name";
    SendMessageA(Text(), WM_KEYDOWN, VK_BACK, 1);
    SendMessageA(Text(), WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(RowTexts(List()).size(), 3u);
    Type("gj");
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Paint"})) << "by the initials of a tag";
}

TEST_F(KeysTest, FindWindowKeysMoveTheSelection)
{
    std::string items;
    for (int i = 0; i < 40; i++)
        items += "[item" + std::to_string(100 + i) + "]\r\ncmd=x\r\nlast=" + std::to_string(1000 - i) + "\r\n";
    Start("[Kivo]\r\nhotkey=\r\n" + items);
    ASSERT_TRUE(OpenFind());
    int page = (int)SendMessageA(List(), LVM_GETCOUNTPERPAGE, 0, 0);
    ASSERT_GT(page, 1);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Selected(), 0) << "Up stops at the first row";
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), page);
    Key(VK_NEXT);
    Key(VK_NEXT);
    Key(VK_NEXT);
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), 39) << "PgDn stops at the last row";
    Key(VK_PRIOR);
    EXPECT_EQ(Selected(), 39 - page);
    char text[16] = "";
    GetWindowTextA(Text(), text, sizeof text);
    EXPECT_STREQ(text, "") << "the moving keys typed into the text box";
}

TEST_F(KeysTest, EnterStartsTheSelectedItemAsTheLauncherMenuDoesAndCloses)
{
    Start("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("old", 10) + RecorderItem("new", 20));
    HMENU launcher = GetSubMenu(GetMenu(window_), BAR_LAUNCHER);
    state_.mainWindow = window_;
    ASSERT_TRUE(OpenFind());
    Type("o");
    ASSERT_EQ(RowTexts(List()), (std::vector<std::string>{"old"}));
    SendMessageA(find_, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(OpenFindDialog(), (HWND)NULL);
    EXPECT_FALSE(IsWindowVisible(find_)) << "the find window stayed open";
    EXPECT_TRUE(ReadRecord("old.exe").found) << "the item did not start";
    EXPECT_EQ(TempDirTest::Key("old", "time"), "1");
    EXPECT_NE(TempDirTest::Key("old", "last"), "10");
    EXPECT_EQ(TempDirTest::Key("new", "time"), "<absent>");
    EXPECT_EQ(std::string(g_catalogue.items[0]->name), "old") << "the items were not sorted again";
    EXPECT_NE(GetSubMenu(GetMenu(window_), BAR_LAUNCHER), launcher) << "the launcher menu was not rebuilt";
}

TEST_F(KeysTest, EscapeAndAClickElsewhereCloseWithoutStarting)
{
    Start("[Kivo]\r\nhotkey=\r\n" + RecorderItem("rec", 10));
    state_.mainWindow = window_;
    for (bool escape : {true, false}) {
        ASSERT_TRUE(OpenFind());
        if (escape)
            SendMessageA(find_, WM_COMMAND, IDCANCEL, 0);
        else
            SendMessageA(find_, WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(OpenFindDialog(), (HWND)NULL) << (escape ? "Esc" : "a click elsewhere");
        EXPECT_FALSE(IsWindowVisible(find_));
        DestroyWindow(find_);
    }
    EXPECT_EQ(TempDirTest::Key("rec", "time"), "<absent>");
}

// The main window's modal find window ends when the key comes again; a timer
// ends a window the key failed to close, so the test fails instead of hanging.
TEST_F(KeysTest, TheKeyAgainClosesTheFindWindow)
{
    Start("[Kivo]\r\nhotkey=\r\n[a]\r\ncmd=x\r\n");
    bool endedByTimer = false;
    DriveDuring([&] {
        PostMessageA(window_, WM_HOTKEY, FIND_HOTKEY_ID, 0);
        SendMessageA(window_, WM_HOTKEY, FIND_HOTKEY_ID, 0);
    }, [&] {
        HWND open = OpenFindDialog();
        if (open) {
            endedByTimer = true;
            CloseFindDialog(open);
        }
        return open != NULL;
    }, 10000);
    EXPECT_FALSE(endedByTimer) << "the second press did not close the find window";
    EXPECT_EQ(OpenFindDialog(), (HWND)NULL);
}

struct MoveCase : Case {
    int row, count, page;
    UINT key;
    int expected;
};

class MovedRowTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedRowTest, StaysInTheList)
{
    const MoveCase &c = GetParam();
    EXPECT_EQ(MovedRow(c.row, c.count, c.page, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, MovedRowTest, ::testing::Values(
    MoveCase{{"DownFromNone"}, -1, 5, 3, VK_DOWN, 0},
    MoveCase{{"DownAtTheEnd"}, 4, 5, 3, VK_DOWN, 4},
    MoveCase{{"UpAtTheTop"}, 0, 5, 3, VK_UP, 0},
    MoveCase{{"PageDown"}, 1, 10, 3, VK_NEXT, 4},
    MoveCase{{"PageUpPastTheTop"}, 2, 10, 3, VK_PRIOR, 0},
    MoveCase{{"NoPageMovesOne"}, 2, 10, 0, VK_NEXT, 3},
    MoveCase{{"EmptyList"}, -1, 0, 3, VK_DOWN, -1},
    MoveCase{{"OtherKey"}, 1, 5, 3, VK_HOME, -1}), CaseName());

// Launches that come while no menu is open release the launcher menus they
// replace; one replaced under an open menu goes once that menu has closed.
TEST_F(KeysTest, ReplacedLauncherMenusGoOnceNoMenuIsOpen)
{
    Start("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("rec", 10));
    HMENU first = GetSubMenu(GetMenu(window_), BAR_LAUNCHER);
    SendMessageA(window_, WM_COMMAND, ItemCommand(g_catalogue.items[0]), 0);
    EXPECT_FALSE(IsMenu(first)) << "a launch with no menu open kept the replaced menu";

    HMENU second = GetSubMenu(GetMenu(window_), BAR_LAUNCHER);
    SendMessageA(window_, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(window_, WM_COMMAND, ItemCommand(g_catalogue.items[0]), 0);
    EXPECT_TRUE(IsMenu(second)) << "released while a menu was open";
    SendMessageA(window_, WM_EXITMENULOOP, TRUE, 0);
    MSG msg;
    for (DWORD start = GetTickCount(); IsMenu(second) && GetTickCount() - start < 10000;) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    EXPECT_FALSE(IsMenu(second)) << "kept after the last menu closed";
    EXPECT_TRUE(IsMenu(GetSubMenu(GetMenu(window_), BAR_TAGS))) << "the tag menu went with it";
    EXPECT_TRUE(WaitForFile("rec.exe.out"));
}

TEST_F(KeysTest, CommandMenuOpensTheHotkeyDialogBetweenManagerAndLoad)
{
    Start("");
    HMENU commands = GetSubMenu(GetMenu(window_), BAR_COMMANDS);
    ASSERT_EQ(GetMenuItemCount(commands), 7);
    EXPECT_EQ(GetMenuItemID(commands, 2), (UINT)IDM_MANAGE);
    EXPECT_EQ(GetMenuItemID(commands, 3), (UINT)IDM_HOTKEYS);
    EXPECT_EQ(GetMenuItemID(commands, 4), (UINT)IDM_LOAD);
    char text[64] = "";
    GetMenuStringA(commands, 3, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "设置(&S)...");
}

class HotkeyDialogTest : public KeysTest {
protected:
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
    HotkeyDialog dialog_ = {};
};

TEST_F(HotkeyDialogTest, ShowsTheKeysOfTheFileAndTheDefault)
{
    Start("[Kivo]\r\nmenukey=Shift+PgDn\r\n");
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_EQ(Shown(IDC_HOTKEY_FIND), MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT)) << "the default";
    EXPECT_EQ(Shown(IDC_HOTKEY_MENU), MAKEWORD(VK_NEXT, HOTKEYF_SHIFT | HOTKEYF_EXT));
    char caption[32] = "";
    GetWindowTextA(find_, caption, sizeof caption);
    EXPECT_STREQ(caption, "设置");
}

TEST_F(HotkeyDialogTest, SaveWritesChangedKeysAndKivoTakesThemAtOnce)
{
    Start("[Kivo]\r\nhotkey=Win+Alt+F3\r\nmenu=0\r\n");
    ASSERT_TRUE(OpenHotkeys());
    Set(IDC_HOTKEY_MENU, MAKEWORD(VK_F11, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT));
    Save();
    EXPECT_EQ(TempDirTest::Key("Kivo", "menukey"), "Ctrl+Alt+Shift+F11");
    EXPECT_EQ(TempDirTest::Key("Kivo", "hotkey"), "Win+Alt+F3") << "an untouched key the control cannot show was rewritten";
    EXPECT_EQ(TempDirTest::Key("Kivo", "menu"), "0");
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F11)) << "the saved key was not taken at once";

    Set(IDC_HOTKEY_MENU, 0);
    Set(IDC_HOTKEY_FIND, 0);
    Save();
    EXPECT_EQ(TempDirTest::Key("Kivo", "menukey"), "");
    EXPECT_EQ(TempDirTest::Key("Kivo", "hotkey"), "") << "no key must be written as empty, not removed";
    EXPECT_TRUE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F11));
}

// A punctuation key is saved under its name and taken at once.
TEST_F(HotkeyDialogTest, PunctuationKeysAreSavedAndTaken)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    ASSERT_TRUE(OpenHotkeys());
    Set(IDC_HOTKEY_MENU, MAKEWORD(VK_OEM_1, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT));
    Set(IDC_HOTKEY_FIND, MAKEWORD(VK_OEM_5, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT));
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_EQ(TempDirTest::Key("Kivo", "menukey"), "Ctrl+Alt+Shift+;");
    EXPECT_EQ(TempDirTest::Key("Kivo", "hotkey"), "Ctrl+Alt+Shift+\\");
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_OEM_1));
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_OEM_5));
}

struct RefusalCase : Case {
    char held;                // the find key of the file: Ctrl+Alt+Shift and this digit
    WORD find, menu;          // what the controls are set to (0: left as shown)
    const char *because;      // a word the box says
};

class RefusedKeysTest : public HotkeyDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

// Refused with a box saying why; nothing is written or taken, and the
// controls keep what the user set, to mend and save again.
TEST_P(RefusedKeysTest, AreToldAndNothingIsSaved)
{
    const RefusalCase &c = GetParam();
    // Each case holds a key of its own: the cases run side by side.
    const std::string start = std::string("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+") + c.held + "\r\nmenu=0\r\n";
    Start(start);
    ASSERT_TRUE(OpenHotkeys());
    if (c.find)
        Set(IDC_HOTKEY_FIND, c.find);
    if (c.menu)
        Set(IDC_HOTKEY_MENU, c.menu);
    std::vector<std::string> told = SaveTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.because), std::string::npos) << told[0];
    EXPECT_EQ(ReadFile("Kivo.ini"), start);
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, (UINT)c.held)) << "the key in use was let go";
    for (WORD value : {c.find, c.menu}) {
        HotKey key = HotKeyFromControl(value);
        if (value && key.key != (UINT)c.held) {
            EXPECT_TRUE(KeyFree(key.modifiers, key.key)) << FormatHotKey(key) << " was taken";
        }
    }
    EXPECT_EQ(Shown(IDC_HOTKEY_MENU), c.menu);
}

INSTANTIATE_TEST_SUITE_P(Keys, RefusedKeysTest, ::testing::Values(
    RefusalCase{{"ShiftAndLetter"}, '1', 0, MAKEWORD('Q', HOTKEYF_SHIFT), "Shift+Q 没有 Ctrl、Alt 或 Win"},
    RefusalCase{{"FunctionKeyAlone"}, '2', 0, MAKEWORD(VK_F9, 0), "F9 没有 Ctrl、Alt 或 Win"},
    RefusalCase{{"TheKeyOfTheOther"}, '3', 0, MAKEWORD('3', HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT),
                "同一个热键 Ctrl+Alt+Shift+3"},
    RefusalCase{{"BothTheSameNewKey"}, '4', MAKEWORD(VK_F6, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT),
                MAKEWORD(VK_F6, HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT), "同一个热键 Ctrl+Alt+Shift+F6"}), CaseName());

// The two keys trade places in one save: both work at once.
TEST_F(HotkeyDialogTest, SwappedKeysBothWorkAtOnce)
{
    Start("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+F2\r\nmenukey=Ctrl+Alt+Shift+F3\r\n");
    ASSERT_TRUE(OpenHotkeys());
    WORD find = Shown(IDC_HOTKEY_FIND), menu = Shown(IDC_HOTKEY_MENU);
    Set(IDC_HOTKEY_FIND, menu);
    Set(IDC_HOTKEY_MENU, find);
    g_balloons.clear();
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_EQ(TempDirTest::Key("Kivo", "hotkey"), "Ctrl+Alt+Shift+F3");
    EXPECT_EQ(TempDirTest::Key("Kivo", "menukey"), "Ctrl+Alt+Shift+F2");
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F2));
    EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F3));
    EXPECT_TRUE(g_balloons.empty()) << g_balloons[0];
}

// ---- Start at log-on ------------------------------------------------------------

// A shortcut's target and working folder, read through the shell's link interface.
struct LinkRead {
    bool read;
    std::wstring target, folder;
};

LinkRead ReadLink(const std::wstring &path)
{
    LinkRead out = {false, L"", L""};
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        WCHAR target[MAX_PATH] = L"", folder[MAX_PATH] = L"";
        link->GetPath(target, MAX_PATH, NULL, 0);
        link->GetWorkingDirectory(folder, MAX_PATH);
        out = {true, target, folder};
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    return out;
}

// A shortcut made as another program (the setup program) makes one.
void WriteLink(const std::wstring &path, const std::wstring &target, const std::wstring &folder)
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
        link->SetPath(target.c_str());
        link->SetWorkingDirectory(folder.c_str());
        file->Save(path.c_str(), TRUE);
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
}

std::wstring Wide(const std::string &text)
{
    return WideFromAnsi(text.c_str());
}

std::wstring ThisProgram()
{
    WCHAR path[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return path;
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Ticked and saved, the box makes the Startup shortcut: this program, started
// in the folder of its Kivo.ini, which is not the program's folder, as the
// box it shows says. Unticked and saved, it removes it again.
TEST_F(HotkeyDialogTest, StartAtLogonMakesAndRemovesTheStartupShortcut)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    CreateDirectoryA("Startup", NULL);
    const std::wstring link = Wide(dir_) + L"\\Startup\\Kivo.lnk";
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon());
    SetStartsAtLogon(true);
    std::vector<std::string> told = SaveTold();
    ASSERT_TRUE(Exists(link));
    LinkRead read = ReadLink(link);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(Folded(read.target), Folded(ThisProgram()));
    EXPECT_EQ(Folded(read.folder), Folded(Wide(dir_)));
    ASSERT_EQ(told.size(), 1u) << "the start-in folder is not the program's folder: it must say so";
    EXPECT_NE(told[0].find(dir_ + "（Kivo.ini 所在的文件夹）"), std::string::npos) << told[0];
    DestroyWindow(find_);

    ASSERT_TRUE(OpenHotkeys());
    EXPECT_TRUE(StartsAtLogon()) << "the box does not show the shortcut";
    SetStartsAtLogon(false);
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_FALSE(Exists(link));
    DestroyWindow(find_);
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon());
}

// The box shows a shortcut the setup program made; a Kivo.lnk that starts
// something else (another folder's Kivo) is neither shown, nor replaced, nor
// removed: this Kivo's goes beside it.
TEST_F(HotkeyDialogTest, StartAtLogonKnowsItsOwnShortcutAmongOthers)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    CreateDirectoryA("Startup", NULL);
    CreateDirectoryA("other", NULL);
    const std::wstring folder = Wide(dir_) + L"\\Startup\\";
    WriteLink(folder + L"Kivo.lnk", ThisProgram(), Wide(dir_ + "\\other"));
    WriteLink(folder + L"setup.lnk", ThisProgram(), Wide(dir_ + "\\"));
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_TRUE(StartsAtLogon()) << "the setup program's shortcut starts this Kivo";
    SetStartsAtLogon(false);
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_FALSE(Exists(folder + L"setup.lnk"));
    ASSERT_TRUE(Exists(folder + L"Kivo.lnk")) << "another Kivo's shortcut was removed";
    DestroyWindow(find_);

    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon()) << "another folder's Kivo is not this one";
    SetStartsAtLogon(true);
    SaveTold();
    EXPECT_EQ(Folded(ReadLink(folder + L"Kivo.lnk").folder), Folded(Wide(dir_ + "\\other")));
    LinkRead ours = ReadLink(folder + L"Kivo (2).lnk");
    ASSERT_TRUE(ours.read);
    EXPECT_EQ(Folded(ours.folder), Folded(Wide(dir_)));
}

// A shortcut that cannot be written is told, naming where, and the box
// stays ticked to save again; nothing was made.
TEST_F(HotkeyDialogTest, StartupShortcutThatCannotBeMadeIsTold)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    ASSERT_TRUE(OpenHotkeys());         // its Startup folder does not exist
    SetStartsAtLogon(true);
    std::vector<std::string> told = SaveTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(dir_ + "\\Startup\\Kivo.lnk"), std::string::npos) << told[0];
    EXPECT_TRUE(StartsAtLogon());
    CreateDirectoryA("Startup", NULL);
    SaveTold();
    EXPECT_TRUE(Exists(Wide(dir_) + L"\\Startup\\Kivo.lnk")) << "the second save did not make it";
}

TEST(HotKeyControlValue, RoundTripsKeysTheControlCanShow)
{
    // Every key a hotkey control can hold, with the modifiers it has.
    const UINT modifierSets[] = {0, MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_CONTROL | MOD_ALT | MOD_SHIFT};
    for (UINT vk = 1; vk <= 0xFF; vk++) {
        for (UINT modifiers : modifierSets) {
            HotKey key = {modifiers, vk};
            HotKey back = HotKeyFromControl(HotKeyControlValue(key));
            EXPECT_EQ(back.modifiers, key.modifiers) << vk;
            EXPECT_EQ(back.key, key.key) << vk;
        }
    }
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, VK_HOME})) & HOTKEYF_EXT, HOTKEYF_EXT);
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, 'A'})) & HOTKEYF_EXT, 0);
    EXPECT_EQ(HotKeyControlValue(HotKey{MOD_CONTROL, 0}), 0);
}

// ---- Start menu shortcuts ----------------------------------------------------

// Found by its name, marked as from the Start menu, started as its shortcut
// starts; nothing of it is written to the settings.
TEST_F(StartMenuKeysTest, AShortcutIsFoundMarkedAndStartedWithoutWritingTheSettings)
{
    OpenOnTheShortcut("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("记事本", 10));
    std::string before = ReadFile("Kivo.ini");
    Enter();
    Record r = ReadRecord(rec_);
    ASSERT_TRUE(r.found) << "the shortcut did not start";
    EXPECT_NE(r.commandLine.find("-from-lnk"), std::string::npos) << r.commandLine;
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_TRUE(g_balloons.empty());
}

// Insert adds it as a drop onto the item manager adds it, says so, and the
// window finds it as an item from then on: Enter counts it.
TEST_F(StartMenuKeysTest, InsertAddsTheShortcutAsAnItem)
{
    OpenOnTheShortcut("[Kivo]\r\nhotkey=\r\nmenu=00\r\n" + RecorderItem("记事本", 10));
    Press({}, VK_INSERT);
    EXPECT_EQ(Status(), "已将“记录器 测试”添加到 Kivo.ini。");
    // In the launcher menu at once, as an item 管理 saves.
    std::vector<std::string> launcher;
    for (const Entry &e : ReadMenu(GetSubMenu(GetMenu(window_), BAR_LAUNCHER)))
        launcher.push_back(e.text);
    EXPECT_EQ(launcher, (std::vector<std::string>{"记事本", "记录器 测试"}));
    EXPECT_EQ(TempDirTest::Key("记录器 测试", "cmd"), rec_);
    EXPECT_EQ(TempDirTest::Key("记录器 测试", "line"), "-from-lnk");
    int row = Selected();
    ASSERT_GE(row, 0);
    EXPECT_EQ(RowTexts(List())[row], "记录器 测试");
    EXPECT_EQ(SubText(row, 1), "未分类") << "still shown as a shortcut";
    EXPECT_EQ(RowMarked(mark_), -1) << "shown twice";
    Press({}, VK_INSERT);
    EXPECT_EQ(Status(), "“记录器 测试”已是 Kivo 的项目。");
    Enter();
    EXPECT_TRUE(ReadRecord(rec_).found);
    EXPECT_EQ(TempDirTest::Key("记录器 测试", "time"), "1") << "not launched as the item";
    EXPECT_EQ(TempDirTest::Key("记录器 测试", "chosen"), "jl");
}

TEST_F(StartMenuKeysTest, AnInsertTheFileRefusesIsToldAndAddsNothing)
{
    OpenOnTheShortcut("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("记事本", 10));
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_READONLY);
    std::string before = ReadFile("Kivo.ini");
    Press({}, VK_INSERT);
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Status().find("未能添加到"), 0u) << Status();
    EXPECT_NE(Status().find("Kivo.ini"), std::string::npos) << "the file is not named: " << Status();
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_GE(RowMarked(mark_), 0) << "the shortcut is no longer offered";
    Type("x");
    EXPECT_EQ(Status(), FIND_KEYS_TEXT) << "the next keystroke brings the keys back";
}

// A shortcut added to the Start menu is read again in the background, and a
// reading that comes while the find window is open shows in it. (Sent here
// rather than waited for with the window open: other test programs' windows
// take the keyboard now and then, and the find window closes then.)
TEST_F(StartMenuKeysTest, AChangeOfTheStartMenuIsReadAndShowsInTheOpenWindow)
{
    Start("[Kivo]\r\nhotkey=\r\nmenu=0\r\n[kivoxin 项目]\r\ncmd=x.exe\r\n");
    ASSERT_TRUE(PumpUntil([&] { return StartMenuHolds(lnk_); }));
    std::string added = menu_.Path() + "\\kivoxin 新.lnk";
    MakeShortcut(added, rec_, "", dir_);
    EXPECT_TRUE(PumpUntil([&] { return StartMenuHolds(added); })) << "the new shortcut was never read";

    state_.startMenu = CurrentStartMenu();
    ASSERT_TRUE(OpenFind());
    Type("kivoxin");
    ASSERT_EQ(OpenFindDialog(), find_);
    int row = RowMarked(mark_);
    ASSERT_GE(row, 0);
    EXPECT_EQ(RowTexts(List())[row], "kivoxin 新");
    ASSERT_GT(row, 0) << "the item comes first";
    SelectOnly(row);
    SendMessageA(window_, WM_KIVO_START_MENU, 0, (LPARAM)ReadStartMenu(StartMenuFolders(), NULL).release());
    EXPECT_EQ(Selected(), RowMarked(mark_)) << "a new reading moved the selection off the shortcut";
    DeleteFileA(added.c_str());
    SendMessageA(window_, WM_KIVO_START_MENU, 0, (LPARAM)ReadStartMenu(StartMenuFolders(), NULL).release());
    EXPECT_EQ(RowMarked(mark_), -1) << "the open window still shows the removed shortcut";
    EXPECT_FALSE(StartMenuHolds(added));
}

// [Kivo] startmenu=0 reads nothing of the Start menu; a load takes a change of it.
TEST_F(StartMenuKeysTest, StartmenuZeroLeavesTheStartMenuOut)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n");
    EXPECT_FALSE(WatchingStartMenu());
    EXPECT_TRUE(CurrentStartMenu() == NULL);
    WriteFile("Kivo.ini", "[Kivo]\r\nhotkey=\r\n");
    SendMessageA(window_, WM_COMMAND, IDM_LOAD, 0);
    EXPECT_TRUE(WatchingStartMenu());
    ASSERT_TRUE(PumpUntil([&] { return StartMenuHolds(lnk_); }));
    WriteFile("Kivo.ini", "[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n");
    SendMessageA(window_, WM_COMMAND, IDM_LOAD, 0);
    EXPECT_FALSE(WatchingStartMenu());
    EXPECT_TRUE(CurrentStartMenu() == NULL);
}

// ---- The find window's keys ------------------------------------------------------

// Ctrl+C copies the selected row's command line as it is started, in the
// code page and in Unicode; with text selected in the box, that text.
TEST_F(KeysTest, CtrlCCopiesTheCommandLine)
{
    CreateDirectoryA("a b", NULL);
    PlaceRecorder("a b\\工具.exe");
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[工具]\r\ncmd=" + dir_ + "\\a b\\工具.exe\r\nline=-v 1\r\n");
    ASSERT_TRUE(OpenFind());
    Type("gj");
    Press({VK_CONTROL}, 'C', 3);
    std::string expected = "\"" + dir_ + "\\a b\\工具.exe\" -v 1";
    ASSERT_TRUE(OpenClipboard(NULL));
    HANDLE ansi = GetClipboardData(CF_TEXT), unicode = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(ansi && unicode);
    EXPECT_EQ(std::string((const char *)GlobalLock(ansi)), expected);
    GlobalUnlock(ansi);
    EXPECT_TRUE(std::wstring((const WCHAR *)GlobalLock(unicode)) == WideFromAnsi(expected.c_str()));
    GlobalUnlock(unicode);
    CloseClipboard();
    EXPECT_EQ(Typed(), "gj") << "the key typed into the box";
    EXPECT_EQ(Status(), "已复制“工具”的命令行。");

    SendMessageA(Text(), EM_SETSEL, 0, -1);
    Press({VK_CONTROL}, 'C', 3);
    ASSERT_TRUE(OpenClipboard(NULL));
    EXPECT_STREQ((const char *)GetClipboardData(CF_TEXT), "gj") << "the box's own selection";
    CloseClipboard();
}

std::vector<std::string> g_shellOpened;

HINSTANCE WINAPI RecordingShellOpen(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT)
{
    g_shellOpened.push_back(std::string(verb ? verb : "") + "|" + (file ? file : "") + "|" + (parameters ? parameters : ""));
    return (HINSTANCE)42;
}

// Ctrl+Shift+E opens the folder of the row's program or document in
// Explorer with it selected; a bare name is looked for on the search path,
// one that is not there is told.
TEST_F(KeysTest, CtrlShiftEShowsTheProgramInExplorer)
{
    CreateDirectoryA("a b", NULL);
    PlaceRecorder("a b\\tool.exe");
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[Tool]\r\ncmd=\"\"" + dir_ + "\\a b\\tool.exe\" -x\"\r\n"
          "[Pad]\r\ncmd=notepad.exe\r\n[缺失]\r\ncmd=" + dir_ + "\\none.exe\r\n");
    char notepad[MAX_PATH] = "";
    ASSERT_GT(SearchPathA(NULL, "notepad.exe", NULL, MAX_PATH, notepad, NULL), 0u);
    ImportStandIn<decltype(&ShellExecuteA)> shell("shell32.dll", "ShellExecuteA", RecordingShellOpen);
    ASSERT_TRUE(shell.Hooked());
    const struct { const char *typed; bool found; } cases[] = {{"tool", true}, {"pad", true}, {"qs", false}};
    std::vector<std::string> expected = {"|explorer.exe|/select,\"" + dir_ + "\\a b\\tool.exe\"",
                                         "|explorer.exe|/select,\"" + std::string(notepad) + "\""};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(OpenFind());
        Type(c.typed);
        ASSERT_EQ(RowCount(List()), 1);
        Press({VK_CONTROL, VK_SHIFT}, 'E', 5);
        EXPECT_EQ(Typed(), c.typed) << "the key typed into the box";
        if (!c.found) {
            EXPECT_EQ(Status(), "找不到“缺失”的程序或文件。");
        }
        DestroyWindow(find_);
    }
    EXPECT_EQ(g_shellOpened, expected);
}

// Ctrl+Shift+Enter starts the row as administrator (the system asks) and
// counts it as a launch.
TEST_F(KeysTest, CtrlShiftEnterStartsAsAdministratorAndCounts)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n" + RecorderItem("admin", 10));
    state_.mainWindow = window_;
    ASSERT_TRUE(OpenFind());
    Type("adm");
    Enter({VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(ReadRecord("admin.exe").found);
    EXPECT_EQ(TempDirTest::Key("admin", "time"), "1");
    EXPECT_EQ(TempDirTest::Key("admin", "chosen"), "adm");
    EXPECT_EQ(OpenFindDialog(), (HWND)NULL);
}

BOOL WINAPI DecliningShellExecute(SHELLEXECUTEINFOA *)
{
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

TEST_F(KeysTest, AnAdministratorStartTheUserDeclinesIsNeitherCountedNorTold)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n" + RecorderItem("admin", 10));
    state_.mainWindow = window_;
    ImportStandIn<decltype(&ShellExecuteExA)> shell("shell32.dll", "ShellExecuteExA", DecliningShellExecute);
    ASSERT_TRUE(shell.Hooked());
    ASSERT_TRUE(OpenFind());
    Type("adm");
    Enter({VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(TempDirTest::Key("admin", "time"), "<absent>");
    EXPECT_TRUE(g_balloons.empty()) << g_balloons[0];
}

// The row chosen for a text comes first for it next time, over use and
// recency; choosing another for it takes it over.
TEST_F(KeysTest, TheRowChosenForATextComesFirstForItNextTime)
{
    int now = (int)time(NULL);
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n" + RecorderItem("Notes", now - 3600, "time=50\r\n") +
          RecorderItem("Notepad", 0));
    state_.mainWindow = window_;
    ASSERT_TRUE(OpenFind());
    Type("note");
    ASSERT_EQ(RowTexts(List()), (std::vector<std::string>{"Notes", "Notepad"}));
    Key(VK_DOWN);
    Enter();
    EXPECT_TRUE(ReadRecord("Notepad.exe").found);
    EXPECT_EQ(TempDirTest::Key("Notepad", "chosen"), "note");
    DestroyWindow(find_);

    ASSERT_TRUE(OpenFind());
    Type("note");
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Notepad", "Notes"})) << "used more, and lately: still second";
    Type("p");
    Key(VK_DOWN);
    DestroyWindow(find_);
    ASSERT_TRUE(OpenFind());
    Type("note");
    Key(VK_DOWN);
    Enter();
    EXPECT_TRUE(ReadRecord("Notes.exe").found);
    EXPECT_EQ(TempDirTest::Key("Notes", "chosen"), "note");
    EXPECT_EQ(TempDirTest::Key("Notepad", "chosen"), "<absent>") << "two items chosen for one text";
}

// The selected row in the system's selection colours while the box keeps
// the keyboard; the others in the window's.
TEST_F(KeysTest, TheSelectedRowIsDrawnInTheSelectionColours)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[a]\r\ncmd=x\r\ntag=工具\r\nlast=20\r\n[b]\r\ncmd=x\r\nlast=10\r\n");
    ASSERT_TRUE(OpenFind());
    ASSERT_EQ(GetFocus(), Text());
    ASSERT_EQ(Selected(), 0);
    UpdateWindow(List());
    auto pixel = [&](int row, int column) {
        RECT r = {};
        r.top = column;
        r.left = LVIR_BOUNDS;
        SendMessageA(List(), LVM_GETSUBITEMRECT, row, (LPARAM)&r);
        if (column == 0)
            r.right = r.left + (int)SendMessageA(List(), LVM_GETCOLUMNWIDTH, 0, 0);
        HDC dc = GetDC(List());
        COLORREF c = GetPixel(dc, r.right - 4, (r.top + r.bottom) / 2);
        ReleaseDC(List(), dc);
        return c;
    };
    EXPECT_EQ(pixel(0, 0), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(0, 1), GetSysColor(COLOR_HIGHLIGHT)) << "the tags of the selected row";
    EXPECT_EQ(pixel(1, 0), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(pixel(1, 1), GetSysColor(COLOR_WINDOW));
}

// A Chinese input method opens the box in its alphanumeric mode: letters
// reach the box as typed.
TEST_F(KeysTest, TheFindBoxOpensInTheAlphanumericMode)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[a]\r\ncmd=x\r\n");
    SetNativeInput(window_);
    ASSERT_EQ(InputMode(window_) & IME_CMODE_NATIVE, (DWORD)IME_CMODE_NATIVE);
    ASSERT_TRUE(OpenFind());
    EXPECT_EQ(InputMode(Text()) & (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE), 0u);
}

// In the open launcher menu a letter selects the next entry whose name, or
// its first character's pinyin, starts with it: the main window's answer
// from the entry the real menu has selected.
TEST_F(KeysTest, ALetterSelectsTheNextEntryItStartsInTheOpenLauncherMenu)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0000\r\n[记事本]\r\ncmd=x\r\nlast=40\r\n"
          "[Jump]\r\ncmd=x\r\nlast=30\r\n[计算器]\r\ncmd=x\r\nlast=20\r\n[Paint]\r\ncmd=x\r\nlast=10\r\n");
    std::vector<LRESULT> answers;
    int step = 0;
    DriveDuring([&] { SendMessageA(window_, WM_HOTKEY, MENU_HOTKEY_ID, 0); }, [&] {
        HWND popup = OpenPopupMenu();
        HMENU menu = popup ? (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0) : NULL;
        if (!menu)
            return false;
        auto ask = [&](char letter) {
            answers.push_back(SendMessageA(window_, WM_MENUCHAR, MAKEWPARAM(letter, MF_POPUP), (LPARAM)menu));
        };
        if (step == 0 && (GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE)) {
            ask('j');
            ask('p');
            ask('z');
            PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
            step = 1;
        } else if (step == 1 && (GetMenuState(menu, 1, MF_BYPOSITION) & MF_HILITE)) {
            ask('j');
            EndMenu();
            return true;
        }
        return false;
    }, 50);
    EXPECT_EQ(answers, (std::vector<LRESULT>{MAKELRESULT(1, MNC_SELECT), MAKELRESULT(3, MNC_SELECT),
                                             MAKELRESULT(0, MNC_IGNORE), MAKELRESULT(2, MNC_SELECT)}));
}

// ---- The find benchmark's bare window ------------------------------------------

// The calls the find window makes to open, fill, draw and end, as the find
// benchmark's bare window must make them; each counter has a tag of its own,
// as several share a signature.
struct FindCalls {
    ImportCounter<decltype(&SendMessageA), 1> send{"user32.dll", "SendMessageA"};
    ImportCounter<decltype(&DefSubclassProc), 2> subclassed{"comctl32.dll", "DefSubclassProc"};
    ImportCounter<decltype(&InvalidateRect), 3> invalidate{"user32.dll", "InvalidateRect"};
    ImportCounter<decltype(&GetDlgItem), 4> controls{"user32.dll", "GetDlgItem"};
    ImportCounter<decltype(&GetDlgItemTextA), 5> text{"user32.dll", "GetDlgItemTextA"};
    ImportCounter<decltype(&GetSysColor), 6> colours{"user32.dll", "GetSysColor"};
    ImportCounter<decltype(&SetWindowLongA), 7> setLong{"user32.dll", "SetWindowLongA"};
    ImportCounter<decltype(&GetWindowLongA), 8> getLong{"user32.dll", "GetWindowLongA"};
    ImportCounter<decltype(&CharLowerBuffW), 9> lower{"user32.dll", "CharLowerBuffW"};
    ImportCounter<decltype(&IsCharAlphaNumericW), 10> classed{"user32.dll", "IsCharAlphaNumericW"};
    ImportCounter<decltype(&MultiByteToWideChar), 11> toWide{"kernel32.dll", "MultiByteToWideChar"};
    ImportCounter<decltype(&WideCharToMultiByte), 12> toGbk{"kernel32.dll", "WideCharToMultiByte"};
    ImportCounter<decltype(&ImageList_ReplaceIcon), 13> icons{"comctl32.dll", "ImageList_ReplaceIcon"};
    ImportCounter<decltype(&ImageList_Create), 14> imageLists{"comctl32.dll", "ImageList_Create"};
    ImportCounter<decltype(&GetSystemMetrics), 15> metrics{"user32.dll", "GetSystemMetrics"};
    ImportCounter<decltype(&GetClientRect), 16> client{"user32.dll", "GetClientRect"};
    ImportCounter<decltype(&GetWindowRect), 17> frame{"user32.dll", "GetWindowRect"};
    ImportCounter<decltype(&SetWindowPos), 18> place{"user32.dll", "SetWindowPos"};
    ImportCounter<decltype(&ShowWindow), 19> show{"user32.dll", "ShowWindow"};
    ImportCounter<decltype(&SetForegroundWindow), 20> front{"user32.dll", "SetForegroundWindow"};
    ImportCounter<decltype(&SetFocus), 21> focus{"user32.dll", "SetFocus"};
    ImportCounter<decltype(&SetWindowSubclass), 22> subclass{"comctl32.dll", "SetWindowSubclass"};
    ImportCounter<decltype(&GetCursorPos), 23> pointer{"user32.dll", "GetCursorPos"};
    ImportCounter<decltype(&MonitorFromPoint), 24> monitor{"user32.dll", "MonitorFromPoint"};
    ImportCounter<decltype(&GetMonitorInfoA), 25> monitorInfo{"user32.dll", "GetMonitorInfoA"};
    ImportCounter<decltype(&CreateDialogParamA), 26> dialogs{"user32.dll", "CreateDialogParamA"};
    ImportCounter<decltype(&UpdateWindow), 27> draws{"user32.dll", "UpdateWindow"};
    ImportCounter<decltype(&SetDlgItemTextA), 28> lines{"user32.dll", "SetDlgItemTextA"};
    ImportCounter<decltype(&GetParent), 29> parents{"user32.dll", "GetParent"};
    ImportCounter<decltype(&GetCurrentDirectoryA), 30> folders{"kernel32.dll", "GetCurrentDirectoryA"};
    ImportCounter<decltype(&ImageList_Destroy), 31> released{"comctl32.dll", "ImageList_Destroy"};
    ImportCounter<decltype(&GetPropA), 32> property{"user32.dll", "GetPropA"};
    ImportCounter<decltype(&SetPropA), 33> kept{"user32.dll", "SetPropA"};
    ImportCounter<decltype(&RemovePropA), 34> dropped{"user32.dll", "RemovePropA"};
    ImportCounter<decltype(&RemoveWindowSubclass), 35> unsubclass{"comctl32.dll", "RemoveWindowSubclass"};
    bool Hooked() const
    {
        return send.Hooked() && subclassed.Hooked() && invalidate.Hooked() && controls.Hooked() && text.Hooked() &&
               colours.Hooked() && setLong.Hooked() && getLong.Hooked() && lower.Hooked() && classed.Hooked() &&
               toWide.Hooked() && toGbk.Hooked() && icons.Hooked() && imageLists.Hooked() && metrics.Hooked() &&
               client.Hooked() && frame.Hooked() && place.Hooked() && show.Hooked() && front.Hooked() &&
               focus.Hooked() && subclass.Hooked() && pointer.Hooked() && monitor.Hooked() &&
               monitorInfo.Hooked() && dialogs.Hooked() && draws.Hooked() && lines.Hooked() && parents.Hooked() &&
               folders.Hooked() && released.Hooked() && property.Hooked() && kept.Hooked() && dropped.Hooked() &&
               unsubclass.Hooked();
    }
    std::vector<int> Counts() const
    {
        return {send.Count(),    subclassed.Count(), invalidate.Count(), controls.Count(),   text.Count(),
                colours.Count(), setLong.Count(),    getLong.Count(),    lower.Count(),      classed.Count(),
                toWide.Count(),  toGbk.Count(),      icons.Count(),      imageLists.Count(), metrics.Count(),
                client.Count(),  frame.Count(),      place.Count(),      show.Count(),       front.Count(),
                focus.Count(),   subclass.Count(),   pointer.Count(),    monitor.Count(),    monitorInfo.Count(),
                dialogs.Count(), draws.Count(),      lines.Count(),      parents.Count(),    folders.Count(),
                released.Count(), property.Count(),  kept.Count(),       dropped.Count(),    unsubclass.Count()};
    }
};

// Opening and drawn, then each character typed and drawn, then the window
// destroyed: the calls of each step and the rows listed after it, and
// whether the window kept the keyboard until it was destroyed (another
// program taking it sends the window and its text box their own messages).
struct FindSteps {
    std::vector<std::vector<int>> calls;
    std::vector<std::vector<std::string>> rows;
    bool keptKeyboard = true;
};

TEST_F(KeysTest, FindBenchmarksBareWindowMakesKivosCalls)
{
    // More rows than the list shows, so only some icons are added; Chinese
    // names for the pinyin, items with and without tags, Start menu
    // shortcuts among the rows of the text typed.
    const char *names[] = {"记事本", "计算器", "微信", "Notepad", "画图", "行程单", "Café 咖啡"};
    std::string ini = "[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n";
    for (int i = 0; i < 70; i++) {
        ini += std::string("[") + names[i % 7] + " " + std::to_string(i) + "]\r\ncmd=C:\\windows\\system32\\" +
               (i % 3 ? "notepad.exe" : "cmd.exe") + "\r\nlast=" + std::to_string(1700000000 + (i * 7919) % 99991) +
               "\r\n" + (i % 4 ? "tag=工具" + std::to_string(i % 5) + "|kind\r\n" : "") + (i % 9 ? "" : "chosen=wei\r\n");
    }
    Start(ini);
    std::shared_ptr<StartMenu> shortcuts = std::make_shared<StartMenu>();
    for (const char *name : {"微软拼音", "网易云音乐", "Weixin 网页版", "微博"}) {
        StartMenuShortcut s;
        s.name = name;
        s.path = std::string("C:\\Start\\") + name + ".lnk";
        s.folder = "工具";
        s.cmd = std::string("\"C:\\Program Files\\") + name + "\\" + name + ".exe\"";
        s.icon = "C:\\windows\\system32\\notepad.exe";
        PrepareShortcut(&s);
        shortcuts->push_back(s);
    }
    state_.startMenu = shortcuts;
    const char query[] = "weixn";
    BareFindPlan plan = PlanFind(&g_catalogue, shortcuts, (int)time(NULL), query, SmallIconSize(SystemDpi()));

    auto run = [&](const std::function<HWND()> &open) {
        FindSteps steps;
        HWND window = NULL;
        for (size_t k = 0; k <= strlen(query) + 1; k++) {
            // Both open on an input method in its Chinese mode, which they switch.
            if (k == 0)
                SetNativeInput(window_);
            {
                FindCalls calls;
                EXPECT_TRUE(calls.Hooked());
                if (k == 0)
                    window = open();
                else if (k <= strlen(query))
                    SendMessageA(GetDlgItem(window, IDC_FIND_TEXT), WM_CHAR, (unsigned char)query[k - 1], 1);
                if (k <= strlen(query))
                    UpdateWindow(window);
                else
                    DestroyWindow(window);
                steps.calls.push_back(calls.Counts());
            }
            if (k <= strlen(query)) {
                steps.rows.push_back(RowTexts(GetDlgItem(window, IDC_FIND_LIST)));
                steps.keptKeyboard = steps.keptKeyboard && GetForegroundWindow() == window && IsWindowVisible(window);
            }
        }
        return steps;
    };
    // Unit test programs run side by side on one desktop, and their windows
    // take the keyboard now and then, which sends either window messages of
    // its own at any step (its end included): the two are compared from runs
    // that kept it, and a difference counts only when every attempt shows it.
    FindSteps kivo, bare;
    BareFind bareState = {&plan, 0, NULL, {}, false};
    for (int attempt = 0; attempt < 5; attempt++) {
        // The first window shown makes the program the active one, which
        // tells its other windows (the main window) too: that is done before
        // counting.
        DestroyWindow(OpenFind());
        kivo = run([&] { return OpenFind(); });
        find_ = NULL;
        bareState = {&plan, 0, NULL, {}, false};
        bare = run([&] { return BareFindOpen(&bareState); });
        if (kivo.keptKeyboard && bare.keptKeyboard && kivo.calls == bare.calls && kivo.rows == bare.rows)
            break;
    }
    ASSERT_TRUE(kivo.keptKeyboard && bare.keptKeyboard) << "other programs took the keyboard in every attempt";

    ASSERT_EQ(bare.calls.size(), kivo.calls.size());
    for (size_t k = 0; k < kivo.calls.size(); k++)
        EXPECT_EQ(bare.calls[k], kivo.calls[k]) << "step " << k;
    for (size_t k = 0; k < kivo.rows.size(); k++)
        EXPECT_EQ(bare.rows[k], kivo.rows[k]) << "after " << k << " characters";
    EXPECT_EQ(kivo.rows[0].size(), 74u);
    EXPECT_GT(kivo.rows[1].size(), kivo.rows[5].size()) << "the typing narrows the list";
    EXPECT_FALSE(kivo.rows[5].empty()) << "weixn finds 微信 with a slip";
    EXPECT_GT(kivo.calls[0][12], 5) << "the rows in view add their icons";
    EXPECT_LT(kivo.calls[0][12], 70) << "the rows out of view add none";
    EXPECT_GT(kivo.calls[0][9], 0) << "preparing classes characters";
    EXPECT_GT(kivo.calls[0][11], 0) << "preparing looks up readings";
    EXPECT_GT(kivo.calls[1][29], 0) << "a shortcut's icon is looked up when it is first drawn";
}

}  // namespace
