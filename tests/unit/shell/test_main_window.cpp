// The main window made from its template in this process: start-up, the menu
// bar, commands, icon drawing and right clicks on menu entries.
#include "recorder_support.h"
#include "editor_support.h"
#include "file_holder.h"
#include "import_counter.h"
#include "scale_support.h"
#include "../version_info.h"

#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>

#include "about.h"
#include "catalogue/catalogue.h"
#include "menus/menu_entry.h"
#include "editors/order_dialog.h"
#include "editors/session_end.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"
#include "shell/instance.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace {

std::string MenuText(HMENU menu, int pos)
{
    char buf[256] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = buf;
    info.cch = sizeof buf;
    GetMenuItemInfoA(menu, pos, TRUE, &info);
    return buf;
}

UINT MenuId(HMENU menu, int pos)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    GetMenuItemInfoA(menu, pos, TRUE, &info);
    return info.wID;
}

class MainWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitControlClasses();
    }
    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        DrainQuit();
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
    void Start(const std::string &settings)
    {
        if (!settings.empty())
            WriteFile("Kivo.ini", settings);
        window_ = CreateMainWindow(GetModuleHandleA(NULL));
        ASSERT_TRUE(window_ != NULL);
    }
    // Started on one item, rec: the recorder placed as rec.exe.
    void StartWithRecorder()
    {
        ASSERT_NO_FATAL_FAILURE(PlaceRecorder("rec.exe"));
        char full[MAX_PATH];
        GetFullPathNameA("rec.exe", MAX_PATH, full, NULL);
        Start(std::string("[Kivo]\r\nmenu=0\r\n[rec]\r\ncmd=") + full + "\r\n");
    }
    HMENU Bar() const { return GetMenu(window_); }
    HMENU Launcher() const { return GetSubMenu(Bar(), BAR_LAUNCHER); }
    void Command(WPARAM command) { SendMessageA(window_, WM_COMMAND, command, 0); }
    // Runs the main loop's messages until the main window has gone, or 30 s
    // pass: what Exit waits for ends there.
    void RunUntilTheMainWindowGoes()
    {
        MSG msg;
        for (DWORD start = GetTickCount(); IsWindow(window_) && GetTickCount() - start < 30000;) {
            MsgWaitForMultipleObjects(0, NULL, FALSE, 200, QS_ALLINPUT);
            while (IsWindow(window_) && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
    }
    // Returns the exit code of a posted quit message, or -1 when there is none.
    static int DrainQuit()
    {
        MSG msg;
        int code = -1;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT)
                code = (int)msg.wParam;
        return code;
    }
    HWND window_ = NULL;
};

TEST_F(MainWindowTest, StartFillsTheTrayRecord)
{
    Start("");
    EXPECT_EQ(g_shellRun.tray.cbSize, 504u);
    EXPECT_EQ(g_shellRun.tray.hWnd, window_);
    EXPECT_EQ(g_shellRun.tray.uID, 0u);
    EXPECT_EQ(g_shellRun.tray.uFlags, 0x17u);
    EXPECT_EQ(g_shellRun.tray.uCallbackMessage, (UINT)WM_USER);
    EXPECT_STREQ(g_shellRun.tray.szTip, "Kivo");
    EXPECT_STREQ(g_shellRun.tray.szInfo, "");
    ASSERT_TRUE(AppIcon() != NULL);
    EXPECT_EQ(g_shellRun.tray.hIcon, AppIcon());
    SIZE small = IconSize(AppIcon());
    EXPECT_EQ(small.cx, 16);
    EXPECT_EQ(small.cy, 16);
}

TEST_F(MainWindowTest, ClassIconsAreTheAppIconAtBothSizes)
{
    Start("");
    EXPECT_EQ((HICON)GetClassLongPtrA(window_, GCLP_HICONSM), AppIcon());
    HICON large = (HICON)GetClassLongPtrA(window_, GCLP_HICON);
    ASSERT_TRUE(large != NULL);
    SIZE size = IconSize(large);
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 32);
}

TEST_F(MainWindowTest, StartsHiddenAsTheAboutWindow)
{
    Start("");
    EXPECT_FALSE(IsWindowVisible(window_));
    char text[256];
    GetWindowTextA(window_, text, sizeof text);
    EXPECT_STREQ(text, "关于 Kivo");
    GetDlgItemTextA(window_, IDC_ABOUT_GROUP, text, sizeof text);
    EXPECT_STREQ(text, "Kivo");
    HWND link = GetDlgItem(window_, IDC_ABOUT_LINK);
    ASSERT_TRUE(link != NULL) << "the link control was not created";
    GetClassNameA(link, text, sizeof text);
    EXPECT_STREQ(text, "SysLink");
    std::string about(4096, '\0');
    about.resize(GetWindowTextA(link, &about[0], (int)about.size()));
    EXPECT_NE(about.find("主页："), std::string::npos);
    EXPECT_NE(about.find(std::string(">") + KIVO_HOMEPAGE + "</a>"), std::string::npos);
    EXPECT_NE(about.find(std::string("邮箱：")), std::string::npos);
    EXPECT_NE(about.find(std::string("mailto:") + KIVO_MAIL), std::string::npos);
    EXPECT_NE(about.find("Kivo管理一个托盘菜单以快速打开目标。"), std::string::npos);
    EXPECT_TRUE(SendDlgItemMessageA(window_, IDC_ABOUT_ICON, STM_GETICON, 0, 0) != 0);
}

// Test programs carry Kivo's resources, the version resource included.
TEST_F(MainWindowTest, VersionResourceNamesTheVersionTheAboutTextShows)
{
    char self[MAX_PATH];
    ASSERT_TRUE(GetModuleFileNameA(NULL, self, sizeof self));
    std::vector<char> block = VersionBlock(self);
    ASSERT_FALSE(block.empty()) << "no version resource";
    std::string version = VersionText(block, "ProductVersion");
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(VersionText(block, "FileVersion"), version);
    EXPECT_EQ(VersionNumbers(block), version + ".0");
    EXPECT_EQ(VersionText(block, "ProductName"), "Kivo");
    EXPECT_NE(VersionText(block, "FileDescription"), "");
    std::string notice = VersionText(block, "LegalCopyright");
    EXPECT_NE(notice.find("Kivo"), std::string::npos) << notice;

    Start("");
    std::string about(4096, '\0');
    about.resize(GetDlgItemTextA(window_, IDC_ABOUT_LINK, &about[0], (int)about.size()));
    // The notice line first, the version on the line after it.
    EXPECT_EQ(about.find(notice + "\n版本 " + version + "\n"), 0u) << about;
    char caption[64];
    GetWindowTextA(window_, caption, sizeof caption);
    EXPECT_STREQ(caption, "关于 Kivo");
}

