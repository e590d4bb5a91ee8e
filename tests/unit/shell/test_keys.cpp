// The keyboard way into Kivo, on the main window made in this process: the
// global keys it registers, the find window's starts and the key that closes
// it, 设置's saves the main window takes at once, the Start menu read in the
// background, and launcher menus replaced by launches made while no menu is
// open. The find window and 设置 on their own are tested with the editors.
#include "keys_support.h"
#include "shortcut_support.h"

#include <string>
#include <time.h>
#include <vector>

#include "editors/hotkeys.h"
#include "menus/menu_entry.h"
#include "settings/notices.h"
#include "shell/main_window.h"
#include "shell/tray.h"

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


class KeysTest : public KeysFixture {
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        g_balloons.clear();
        g_notifyIcon = RecordingNotify;
    }
    void TearDown() override
    {
        KeysFixture::TearDown();
        g_notifyIcon = Shell_NotifyIconA;
    }
    HWND MainWindow() override { return CreateMainWindow(GetModuleHandleA(NULL)); }
    static bool StartMenuHolds(const std::string &path)
    {
        std::shared_ptr<const StartMenu> menu = CurrentStartMenu();
        for (size_t i = 0; menu && i < menu->size(); i++)
            if ((*menu)[i].path == path)
                return true;
        return false;
    }
};

class HotkeyDialogTest : public KeysTest {};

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
        ASSERT_TRUE(RunMessagesUntil([&] { return StartMenuHolds(lnk_); })) << "the Start menu was never read";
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

// The registrations the system took, and whether it knows MOD_NOREPEAT:
// one that does not refuses the flag, as Windows before 7 does. Wine's own
// answer to the flag is left out of it: the key is registered without.
const UINT NO_REPEAT = 0x4000;
struct Registration {
    UINT modifiers, key;
};
std::vector<Registration> g_registered;
bool g_knowsNoRepeat;
decltype(&RegisterHotKey) g_realRegister;

BOOL WINAPI NoteRegistration(HWND window, int id, UINT modifiers, UINT key)
{
    if ((modifiers & NO_REPEAT) && !g_knowsNoRepeat) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!g_realRegister(window, id, modifiers & ~NO_REPEAT, key))
        return FALSE;
    g_registered.push_back({modifiers, key});
    return TRUE;
}

// A global key held down opens the find window (or the menu) once, not over
// and over: each is registered without repeat where the system knows it,
// and still registered where it does not. Keys of each case's own: the
// cases run side by side.
struct RepeatCase : Case {
    bool knows;
    const char *find, *menu;
    UINT findKey, menuKey;
};

class NoRepeatTest : public KeysTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(NoRepeatTest, GlobalKeysAreRegisteredWithoutRepeatWhereTheSystemCan)
{
    ImportStandIn<decltype(&RegisterHotKey)> registering("user32.dll", "RegisterHotKey", NoteRegistration);
    ASSERT_TRUE(registering.Hooked());
    g_realRegister = registering.Real();
    g_registered.clear();
    g_knowsNoRepeat = GetParam().knows;
    const RepeatCase &c = GetParam();
    Start(std::string("[Kivo]\r\nhotkey=") + c.find + "\r\nmenukey=" + c.menu + "\r\n");
    EXPECT_TRUE(g_balloons.empty()) << g_balloons[0];
    ASSERT_EQ(g_registered.size(), 2u);
    const UINT modifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
    const UINT flag = c.knows ? NO_REPEAT : 0;
    EXPECT_EQ(g_registered[0].modifiers, modifiers | flag);
    EXPECT_EQ(g_registered[0].key, c.findKey);
    EXPECT_EQ(g_registered[1].modifiers, modifiers | flag);
    EXPECT_EQ(g_registered[1].key, c.menuKey);
    EXPECT_FALSE(KeyFree(modifiers, c.findKey));
    EXPECT_FALSE(KeyFree(modifiers, c.menuKey));
}

INSTANTIATE_TEST_SUITE_P(Systems, NoRepeatTest,
                         ::testing::Values(RepeatCase{"Known", true, "Ctrl+Alt+Shift+F4", "Ctrl+Alt+Shift+F5", VK_F4, VK_F5},
                                           RepeatCase{"Unknown", false, "Ctrl+Alt+Shift+F12", "Ctrl+Alt+Shift+F1", VK_F12,
                                                      VK_F1}),
                         CaseName());

// A second passing balloon would replace the first: a load tells all in one.
// (Each test takes keys no other test takes: the tests run side by side on
// one desktop, where a key is held for all of them.)
TEST_F(KeysTest, ALoadTellsLeftOutSectionsAndUnusableKeysInOneBalloon)
{
    ASSERT_TRUE(RegisterHotKey(NULL, 0x7002, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'J'));
    Start("[Kivo]\r\nhotkey=Ctrl+Alt+Shift+J\r\nmenukey=\r\n[A]\r\n[a]\r\n");
    UnregisterHotKey(NULL, 0x7002);
    ASSERT_EQ(g_balloons.size(), 1u);
    EXPECT_EQ(g_balloons[0].find(LeftOutNotice(SETTINGS_FILE, 1)), 0u) << g_balloons[0];
    EXPECT_NE(g_balloons[0].find("Ctrl+Alt+Shift+J"), std::string::npos) << g_balloons[0];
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

// A shortcut gone since the Start menu was read fails as an item does: told
// in the balloon with the system's reason and the shortcut's path.
TEST_F(StartMenuKeysTest, AShortcutThatCannotBeStartedIsToldInTheBalloon)
{
    OpenOnTheShortcut("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("记事本", 10));
    ASSERT_TRUE(DeleteFileA(lnk_.c_str()));
    Enter();
    ASSERT_TRUE(RunMessagesUntil([] { return !g_balloons.empty(); })) << "the failure was not told";
    std::string notice = FailureNotice("记录器 测试", SystemErrorText(ERROR_FILE_NOT_FOUND), lnk_);
    EXPECT_EQ(g_balloons[0], notice.substr(0, sizeof(NOTIFYICONDATAA{}.szInfo) - 1));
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
    ASSERT_TRUE(RunMessagesUntil([&] { return StartMenuHolds(lnk_); }));
    std::string added = menu_.Path() + "\\kivoxin 新.lnk";
    MakeShortcut(added, rec_, "", dir_);
    EXPECT_TRUE(RunMessagesUntil([&] { return StartMenuHolds(added); })) << "the new shortcut was never read";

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
    ASSERT_TRUE(RunMessagesUntil([&] { return StartMenuHolds(lnk_); }));
    WriteFile("Kivo.ini", "[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n");
    SendMessageA(window_, WM_COMMAND, IDM_LOAD, 0);
    EXPECT_FALSE(WatchingStartMenu());
    EXPECT_TRUE(CurrentStartMenu() == NULL);
}

// ---- The find window's keys ------------------------------------------------------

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

}  // namespace
