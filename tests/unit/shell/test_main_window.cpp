// The main window made from its template in this process: start-up, the menu
// bar, commands, icon drawing and right clicks on menu entries.
#include "recorder_support.h"
#include "file_holder.h"
#include "import_counter.h"
#include "scale_support.h"
#include "../version_info.h"

#include <commctrl.h>
#include <string>
#include <vector>

#include "about.h"
#include "catalogue/catalogue.h"
#include "menus/menu_entry.h"
#include "editors/order_dialog.h"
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
    HMENU Bar() const { return GetMenu(window_); }
    HMENU Launcher() const { return GetSubMenu(Bar(), BAR_LAUNCHER); }
    void Command(WPARAM command) { SendMessageA(window_, WM_COMMAND, command, 0); }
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
    EXPECT_EQ(g_tray.cbSize, 504u);
    EXPECT_EQ(g_tray.hWnd, window_);
    EXPECT_EQ(g_tray.uID, 0u);
    EXPECT_EQ(g_tray.uFlags, 0x17u);
    EXPECT_EQ(g_tray.uCallbackMessage, (UINT)WM_USER);
    EXPECT_STREQ(g_tray.szTip, "Kivo");
    EXPECT_STREQ(g_tray.szInfo, "");
    ASSERT_TRUE(AppIcon() != NULL);
    EXPECT_EQ(g_tray.hIcon, AppIcon());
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
    ASSERT_NO_FATAL_FAILURE(PlaceRecorder("rec.exe"));
    char full[MAX_PATH];
    GetFullPathNameA("rec.exe", MAX_PATH, full, NULL);
    Start(std::string("[Kivo]\r\nmenu=0\r\n[rec]\r\ncmd=") + full + "\r\n");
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
    ASSERT_NO_FATAL_FAILURE(PlaceRecorder("rec.exe"));
    char full[MAX_PATH];
    GetFullPathNameA("rec.exe", MAX_PATH, full, NULL);
    Start(std::string("[Kivo]\r\nmenu=0\r\n[rec]\r\ncmd=") + full + "\r\n");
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
    ASSERT_NO_FATAL_FAILURE(PlaceRecorder("rec.exe"));
    char full[MAX_PATH];
    GetFullPathNameA("rec.exe", MAX_PATH, full, NULL);
    Start(std::string("[Kivo]\r\nmenu=0\r\n[rec]\r\ncmd=") + full + "\r\n");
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
    EXPECT_EQ(std::string(g_tray.szInfo), c.notice);
    EXPECT_EQ(Key(c.itemName.c_str(), "time"), "<absent>");
}

std::string Repeat(const char *s, int n)
{
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Items, FailedLaunchTest, ::testing::Values(
    NoticeCase{"ShortName", "编辑器", "打开 编辑器 失败！"},
    NoticeCase{"LongNameCutAtACharacter", Repeat("表", 200), "打开 " + Repeat("表", 121) + " 失败！"}),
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
    MSG msg;
    for (DWORD start = GetTickCount(); IsWindow(window_) && GetTickCount() - start < 30000;) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 200, QS_ALLINPUT);
        while (IsWindow(window_) && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(IsWindow(window_)) << "Kivo did not end after the save";
    EXPECT_FALSE(g_long.savingAtDestroy);
    for (int i = 0; i < count; i++)
        ASSERT_EQ(Key(("item" + std::to_string(i)).c_str(), "custom"), std::to_string(i + 1)) << i;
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