struct CommandRow {
    UINT id;
    const char *text;
};

TEST_F(MainWindowTest, CommandMenuHoldsTheCommandsTopToBottom)
{
    static const CommandRow rows[] = {
        {IDM_ORDER, "自定义(&C)..."}, {IDM_LAYOUT, "菜单(&M)..."}, {IDM_MANAGE, "管理(&N)..."},
        {IDM_HOTKEYS, "设置(&S)..."}, {IDM_LOAD, "载入(&L)"},     {IDM_ABOUT, "关于(&A)..."},
        {IDM_EXIT, "退出(&X)"},
    };
    Start("");
    HMENU commands = GetSubMenu(Bar(), BAR_COMMANDS);
    ASSERT_EQ(GetMenuItemCount(commands), 7);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(MenuId(commands, i), rows[i].id) << "position " << i;
        EXPECT_EQ(MenuText(commands, i), rows[i].text) << "position " << i;
    }
}

TEST_F(MainWindowTest, MenuBarHasThreePopupsAfterEachLoad)
{
    Start("[Kivo]\r\nmenu=0\r\n[a]\r\ncmd=x.exe\r\n");
    for (int load = 0; load < 3; load++) {
        ASSERT_EQ(GetMenuItemCount(Bar()), 3) << "after load " << load;
        EXPECT_EQ(MenuText(Bar(), BAR_COMMANDS), "Kivo");
        EXPECT_EQ(MenuText(Bar(), BAR_LAUNCHER), "菜单");
        EXPECT_EQ(MenuText(Bar(), BAR_TAGS), "标签");
        Command(IDM_LOAD);
    }
}

TEST_F(MainWindowTest, LoadRereadsTheSettingsFile)
{
    Start("[Kivo]\r\nmenu=00\r\n[a]\r\ncmd=a.exe\r\n");
    ASSERT_EQ(GetMenuItemCount(Launcher()), 1);
    EXPECT_EQ(MenuText(Launcher(), 0), "a");
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=00\r\n[b]\r\ncmd=b.exe\r\n[c]\r\ncmd=c.exe\r\n");
    Command(IDM_LOAD);
    ASSERT_EQ(GetMenuItemCount(Launcher()), 2);
    std::string texts = MenuText(Launcher(), 0) + MenuText(Launcher(), 1);
    EXPECT_TRUE(texts == "bc" || texts == "cb") << texts;
}

TEST_F(MainWindowTest, AboutCommandToggles)
{
    Start("");
    Command(IDM_ABOUT);
    EXPECT_TRUE(IsWindowVisible(window_));
    Command(IDM_ABOUT);
    EXPECT_FALSE(IsWindowVisible(window_));
}

TEST_F(MainWindowTest, CloseHidesAndKeepsTheWindow)
{
    Start("");
    Command(IDM_ABOUT);
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_EQ(DrainQuit(), -1);
}

TEST_F(MainWindowTest, ExitDestroysAndQuitsWithZero)
{
    Start("");
    Command(IDM_EXIT);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(DrainQuit(), 0);
}

TEST_F(MainWindowTest, UnknownCommandsDoNothing)
{
    Start("");
    Command(IDM_MAIN);
    Command(1);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_EQ(GetMenuItemCount(Bar()), 3);
}

TEST_F(MainWindowTest, ItemCommandLaunchesAndReplacesTheLauncherMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRecorder());
    HMENU before = Launcher();
    ASSERT_TRUE(g_catalogue.items[0] != NULL);
    Command(ItemCommand(g_catalogue.items[0]));
    EXPECT_EQ(Key("rec", "time"), "1");
    EXPECT_NE(Launcher(), before) << "the launcher menu was not rebuilt after the launch";
    EXPECT_EQ(GetMenuItemCount(Bar()), 3);
    EXPECT_EQ(MenuId(Launcher(), 0), ItemCommand(g_catalogue.items[0]));
    EXPECT_TRUE(WaitForFile("rec.exe.out")) << "the item did not start";
}

// A hidden window's bar is drawn when it shows: a launch redraws it only
// while the About window is on screen.
TEST_F(MainWindowTest, ALaunchRedrawsTheMenuBarOnlyWhileTheWindowShows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRecorder());
    for (bool shown : {false, true}) {
        if (shown)
            Command(IDM_ABOUT);
        ASSERT_EQ(IsWindowVisible(window_) != FALSE, shown);
        ImportCounter<decltype(&DrawMenuBar)> redraws{"user32.dll", "DrawMenuBar"};
        ASSERT_TRUE(redraws.Hooked());
        Command(ItemCommand(g_catalogue.items[0]));
        EXPECT_EQ(redraws.Count(), shown ? 1 : 0) << (shown ? "shown" : "hidden");
    }
    EXPECT_EQ(Key("rec", "time"), "2");
    EXPECT_TRUE(WaitForFile("rec.exe.out")) << "the item did not start";
}

// Only commands that are records of the catalogue launch; anything else with
// a non-zero upper word (a record of no menu, a control's notification, a
// number from elsewhere) is never followed as a record.
TEST_F(MainWindowTest, CommandsThatAreNoCatalogueRecordLaunchNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithRecorder());
    HMENU before = Launcher();
    Item stranger = *g_catalogue.items[0];
    for (WPARAM command : {(WPARAM)ItemCommand(&stranger), (WPARAM)MAKEWPARAM(IDM_LOAD, 0x300), (WPARAM)0xFFFF0010}) {
        Command(command);
        EXPECT_EQ(Launcher(), before) << std::hex << command;
        EXPECT_EQ(Key("rec", "time"), "<absent>") << std::hex << command;
    }
    EXPECT_TRUE(IsWindow(window_));
}

// A launch that fails puts its notice into the tray record's balloon.
struct NoticeCase : Case {
    std::string itemName;
    std::string notice;
};

