// The keyboard way into Kivo, on the main window made in this process: the
// global keys it registers, the find window, the hotkey dialog, and launcher
// menus replaced by launches made while no menu is open.
#include "recorder_support.h"
#include "editor_support.h"

#include <commctrl.h>
#include <imm.h>
#include <time.h>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/hotkeys.h"
#include "menus/menu_entry.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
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
    HWND window_ = NULL;
    HWND find_ = NULL;
    FindDialog state_ = {&g_catalogue, NULL, {}, {}, {}, NULL, {}, false, false, false};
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
    EXPECT_NE(g_balloons[0].find("“热键”"), std::string::npos) << "where to change it: " << g_balloons[0];
    EXPECT_STREQ(g_tray.szInfo, "") << "a passing notice is never stored";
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
    EXPECT_STREQ(text, "热键(&K)...");
}

class HotkeyDialogTest : public KeysTest {
protected:
    HWND OpenHotkeys()
    {
        dialog_ = {window_, SETTINGS_FILE, {0, 0}};
        find_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_HOTKEYS), NULL, HotkeyDialogProc, (LPARAM)&dialog_);
        return find_;
    }
    WORD Shown(int id) { return (WORD)SendDlgItemMessageA(find_, id, HKM_GETHOTKEY, 0, 0); }
    void Set(int id, WORD value) { SendDlgItemMessageA(find_, id, HKM_SETHOTKEY, value, 0); }
    void Save() { SendMessageA(find_, WM_COMMAND, IDC_SAVE, 0); }
    HotkeyDialog dialog_ = {};
};

TEST_F(HotkeyDialogTest, ShowsTheKeysOfTheFileAndTheDefault)
{
    Start("[Kivo]\r\nmenukey=Shift+PgDn\r\n");
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_EQ(Shown(IDC_HOTKEY_FIND), MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT)) << "the default";
    EXPECT_EQ(Shown(IDC_HOTKEY_MENU), MAKEWORD(VK_NEXT, HOTKEYF_SHIFT | HOTKEYF_EXT));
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

TEST(HotKeyControlValue, RoundTripsKeysTheControlCanShow)
{
    const HotKey keys[] = {
        {MOD_CONTROL | MOD_ALT, 'K'}, {MOD_SHIFT, VK_F12}, {0, VK_SPACE}, {MOD_CONTROL, VK_DELETE}, {MOD_ALT, VK_LEFT},
    };
    for (const HotKey &key : keys) {
        HotKey back = HotKeyFromControl(HotKeyControlValue(key));
        EXPECT_EQ(back.modifiers, key.modifiers) << FormatHotKey(key);
        EXPECT_EQ(back.key, key.key) << FormatHotKey(key);
    }
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, VK_HOME})) & HOTKEYF_EXT, HOTKEYF_EXT);
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, 'A'})) & HOTKEYF_EXT, 0);
    EXPECT_EQ(HotKeyControlValue(HotKey{MOD_CONTROL, 0}), 0);
}

// ---- The find benchmark's bare window ------------------------------------------

// The calls the find window makes to open, fill and draw, as the find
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
    bool Hooked() const
    {
        return send.Hooked() && subclassed.Hooked() && invalidate.Hooked() && controls.Hooked() && text.Hooked() &&
               colours.Hooked() && setLong.Hooked() && getLong.Hooked() && lower.Hooked() && classed.Hooked() &&
               toWide.Hooked() && toGbk.Hooked() && icons.Hooked() && imageLists.Hooked() && metrics.Hooked() &&
               client.Hooked() && frame.Hooked() && place.Hooked() && show.Hooked() && front.Hooked() &&
               focus.Hooked() && subclass.Hooked() && pointer.Hooked() && monitor.Hooked() &&
               monitorInfo.Hooked() && dialogs.Hooked() && draws.Hooked() && lines.Hooked() && parents.Hooked() &&
               folders.Hooked() && released.Hooked();
    }
    std::vector<int> Counts() const
    {
        return {send.Count(),    subclassed.Count(), invalidate.Count(), controls.Count(),   text.Count(),
                colours.Count(), setLong.Count(),    getLong.Count(),    lower.Count(),      classed.Count(),
                toWide.Count(),  toGbk.Count(),      icons.Count(),      imageLists.Count(), metrics.Count(),
                client.Count(),  frame.Count(),      place.Count(),      show.Count(),       front.Count(),
                focus.Count(),   subclass.Count(),   pointer.Count(),    monitor.Count(),    monitorInfo.Count(),
                dialogs.Count(), draws.Count(),      lines.Count(),      parents.Count(),    folders.Count(),
                released.Count()};
    }
};

// Opening and drawn, then each character typed and drawn, then the window
// destroyed: the calls of each step and the rows listed after it.
struct FindSteps {
    std::vector<std::vector<int>> calls;
    std::vector<std::vector<std::string>> rows;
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
    BareFindPlan plan = PlanFind(&g_catalogue, shortcuts, (int)time(NULL), query);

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
            if (k <= strlen(query))
                steps.rows.push_back(RowTexts(GetDlgItem(window, IDC_FIND_LIST)));
        }
        return steps;
    };
    FindSteps kivo = run([&] { return OpenFind(); });
    find_ = NULL;
    BareFind bareState = {&plan, 0, NULL, {}, false};
    FindSteps bare = run([&] { return BareFindOpen(&bareState); });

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