class FailedLaunchTest : public MainWindowTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(FailedLaunchTest, ShowsTheNoticeInTheTrayBalloon)
{
    const NoticeCase &c = GetParam();
    Start("[Kivo]\r\nmenu=0\r\n[" + c.itemName + "]\r\nline=no command\r\n");
    ASSERT_TRUE(g_catalogue.items[0] != NULL);
    Command(ItemCommand(g_catalogue.items[0]));
    EXPECT_EQ(std::string(g_shellRun.tray.szInfo), c.notice);
    EXPECT_EQ(Key(c.itemName.c_str(), "time"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(Items, FailedLaunchTest, ::testing::Values(
    NoticeCase{"ShortName", "编辑器", "打开 编辑器 失败！没有填写命令。"},
    NoticeCase{"LongNameCutAtACharacter", Repeat("表", 200), "打开 " + Repeat("表", 114) + " 失败！没有填写命令。"}),
    CaseName());

// Exit chosen from the tray while an editor runs its modal loop: the editor,
// a change made in it and not saved, and the key that then shows whether the
// editor's close ran.
struct ExitCase : Case {
    UINT command;                 // opens the editor
    int marker;                   // a control only that editor has
    void (*edit)(HWND dlg);       // a change the user has not saved
    const char *section, *key, *value;
};

struct ExitSeen {
    HWND main, editor;
    bool edited;
    bool editorShownAtDestroy;
};
ExitSeen g_exit;

// The shown dialog of this thread, other than main, that has a control marker.
HWND ShownEditor(HWND main, int marker)
{
    return FindThreadWindow([=](HWND wnd) { return wnd != main && GetDlgItem(wnd, marker) && IsWindowVisible(wnd); });
}

LRESULT CALLBACK WatchMainDestroy(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && msg->message == WM_DESTROY && msg->hwnd == g_exit.main && g_exit.editor)
        g_exit.editorShownAtDestroy = IsWindowVisible(g_exit.editor) != FALSE;
    return CallNextHookEx(NULL, code, wp, lp);
}

void MakeFirstPlainItemCustom(HWND dlg)
{
    LVITEMA state = {};
    state.state = state.stateMask = LVIS_SELECTED;
    SendDlgItemMessageA(dlg, IDC_ITEMS, LVM_SETITEMSTATE, 0, (LPARAM)&state);
    SendMessageA(dlg, WM_COMMAND, IDC_TO_CUSTOM, 0);
}

void AddSeparatorRow(HWND dlg)
{
    SendMessageA(dlg, WM_COMMAND, IDC_ADD_7, 0);
}

void TypeCommand(HWND dlg)
{
    SetDlgItemTextA(dlg, IDC_CMD, "unsaved.exe");
}

class ExitWithEditorOpenTest : public MainWindowTest, public ::testing::WithParamInterface<ExitCase> {};

// The editor is closed before the main window goes.
TEST_P(ExitWithEditorOpenTest, ClosesItAsItsCloseBoxWould)
{
    const ExitCase &c = GetParam();
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\nlast=300\r\n[B]\r\ncmd=b.exe\r\nlast=200\r\n");
    g_exit = ExitSeen();
    g_exit.main = window_;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchMainDestroy, NULL, GetCurrentThreadId());
    // Once the editor shows: an edit, then Exit as the tray menu chooses it (a posted command).
    DriveWindow([&] { Command(c.command); }, [&] { return ShownEditor(window_, c.marker); }, [&](HWND editor) {
        g_exit.editor = editor;
        c.edit(editor);
        g_exit.edited = true;
        PostMessageA(window_, WM_COMMAND, IDM_EXIT, 0);
        return true;
    });
    // The main loop runs on after the editor: an Exit that waited for its
    // save goes on from there.
    RunUntilTheMainWindowGoes();
    UnhookWindowsHookEx(hook);

    ASSERT_TRUE(g_exit.edited) << "the editor did not show";
    EXPECT_FALSE(g_exit.editorShownAtDestroy) << "the editor was still open when the main window went";
    EXPECT_FALSE(IsWindow(g_exit.editor));
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(DrainQuit(), 0);
    EXPECT_EQ(Key(c.section, c.key), c.value);
    EXPECT_EQ(Key("B", "custom"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(Editors, ExitWithEditorOpenTest, ::testing::Values(
    // Closing the custom order dialog saves it.
    ExitCase{"CustomOrderSaves", IDM_ORDER, IDC_CUSTOM_TAGS, MakeFirstPlainItemCustom, "A", "custom", "1"},
    // Closing the layout editor and the item manager drops what was not saved.
    ExitCase{"LayoutEditorDropsUnsavedRows", IDM_LAYOUT, IDC_LAYOUT_ROWS, AddSeparatorRow, "Kivo", "menu", "0"},
    ExitCase{"ItemManagerDropsTheUnsavedForm", IDM_MANAGE, IDC_CMD, TypeCommand, "A", "cmd", "a.exe"}),
    CaseName());

// Exit while the custom order dialog cannot save asks what its close box
// asks: drop the changes (Kivo ends, the file keeps its order) or keep the
// dialog open to try again (Kivo keeps running with it).
struct HeldExitCase : Case {
    int answer;
    bool ends;
};

struct HeldExit {
    const HeldExitCase *c;
    HWND main, editor;
    bool exited;
    int boxes;
    bool mainAfterExit, editorAfterExit;
};
HeldExit g_held;

// Runs inside the dialog's modal loop: a change, Exit while the file is held,
// then a close once it is released.
bool EditThenExitWhileHeld(HWND editor)
{
    g_held.editor = editor;
    MakeFirstPlainItemCustom(g_held.editor);
    {
        Holder holder(".\\Kivo.ini");
        if (holder.Holding()) {
            g_held.boxes = BoxesDuring(g_held.editor, [] { SendMessageA(g_held.main, WM_COMMAND, IDM_EXIT, 0); },
                                       g_held.c->answer);
            g_held.exited = true;
            g_held.mainAfterExit = IsWindow(g_held.main) != FALSE;
            g_held.editorAfterExit = IsWindowVisible(g_held.editor) != FALSE;
        }
    }
    if (IsWindow(g_held.editor))
        PostMessageA(g_held.editor, WM_CLOSE, 0, 0);
    return true;
}

class HeldExitTest : public MainWindowTest, public ::testing::WithParamInterface<HeldExitCase> {};

TEST_P(HeldExitTest, ExitWhileTheCustomOrderCannotBeSavedAsksToDropIt)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\nlast=300\r\n[B]\r\ncmd=b.exe\r\nlast=200\r\n");
    g_held = HeldExit();
    g_held.c = &GetParam();
    g_held.main = window_;
    DriveWindow([&] { Command(IDM_ORDER); }, [&] { return ShownEditor(window_, IDC_CUSTOM_TAGS); },
                EditThenExitWhileHeld);
    ASSERT_TRUE(g_held.exited) << "Kivo.ini could not be held";
    EXPECT_EQ(g_held.boxes, 1) << "the failed save was not told";
    EXPECT_EQ(g_held.mainAfterExit, !GetParam().ends);
    EXPECT_EQ(g_held.editorAfterExit, !GetParam().ends);
    EXPECT_EQ(IsWindow(window_) != FALSE, !GetParam().ends);
    if (GetParam().ends) {
        EXPECT_EQ(DrainQuit(), 0);
        EXPECT_EQ(Key("A", "custom"), "<absent>");
    } else {
        // Closed once the file was free: the order is saved.
        EXPECT_EQ(Key("A", "custom"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, HeldExitTest,
    ::testing::Values(HeldExitCase{"DropEndsKivo", IDYES, true}, HeldExitCase{"KeepKeepsKivoRunning", IDNO, false}),
    CaseName());

// Exit chosen while the custom order dialog saves many ranks: Kivo answers
// it at once but ends only once the save is done, with every rank written.
struct LongSaveExit {
    HWND main, editor;
    bool closed, exitAsked;
    bool mainAfterExit;
    bool savingAtDestroy;
};
LongSaveExit g_long;

LRESULT CALLBACK WatchLongSaveDestroy(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && msg->message == WM_DESTROY && msg->hwnd == g_long.main)
        g_long.savingAtDestroy = IsEditorClosing(g_long.editor);
    return CallNextHookEx(NULL, code, wp, lp);
}

// First in the dialog's modal loop, then between the save's writes.
bool CloseThenExitDuringTheSave()
{
    if (!g_long.closed) {
        g_long.editor = ShownEditor(g_long.main, IDC_CUSTOM_TAGS);
        if (!g_long.editor)
            return false;
        SendDlgItemMessageA(g_long.editor, IDC_CUSTOM_ITEMS, LVM_SETITEMSTATE, (WPARAM)-1, 0);
        g_long.closed = true;
        PostMessageA(g_long.editor, WM_CLOSE, 0, 0);
        return false;
    }
    if (!IsEditorClosing(g_long.editor))
        return false;
    SendMessageA(g_long.main, WM_COMMAND, IDM_EXIT, 0);
    g_long.exitAsked = true;
    g_long.mainAfterExit = IsWindow(g_long.main) != FALSE;
    return true;
}

TEST_F(MainWindowTest, ExitDuringALongCustomOrderSaveEndsKivoOnceItIsDone)
{
    const int count = 300;
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    for (int i = 0; i < count; i++)
        ini += "[item" + std::to_string(i) + "]\r\ncustom=" + std::to_string(i + 2) + "\r\n";
    Start(ini);
    g_long = LongSaveExit();
    g_long.main = window_;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchLongSaveDestroy, NULL, GetCurrentThreadId());
    DriveDuring([&] { Command(IDM_ORDER); }, CloseThenExitDuringTheSave, 10);
    ASSERT_TRUE(g_long.exitAsked) << "Exit was not chosen during the save";
    EXPECT_TRUE(g_long.mainAfterExit) << "Exit did not wait for the save";
    // The main loop runs on after the dialog: Exit goes on from there.
    RunUntilTheMainWindowGoes();
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(IsWindow(window_)) << "Kivo did not end after the save";
    EXPECT_FALSE(g_long.savingAtDestroy);
    for (int i = 0; i < count; i++)
        ASSERT_EQ(Key(("item" + std::to_string(i)).c_str(), "custom"), std::to_string(i + 1)) << i;
}

// ---- One writer at a time ------------------------------------------------------

// Custom items ranked from 2: closing 自定义 renumbers every one of them.
std::string ManyCustomItems(int count)
{
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    for (int i = 0; i < count; i++)
        ini += "[item" + std::to_string(i) + "]\r\ncustom=" + std::to_string(i + 2) + "\r\n";
    return ini;
}

// The windows Kivo asked the system to bring forward.
std::vector<HWND> g_brought;
decltype(&SetForegroundWindow) g_realForeground;

BOOL WINAPI NoteForeground(HWND wnd)
{
    g_brought.push_back(wnd);
    return g_realForeground(wnd);
}

// A command chosen while 自定义's close writes its ranks: an editor's or 载入.
struct WaitingCommand : Case {
    UINT command;
    int marker;             // a control only the editor it opens has; 0 for 载入
};

struct DuringSave {
    const WaitingCommand *c;
    HWND main, editor;
    HMENU launcher;         // before the command
    int step;
    bool grayed, opened, loaded, broughtForward;
};
DuringSave g_during;

// Inside 自定义's modal loop: its close, then (once it saves) the command,
// posted as the menu posts it, then (once that is handled) what it did.
bool ChooseDuringTheSave(SecondWriteHold *hold)
{
    DuringSave &d = g_during;
    HMENU commands = GetSubMenu(GetMenu(d.main), BAR_COMMANDS);
    switch (d.step) {
    case 0:
        d.editor = ShownEditor(d.main, IDC_CUSTOM_TAGS);
        if (!d.editor)
            return false;
        PostMessageA(d.editor, WM_CLOSE, 0, 0);
        d.step++;
        return false;
    case 1:
        if (!IsEditorClosing(d.editor))
            return false;
        SendMessageA(d.main, WM_INITMENUPOPUP, (WPARAM)commands, 0);
        d.grayed = (GetMenuState(commands, d.c->command, MF_BYCOMMAND) & MF_GRAYED) != 0;
        d.launcher = GetSubMenu(GetMenu(d.main), BAR_LAUNCHER);
        g_brought.clear();
        PostMessageA(d.main, WM_COMMAND, d.c->command, 0);
        d.step++;
        return false;
    default: {
        // A timer's tick comes after the posted command was handled.
        HWND other = d.c->marker ? FindThreadWindow([](HWND wnd) {
            return wnd != g_during.editor && GetDlgItem(wnd, g_during.c->marker) && IsWindowVisible(wnd);
        }) : NULL;
        d.opened = other != NULL;
        if (other)
            PostMessageA(other, WM_CLOSE, 0, 0);
        d.loaded = GetSubMenu(GetMenu(d.main), BAR_LAUNCHER) != d.launcher;
        d.broughtForward = std::find(g_brought.begin(), g_brought.end(), d.editor) != g_brought.end();
        hold->Release();
        return true;
    }
    }
}

class CommandDuringALongSaveTest : public MainWindowTest, public ::testing::WithParamInterface<WaitingCommand> {};

// The entries that open an editor or load are grayed while 自定义's close
// writes; one chosen anyway opens and loads nothing and brings the saving
// dialog forward. A second 自定义 would list ranks half written.
TEST_P(CommandDuringALongSaveTest, WaitsAndBringsTheSavingDialogForward)
{
    Start(ManyCustomItems(300));
    g_during = DuringSave();
    g_during.c = &GetParam();
    g_during.main = window_;
    ImportStandIn<decltype(&SetForegroundWindow)> foreground("user32.dll", "SetForegroundWindow", NoteForeground);
    ASSERT_TRUE(foreground.Hooked());
    g_realForeground = foreground.Real();
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        DriveDuring([&] { Command(IDM_ORDER); }, [&] { return ChooseDuringTheSave(&hold); });
    }
    ASSERT_GE(g_during.step, 2) << "the save was not seen running";
    EXPECT_TRUE(g_during.grayed);
    EXPECT_FALSE(g_during.opened) << "the editor opened during the save";
    EXPECT_FALSE(g_during.loaded) << "载入 ran during the save";
    EXPECT_TRUE(g_during.broughtForward);
    EXPECT_EQ(Key("item0", "custom"), "1");
    EXPECT_EQ(Key("item299", "custom"), "300");
    // Once it has ended the entries are there again.
    HMENU commands = GetSubMenu(Bar(), BAR_COMMANDS);
    SendMessageA(window_, WM_INITMENUPOPUP, (WPARAM)commands, 0);
    EXPECT_EQ(GetMenuState(commands, GetParam().command, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandDuringALongSaveTest, ::testing::Values(
    WaitingCommand{"SecondCustomOrder", IDM_ORDER, IDC_CUSTOM_TAGS},
    WaitingCommand{"ItemManager", IDM_MANAGE, IDC_CMD},
    WaitingCommand{"LayoutEditor", IDM_LAYOUT, IDC_LAYOUT_ROWS},
    WaitingCommand{"Hotkeys", IDM_HOTKEYS, IDC_HOTKEY_FIND},
    WaitingCommand{"Load", IDM_LOAD, 0}),
    CaseName());

// Exit chosen while a drop onto 管理 is being saved waits for the save, then
// closes 管理 as its close box would and ends Kivo.
struct ExitDuringDrop {
    HWND main, editor;
    std::vector<std::string> paths;
    SecondWriteHold *hold;
    int step;
    bool waited;            // Kivo and 管理 still there after Exit
};
ExitDuringDrop g_dropExit;

bool DropThenExit()
{
    ExitDuringDrop &d = g_dropExit;
    if (d.step == 0) {
        d.editor = ShownEditor(d.main, IDC_CMD);
        if (!d.editor)
            return false;
        PostMessageA(d.editor, WM_DROPFILES, (WPARAM)DropOn(d.editor, IDC_ITEMS, d.paths), 0);
        d.step++;
        return false;
    }
    if (d.step == 1) {
        if (LongSaveDialog() != d.editor)
            return false;
        SendMessageA(d.main, WM_COMMAND, IDM_EXIT, 0);
        d.waited = IsWindow(d.main) && IsWindowVisible(d.editor);
        d.hold->Release();
        d.step++;
    }
    return true;
}

TEST_F(MainWindowTest, ExitDuringTheSaveOfADropWaitsForItThenEndsKivo)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n");
    g_dropExit = ExitDuringDrop();
    g_dropExit.main = window_;
    for (int i = 0; i < 20; i++) {
        g_dropExit.paths.push_back(dir_ + "\\file" + std::to_string(i) + ".txt");
        WriteFile(g_dropExit.paths.back().c_str(), "x");
    }
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        g_dropExit.hold = &hold;
        DriveDuring([&] { Command(IDM_MANAGE); }, DropThenExit);
        RunUntilTheMainWindowGoes();
    }
    ASSERT_EQ(g_dropExit.step, 2) << "the drop's save was not seen running";
    EXPECT_TRUE(g_dropExit.waited) << "Exit cut the save short";
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(DrainQuit(), 0);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(Key(("file" + std::to_string(i)).c_str(), "cmd"), g_dropExit.paths[i]) << i;
}

// ---- The end of the session ---------------------------------------------------

// The end of a session as the system tells a program: WM_QUERYENDSESSION to
// each of its top-level windows until one answers FALSE, then WM_ENDSESSION
// with the outcome to each that was asked. Gives the outcome.
BOOL CALLBACK ListWindow(HWND wnd, LPARAM list)
{
    ((std::vector<HWND> *)list)->push_back(wnd);
    return TRUE;
}

bool EndTheSession()
{
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), ListWindow, (LPARAM)&windows);
    bool ends = true;
    size_t asked = 0;
    while (ends && asked < windows.size()) {
        HWND wnd = windows[asked++];
        if (IsWindow(wnd))
            ends = SendMessageA(wnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE;
    }
    for (size_t i = 0; i < asked; i++) {
        if (IsWindow(windows[i]))
            SendMessageA(windows[i], WM_ENDSESSION, ends, ENDSESSION_LOGOFF);
    }
    return ends;
}

class SessionEndTest : public MainWindowTest {
protected:
    // Kivo ended at once: its window gone, the quit posted, no copy left.
    void ExpectKivoEnded()
    {
        EXPECT_FALSE(IsWindow(window_)) << "Kivo still runs";
        EXPECT_EQ(DrainQuit(), 0);
        EXPECT_FALSE(CopyBesideKivoIni());
    }
    SessionHolds holds_;
};

TEST_F(SessionEndTest, WithNothingPendingKivoEndsAtOnce)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n");
    std::string before = ReadFile("Kivo.ini");
    EXPECT_TRUE(EndTheSession());
    ExpectKivoEnded();
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_TRUE(SessionHolds::held.empty());
}

// 自定义 open with an item moved: the order is in Kivo.ini before Kivo
// answers, as Exit keeps it, and Kivo ends.
TEST_F(SessionEndTest, TheCustomOrderIsSavedBeforeTheAnswer)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\nlast=300\r\n[B]\r\ncmd=b.exe\r\nlast=200\r\n");
    bool ends = false;
    std::string atTheAnswer;
    DriveWindow([&] { Command(IDM_ORDER); }, [&] { return ShownEditor(window_, IDC_CUSTOM_TAGS); }, [&](HWND editor) {
        MakeFirstPlainItemCustom(editor);
        ends = SendMessageA(editor, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE;
        atTheAnswer = Key("A", "custom");
        ends = EndTheSession() && ends;
        return true;
    });
    EXPECT_TRUE(ends);
    EXPECT_EQ(atTheAnswer, "1");
    ExpectKivoEnded();
    EXPECT_EQ(Key("A", "custom"), "1");
    EXPECT_TRUE(SessionHolds::held.empty());
}

// 管理 with an unsaved edit holds the end, naming 管理, and asks as its close
// box does; after the answer the next end passes and ends Kivo.
struct UnsavedEnd {
    HWND main, editor;
    int step;
    bool firstEnds;
    bool mainAfterFirst;
};
UnsavedEnd g_unsaved;

bool EditThenEndTheSession()
{
    UnsavedEnd &u = g_unsaved;
    if (u.step == 0) {
        u.editor = ShownEditor(u.main, IDC_CMD);
        if (!u.editor)
            return false;
        HWND items = GetDlgItem(u.editor, IDC_ITEMS);
        LVITEMA state = {};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(items, LVM_SETITEMSTATE, FindRow(items, "A"), (LPARAM)&state);
        SetDlgItemTextA(u.editor, IDC_CMD, "edited.exe");
        u.firstEnds = EndTheSession();
        u.mainAfterFirst = IsWindow(u.main) != FALSE;
        u.step++;
        return false;
    }
    // The question over 管理, once the system has had the answer.
    HWND box = FindThreadWindow([](HWND wnd) { return IsShownDialog(wnd) && GetWindow(wnd, GW_OWNER) == g_unsaved.editor; });
    if (!box)
        return false;
    AnswerBox(box);
    return true;
}

TEST_F(SessionEndTest, UnsavedEditsInTheItemManagerHoldTheEndUntilAnswered)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n[B]\r\ncmd=b.exe\r\n");
    g_unsaved = UnsavedEnd();
    g_unsaved.main = window_;
    g_box = BoxWatch{NULL, IDYES, std::string(), 0, {}, {}};
    DriveDuring([&] { Command(IDM_MANAGE); }, EditThenEndTheSession);
    EXPECT_FALSE(g_unsaved.firstEnds);
    EXPECT_TRUE(g_unsaved.mainAfterFirst) << "Kivo ended with the edit unsaved";
    ASSERT_EQ(SessionHolds::held.size(), 1u);
    EXPECT_TRUE(SessionHolds::Names(0, "管理"));
    EXPECT_EQ(g_box.seen, 1);
    EXPECT_NE(g_box.text.find("A"), std::string::npos) << g_box.text;
    EXPECT_EQ(SessionHolds::released.size(), 1u) << "the end is still held after the answer";
    EXPECT_EQ(Key("A", "cmd"), "edited.exe");
    EXPECT_FALSE(IsWindow(g_unsaved.editor)) << "管理 stayed open after 是";
    ASSERT_TRUE(IsWindow(window_));
    EXPECT_TRUE(EndTheSession());
    ExpectKivoEnded();
}

// A later start looks for the running Kivo's window while that one may still
// be starting: the restore question waits for the user, and the first load of
// a big file takes seconds. The window is handed over before either, so a
// later start finds it at once instead of giving up on Kivo's mark.
struct EarlyStart {
    InstanceGuard guard;
    HWND atQuestion, atLoad;        // what a later start found then
    bool asked;
    decltype(&GetPrivateProfileSectionNamesA) readNames;
};
EarlyStart g_early;

HWND FoundByALaterStart()
{
    HWND running = RunningMainWindow(SETTINGS_FILE, 0);
    return IsKivoMainWindow(running, OwnProgramName().c_str()) ? running : NULL;
}

// The first load reads the section names of Kivo.ini.
DWORD WINAPI NoteLaterStartAtLoad(LPSTR names, DWORD size, LPCSTR file)
{
    g_early.atLoad = FoundByALaterStart();
    return g_early.readNames(names, size, file);
}

TEST_F(MainWindowTest, ALaterStartFindsTheWindowDuringTheRestoreQuestionAndTheFirstLoad)
{
    WriteFile("Kivo.ini", "");
    WriteFile("Kivo.ini.bak", "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n");
    g_early = EarlyStart();
    ASSERT_TRUE(ClaimInstance(SETTINGS_FILE, &g_early.guard));
    {
        ImportStandIn<decltype(&GetPrivateProfileSectionNamesA)> load("kernel32.dll", "GetPrivateProfileSectionNamesA",
                                                                      NoteLaterStartAtLoad);
        ASSERT_TRUE(load.Hooked());
        g_early.readNames = load.Real();
        DriveWindow([&] { window_ = CreateMainWindow(GetModuleHandleA(NULL), &g_early.guard); },
                    [] { return FindThreadWindow([](HWND wnd) { return IsShownDialog(wnd) && GetDlgItem(wnd, IDNO); }); },
                    [](HWND box) {
                        g_early.asked = true;
                        g_early.atQuestion = FoundByALaterStart();
                        SendMessageA(box, WM_COMMAND, IDC_RESTORE_FIRST, 0);   // the first backup
                        return true;
                    });
    }
    ASSERT_TRUE(window_ != NULL);
    EXPECT_TRUE(g_early.asked) << "no restore question";
    EXPECT_EQ(g_early.atQuestion, window_);
    EXPECT_EQ(g_early.atLoad, window_);
    EXPECT_EQ(GetMenuItemCount(Launcher()), 1) << "the backup was not loaded";
    DestroyWindow(window_);
    ReleaseInstance(&g_early.guard);
}

// A later start tells only a Kivo main window of a process running the same
// program; anything another program publishes in its place is left alone.
TEST_F(MainWindowTest, OnlyAMarkedMainWindowOfTheSameProgramIsKivos)
{
    Start("");
    std::string own = OwnProgramName();
    EXPECT_TRUE(IsKivoMainWindow(window_, own.c_str()));
    EXPECT_TRUE(IsKivoMainWindow(window_, ("C:\\Other\\" + own).c_str()));
    EXPECT_FALSE(IsKivoMainWindow(window_, "Kivo.exe")) << "this process runs " << own;
    HWND look = CreateWindowExA(0, (LPCSTR)WC_DIALOG, "关于 Kivo", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    HWND plain = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    EXPECT_FALSE(IsKivoMainWindow(look, own.c_str())) << "a dialog without the mark";
    MarkKivoMainWindow(plain);
    EXPECT_FALSE(IsKivoMainWindow(plain, own.c_str())) << "a marked window of another class";
    EXPECT_FALSE(IsKivoMainWindow(NULL, own.c_str()));
    DestroyWindow(look);
    DestroyWindow(plain);
    EXPECT_FALSE(IsKivoMainWindow(look, own.c_str())) << "a window that is gone";
}

TEST(RunMainWindow, WithoutItsWindowEndsAtOnceWithANonZeroCode)
{
    // A quit already queued ends a message loop that started anyway, with 0.
    PostQuitMessage(0);
    // No module but Kivo's holds the main window's template.
    EXPECT_NE(RunMainWindow(GetModuleHandleA("kernel32.dll")), 0);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        ;
}

TEST_F(MainWindowTest, DrawItemPaintsTheItemIconAtOneOneSixteenSquare)
{
    Start("");
    Item item = {};
    item.hicon = AppIcon();
    g_catalogue.items[0] = &item;
    Canvas canvas;
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = ItemCommand(&item);
    draw.hDC = canvas.dc();
    SetRect(&draw.rcItem, 0, 0, 20, 20);
    SendMessageA(window_, WM_DRAWITEM, 0, (LPARAM)&draw);
    EXPECT_GT(canvas.Painted(1, 1, 17, 17), 100) << "no icon in the 16x16 square at 1,1";
    EXPECT_EQ(canvas.Painted(0, 0, Canvas::SIZE_, 1), 0) << "drawn above row 1";
    EXPECT_EQ(canvas.Painted(0, 0, 1, Canvas::SIZE_), 0) << "drawn left of column 1";
    EXPECT_EQ(canvas.Painted(17, 0, Canvas::SIZE_, Canvas::SIZE_), 0) << "drawn wider than 16";
    EXPECT_EQ(canvas.Painted(0, 17, Canvas::SIZE_, Canvas::SIZE_), 0) << "drawn taller than 16";
}

TEST_F(MainWindowTest, DrawItemWithoutAnIconDrawsNothing)
{
    Start("");
    Item noIcon = {};
    Item stranger = {};
    stranger.hicon = AppIcon();
    g_catalogue.items[0] = &noIcon;
    struct DrawCase {
        UINT ctlType;
        UINT itemID;
    } cases[] = {
        {ODT_MENU, ItemCommand(&noIcon)},   // an item whose icon could not be resolved
        {ODT_MENU, 0},                      // a separator carries no command
        {ODT_BUTTON, ItemCommand(&noIcon)}, // not a menu
        {ODT_MENU, ItemCommand(&stranger)}, // no record of the catalogue
        {ODT_MENU, 0xFFFF0010},             // no record at all
    };
    for (const DrawCase &c : cases) {
        Canvas canvas;
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = c.ctlType;
        draw.itemID = c.itemID;
        draw.hDC = canvas.dc();
        SendMessageA(window_, WM_DRAWITEM, 0, (LPARAM)&draw);
        EXPECT_EQ(canvas.Painted(0, 0, Canvas::SIZE_, Canvas::SIZE_), 0) << "type " << c.ctlType;
    }
}

// Records which popups the main window (the window with the About link) is
// asked to open, and closes each at once.
std::vector<HMENU> g_opened;

LRESULT CALLBACK WatchPopups(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && msg->message == WM_INITMENUPOPUP && GetDlgItem(msg->hwnd, IDC_ABOUT_LINK)) {
        g_opened.push_back((HMENU)msg->wParam);
        PostMessageA(msg->hwnd, WM_CANCELMODE, 0, 0);
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

class MenuRightClickTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_opened.clear();
        hook_ = SetWindowsHookExA(WH_CALLWNDPROC, WatchPopups, NULL, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(hook_);
        MainWindowTest::TearDown();
    }
    // A popup with one entry carrying data, then a right click on it.
    void RightClickEntryWithData(void *data)
    {
        HMENU menu = CreatePopupMenu();
        MenuEntry entry = {};
        entry.text = "entry";
        entry.item = &item_;
        entry.data = (Tag *)data;
        entry.type = MFT_STRING;
        AppendMenuEntry(menu, entry);
        SendMessageA(window_, WM_MENURBUTTONUP, 0, (LPARAM)menu);
        DestroyMenu(menu);
    }
    HHOOK hook_ = NULL;
    Item item_ = {};
};

TEST_F(MenuRightClickTest, TagEntryOpensThatTagsPopup)
{
    Start("[Kivo]\r\nmenu=2\r\n[a]\r\ncmd=a.exe\r\ntag=t\r\n");
    Tag *tag = g_catalogue.tags[0];
    ASSERT_TRUE(tag != NULL && tag->menu != NULL);
    RightClickEntryWithData(tag);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], tag->menu);
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(MenuRightClickTest, EntriesWithoutATagOpenNothing)
{
    Start("[Kivo]\r\nmenu=2\r\n[a]\r\ncmd=a.exe\r\ntag=t\r\n");
    Tag stale = {};          // not one of the catalogue's tags, e.g. from before a reload
    stale.menu = CreatePopupMenu();
    RightClickEntryWithData(NULL);
    RightClickEntryWithData(&stale);
    RightClickEntryWithData(&item_);
    EXPECT_TRUE(g_opened.empty());
    DestroyMenu(stale.menu);
}

// The tray message has the number of DM_GETDEFID, which a dialog may be sent.
TEST_F(MenuRightClickTest, DialogMessagesOfTheTrayNumberOpenNothing)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n");
    LRESULT defId = SendMessageA(window_, DM_GETDEFID, 0, 0);
    EXPECT_NE(HIWORD(defId), DC_HASDEFID);
    SendMessageA(window_, DM_SETDEFID, IDOK, 0);
    SendMessageA(window_, DM_REPOSITION, 0, 0);
    EXPECT_TRUE(g_opened.empty());
    SendMessageA(window_, WM_TRAY_CALLBACK, 0, WM_RBUTTONUP);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], Launcher());
}

TEST_F(MenuRightClickTest, PositionOutsideTheMenuDoesNothing)
{
    Start("");
    HMENU menu = CreatePopupMenu();
    SendMessageA(window_, WM_MENURBUTTONUP, 5, (LPARAM)menu);
    EXPECT_TRUE(g_opened.empty());
    DestroyMenu(menu);
}

// What the tray sends to the icon's window: Windows adds mouse moves, button
// downs and, since balloons became notifications, the balloon's own messages
// (a click on the notification among them). Only a button's release opens a
// menu.
struct TrayCase : Case {
    UINT mouse;
    int menu;                       // BAR_COMMANDS, BAR_LAUNCHER, or -1 for none
};

class TrayCallbackTest : public MenuRightClickTest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayCallbackTest, OnlyAButtonReleaseOpensAMenu)
{
    const TrayCase &c = GetParam();
    Start("[Kivo]\r\nmenu=0\r\n[a]\r\ncmd=a.exe\r\n");
    SendMessageA(window_, WM_USER, 0, c.mouse);
    std::vector<HMENU> expected;
    if (c.menu >= 0)
        expected.push_back(GetSubMenu(Bar(), c.menu));
    EXPECT_EQ(g_opened, expected);
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayCallbackTest, ::testing::Values(
    TrayCase{{"LeftRelease"}, WM_LBUTTONUP, BAR_COMMANDS},
    TrayCase{{"RightRelease"}, WM_RBUTTONUP, BAR_LAUNCHER},
    TrayCase{{"MouseMove"}, WM_MOUSEMOVE, -1},
    TrayCase{{"LeftDown"}, WM_LBUTTONDOWN, -1},
    TrayCase{{"RightDown"}, WM_RBUTTONDOWN, -1},
    TrayCase{{"LeftDoubleClick"}, WM_LBUTTONDBLCLK, -1},
    TrayCase{{"ContextMenu"}, WM_CONTEXTMENU, -1},
    TrayCase{{"BalloonShown"}, NIN_BALLOONSHOW, -1},
    TrayCase{{"BalloonHidden"}, NIN_BALLOONHIDE, -1},
    TrayCase{{"BalloonTimedOut"}, NIN_BALLOONTIMEOUT, -1},
    TrayCase{{"BalloonClicked"}, NIN_BALLOONUSERCLICK, -1}),
    CaseName());

// A right click released over an entry of the open launcher menu, as Windows
// reports it: the tag popup opens beside the entry on the screen, keeping the
// entry clear. The popup itself is only recorded.
struct TrackedPopup {
    HMENU menu;
    UINT flags;
    POINT at;
    RECT exclude;
};
std::vector<TrackedPopup> g_tracked;
RECT g_entry;                       // the tag entry, as the open menu shows it
HWND g_menuOwner;                   // the main window the open menu belongs to

BOOL WINAPI RecordPopup(HMENU menu, UINT flags, int x, int y, HWND, LPTPMPARAMS params)
{
    TrackedPopup seen = {menu, flags, {x, y}, {}};
    if (params)
        seen.exclude = params->rcExclude;
    g_tracked.push_back(seen);
    return TRUE;
}

// Right-clicks the open menu's second entry, then closes the menu.
bool RightClickThenClose(HWND popup)
{
    HMENU open = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
    GetMenuItemRect(NULL, open, 1, &g_entry);
    SendMessageA(g_menuOwner, WM_MENURBUTTONUP, 1, (LPARAM)open);
    EndMenu();
    return true;
}

TEST_F(MainWindowTest, RightClickOverTheOpenLauncherMenuOpensTheTagPopupBesideTheEntry)
{
    Start("[Kivo]\r\nmenu=02\r\n[a]\r\ncmd=a.exe\r\ntag=t\r\n");
    Tag *tag = g_catalogue.tags[0];
    ASSERT_TRUE(tag != NULL);
    ImportStandIn<decltype(&TrackPopupMenuEx)> track("user32.dll", "TrackPopupMenuEx", RecordPopup);
    ASSERT_TRUE(track.Hooked());
    g_tracked.clear();
    g_entry = RECT{};
    g_menuOwner = window_;
    DriveWindow([&] { SendMessageA(window_, WM_USER, 0, WM_RBUTTONUP); }, OpenPopupMenu, RightClickThenClose, 50);
    ASSERT_EQ(g_tracked.size(), 1u) << "no tag popup for the right click";
    const TrackedPopup &popup = g_tracked[0];
    EXPECT_EQ(popup.menu, tag->menu);
    EXPECT_TRUE(popup.flags & TPM_RECURSE) << "the launcher menu must stay open under the popup";
    ASSERT_FALSE(IsRectEmpty(&g_entry)) << "the open menu gave no place for its entry";
    // Inside the entry on the screen, not where the hidden main window lies.
    RECT inside;
    EXPECT_TRUE(IntersectRect(&inside, &popup.exclude, &g_entry) && EqualRect(&inside, &popup.exclude))
        << "kept clear " << popup.exclude.left << "," << popup.exclude.top << " of entry "
        << g_entry.left << "," << g_entry.top;
    EXPECT_FALSE(IsRectEmpty(&popup.exclude));
    EXPECT_LE(abs(popup.at.x - g_entry.left), 12);
    EXPECT_LE(abs(popup.at.y - g_entry.top), 12);
}

TEST(CatalogueTag, OnlyCurrentTagsCount)
{
    static Catalogue cat;
    Tag a = {}, b = {}, other = {};
    cat.tags[0] = &a;
    cat.tags[1] = &b;
    EXPECT_TRUE(IsCatalogueTag(&cat, &a));
    EXPECT_TRUE(IsCatalogueTag(&cat, &b));
    EXPECT_FALSE(IsCatalogueTag(&cat, &other));
    EXPECT_FALSE(IsCatalogueTag(&cat, NULL));
    ClearCatalogue(&cat);
    EXPECT_FALSE(IsCatalogueTag(&cat, &a));
}


struct LinkCase : Case {
    int index;
    const WCHAR *url;
    bool mail;
};

class AboutLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AboutLinkTest, ChoosesTheLinkByItsAddress)
{
    EXPECT_EQ(IsMailLink(GetParam().index, GetParam().url), GetParam().mail);
}

INSTANTIATE_TEST_SUITE_P(Links, AboutLinkTest, ::testing::Values(
    LinkCase{"HomeAsWindowsNumbersIt", 0, L"https://kivo.example.org/", false},
    LinkCase{"HomeAsWineNumbersIt", 1, L"https://kivo.example.org/", false},
    LinkCase{"MailAsWindowsNumbersIt", 1, L"mailto:kivo@example.org", true},
    LinkCase{"MailAsWineNumbersIt", 2, L"mailto:kivo@example.org", true},
    LinkCase{"NoAddressFirstLink", 0, L"", false},
    LinkCase{"NoAddressOtherLink", 1, NULL, true}),
    CaseName());

// The icon group as the resource compiler stored it (GRPICONDIR entries).
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved, type, count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// The three images of old, then one image of each size the other display
// scales ask for: small icons at 125 % and 150 %, large ones at 125 %, 150 %
// and 200 % (200 % small is the 32).
TEST(AppIcon, ResourceHoldsAnImageForEveryScale)
{
    HRSRC found = FindResourceA(NULL, MAKEINTRESOURCEA(IDI_APP), (LPCSTR)RT_GROUP_ICON);
    ASSERT_TRUE(found != NULL);
    const IconGroup *group = (const IconGroup *)LockResource(LoadResource(NULL, found));
    const int expected[][2] = {{32, 32}, {16, 24}, {32, 24}, {20, 32}, {24, 32}, {40, 32}, {48, 32}, {64, 32}};
    const int count = sizeof expected / sizeof expected[0];
    ASSERT_EQ(group->count, count);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(group->entries[i].width, expected[i][0]) << "image " << i;
        EXPECT_EQ(group->entries[i].height, expected[i][0]) << "image " << i;
        EXPECT_EQ(group->entries[i].bits, expected[i][1]) << "image " << i;
    }
}

}  // namespace
