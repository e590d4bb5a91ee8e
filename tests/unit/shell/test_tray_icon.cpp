// The tray icon of the main window made in this process, in the real tray: it
// is there even when the first add fails, exactly once after the taskbar
// announces itself, and a passing balloon never becomes the stored notice.
// The shell's call is wrapped so a test can make adds fail.
#include "test_support.h"
#include "import_counter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "menus/menu_bar.h"
#include "shell/instance.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace {

// Fails adds while failAdds is not 0 (counting down when positive, always
// when negative); everything else reaches the real tray.
struct Shell {
    int failAdds = 0;
    int adds = 0;
    int calls = 0;                         // every call into the shell
    std::vector<std::string> balloons;     // balloon texts of the modifications
};
Shell g_shell;

BOOL WINAPI WrappedNotify(DWORD message, PNOTIFYICONDATAA data)
{
    g_shell.calls++;
    if (message == NIM_ADD) {
        g_shell.adds++;
        if (g_shell.failAdds != 0) {
            if (g_shell.failAdds > 0)
                g_shell.failAdds--;
            return FALSE;
        }
    }
    if (message == NIM_MODIFY && (data->uFlags & NIF_INFO))
        g_shell.balloons.push_back(data->szInfo);
    return Shell_NotifyIconA(message, data);
}

class TrayIconTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitControlClasses();
        g_shell = Shell();
        g_notifyIcon = WrappedNotify;
    }
    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ;
        g_notifyIcon = Shell_NotifyIconA;
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
    void Start(int failAdds)
    {
        g_shell.failAdds = failAdds;
        window_ = CreateMainWindow(GetModuleHandleA(NULL));
        ASSERT_TRUE(window_ != NULL);
    }
    // Asked of the tray itself: a modification that changes nothing succeeds
    // exactly when the icon exists.
    bool IconThere() const
    {
        NOTIFYICONDATAA probe = {};
        probe.cbSize = NOTIFYICONDATAA_V3_SIZE;
        probe.hWnd = window_;
        probe.uID = 0;
        return Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
    }
    // KillTimer answers whether the retry timer was running (and stops it).
    bool RetryRunning() const { return KillTimer(window_, TRAY_RETRY_TIMER) != FALSE; }
    // The taskbar's announcement, and what the window posted itself for it.
    void TaskbarCreated()
    {
        SendMessageA(window_, TaskbarCreatedMessage(), 0, 0);
        Deliver();
    }
    // Runs the window's messages waiting now.
    void Deliver()
    {
        MSG msg;
        while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    HWND window_ = NULL;
};

TEST_F(TrayIconTest, FailedFirstAddIsRetriedUntilTheIconIsThere)
{
    Start(2);
    EXPECT_FALSE(IconThere());
    ASSERT_TRUE(RunMessagesUntil([&] { return IconThere(); })) << "no icon after " << g_shell.adds << " adds";
    EXPECT_EQ(g_shell.adds, 3) << "two failed adds and the one that worked";
    EXPECT_FALSE(RetryRunning()) << "still retrying with the icon there";
}

TEST_F(TrayIconTest, TaskbarCreatedAddsTheIconAndEndsTheRetries)
{
    Start(-1);
    ASSERT_TRUE(RunMessagesUntil([&] { return g_shell.adds >= 2; })) << "the failed add was not retried";
    EXPECT_FALSE(IconThere());
    g_shell.failAdds = 0;
    TaskbarCreated();
    EXPECT_TRUE(IconThere());
    EXPECT_FALSE(RetryRunning());
}

TEST_F(TrayIconTest, TaskbarCreatedWhileTheIconIsThereKeepsItWithoutRetrying)
{
    Start(0);
    ASSERT_TRUE(IconThere());
    for (int announce = 0; announce < 2; announce++) {
        TaskbarCreated();
        EXPECT_TRUE(IconThere()) << "announcement " << announce;
        EXPECT_FALSE(RetryRunning()) << "announcement " << announce;
    }
}

TEST_F(TrayIconTest, TaskbarCreatedAfterTheIconWasLostAddsItAgain)
{
    Start(0);
    ASSERT_TRUE(IconThere());
    NOTIFYICONDATAA gone = g_shellRun.tray;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    ASSERT_FALSE(IconThere());
    TaskbarCreated();
    EXPECT_TRUE(IconThere());
    EXPECT_FALSE(RetryRunning());
}

TEST_F(TrayIconTest, AlreadyRunningBalloonPassesAndTheFailureNoticeStays)
{
    Start(0);
    ShowTrayBalloon("打开 坏项目 失败！");
    SendMessageA(window_, AlreadyRunningMessage(), 0, 0);
    ASSERT_FALSE(g_shell.balloons.empty());
    EXPECT_EQ(g_shell.balloons.back(), ALREADY_RUNNING_NOTICE);
    EXPECT_STREQ(g_shellRun.tray.szInfo, "打开 坏项目 失败！");

    // What the icon shows again when the taskbar announces itself.
    TaskbarCreated();
    EXPECT_EQ(g_shell.balloons.back(), "打开 坏项目 失败！");
}

TEST_F(TrayIconTest, AlreadyRunningBalloonOnAFreshIconLeavesTheRecordEmpty)
{
    Start(0);
    SendMessageA(window_, AlreadyRunningMessage(), 0, 0);
    ASSERT_FALSE(g_shell.balloons.empty());
    EXPECT_EQ(g_shell.balloons.back(), ALREADY_RUNNING_NOTICE);
    EXPECT_STREQ(g_shellRun.tray.szInfo, "");
}

// Another program may post the request in thousands: one balloon while it is
// up, each a call into the shell; again once the shell says it has gone.
TEST_F(TrayIconTest, AStormOfAlreadyRunningShowsTheNoticeOnceWhileItIsUp)
{
    Start(0);
    const UINT running = AlreadyRunningMessage();
    for (int i = 0; i < 10000; i++)
        PostMessageA(window_, running, 0, 0);
    MSG left;
    ASSERT_TRUE(RunMessagesUntil([&] { return !PeekMessageA(&left, window_, running, running, PM_NOREMOVE); }));
    EXPECT_EQ(std::count(g_shell.balloons.begin(), g_shell.balloons.end(), ALREADY_RUNNING_NOTICE), 1);

    SendMessageA(window_, WM_USER, 0, NIN_BALLOONTIMEOUT);
    SendMessageA(window_, running, 0, 0);
    SendMessageA(window_, running, 0, 0);
    EXPECT_EQ(std::count(g_shell.balloons.begin(), g_shell.balloons.end(), ALREADY_RUNNING_NOTICE), 2);
    // Another balloon took its place: the next request shows it again.
    ShowTrayBalloon("打开 坏项目 失败！");
    SendMessageA(window_, running, 0, 0);
    EXPECT_EQ(std::count(g_shell.balloons.begin(), g_shell.balloons.end(), ALREADY_RUNNING_NOTICE), 3);
}

// Anyone can post the announcement by the thousand, and each re-add is two
// calls into the shell: a burst puts the icon back once, after the burst.
TEST_F(TrayIconTest, AStormOfTaskbarCreatedPutsTheIconBackOnce)
{
    Start(0);
    NOTIFYICONDATAA gone = g_shellRun.tray;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    const UINT created = TaskbarCreatedMessage();
    for (int i = 0; i < 10000; i++)
        ASSERT_TRUE(PostMessageA(window_, created, 0, 0)) << i;
    g_shell = Shell();
    Deliver();
    EXPECT_TRUE(IconThere());
    EXPECT_EQ(g_shell.adds, 1);
    EXPECT_EQ(g_shell.calls, 1);
    // A later announcement is answered again.
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
    TaskbarCreated();
    EXPECT_TRUE(IconThere());
    EXPECT_EQ(g_shell.adds, 2);
}

// A load that leaves sections out says how many, in a passing balloon.
TEST_F(TrayIconTest, LoadThatLeavesSectionsOutSaysHowMany)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[A]\r\n[a]\r\n[B]\r\n[b]\r\n[C]\r\n");
    Start(0);
    ASSERT_FALSE(g_shell.balloons.empty());
    // Other test programs may hold the default find key, which the same balloon tells then.
    EXPECT_EQ(g_shell.balloons.back().find(LeftOutNotice(SETTINGS_FILE, 2)), 0u) << g_shell.balloons.back();
    EXPECT_NE(g_shell.balloons.back().find(" 2 "), std::string::npos) << g_shell.balloons.back();
    EXPECT_STREQ(g_shellRun.tray.szInfo, "");
}

TEST_F(TrayIconTest, ShellMessagesPassTheFilter)
{
    Start(0);
    // This platform has the per-window filter; the lookup must find it.
    EXPECT_TRUE(AllowMessageThroughFilter(window_, TaskbarCreatedMessage()));
    EXPECT_TRUE(AllowMessageThroughFilter(window_, AlreadyRunningMessage()));
}

// The filter functions as a system offers them: both (Windows 7 and later),
// the per-process one alone (Vista), or neither (XP). Each call is recorded.
struct FilterCall {
    HWND window;                // NULL for the per-process function
    UINT msg;
    DWORD action;
    bool operator==(const FilterCall &o) const
    {
        return window == o.window && msg == o.msg && action == o.action;
    }
};
struct FilterSystem {
    bool perWindow = true;
    bool perProcess = true;
    BOOL answer = TRUE;
    std::vector<FilterCall> calls;
};
FilterSystem g_filters;

BOOL WINAPI PerWindowFilter(HWND window, UINT msg, DWORD action, void *)
{
    g_filters.calls.push_back({window, msg, action});
    return g_filters.answer;
}

BOOL WINAPI PerProcessFilter(UINT msg, DWORD action)
{
    g_filters.calls.push_back({NULL, msg, action});
    return g_filters.answer;
}

FARPROC WINAPI FilterLookup(HMODULE module, LPCSTR name);
ImportStandIn<decltype(&GetProcAddress)> *g_lookup;

FARPROC WINAPI FilterLookup(HMODULE module, LPCSTR name)
{
    if (HIWORD((ULONG_PTR)name)) {
        if (strcmp(name, "ChangeWindowMessageFilterEx") == 0)
            return g_filters.perWindow ? (FARPROC)(void *)PerWindowFilter : NULL;
        if (strcmp(name, "ChangeWindowMessageFilter") == 0)
            return g_filters.perProcess ? (FARPROC)(void *)PerProcessFilter : NULL;
    }
    return g_lookup->Real()(module, name);
}

// UIPI is not enforced under Wine: the filter functions stand in for the
// system's, so what an elevated Kivo asks for is seen.
class MessageFilterTest : public TrayIconTest {
protected:
    void SetUp() override
    {
        TrayIconTest::SetUp();
        g_filters = FilterSystem();
        g_lookup = &lookup_;
        ASSERT_TRUE(lookup_.Hooked());
    }
    void TearDown() override
    {
        g_lookup = NULL;
        TrayIconTest::TearDown();
    }
    ImportStandIn<decltype(&GetProcAddress)> lookup_{"kernel32.dll", "GetProcAddress", FilterLookup};
};

const DWORD MSGFLT_ALLOW_ = 1, MSGFLT_ADD_ = 1;

TEST_F(MessageFilterTest, StartLetsTheTaskbarAndLaterStartsReachTheMainWindow)
{
    Start(0);
    const std::vector<FilterCall> expected = {
        {window_, TaskbarCreatedMessage(), MSGFLT_ALLOW_},
        {window_, AlreadyRunningMessage(), MSGFLT_ALLOW_},
    };
    EXPECT_EQ(g_filters.calls, expected);
}

struct FilterCase : Case {
    bool perWindow, perProcess;
    BOOL answer;
    bool allowed;                   // what AllowMessageThroughFilter gives
    bool perWindowCalled, perProcessCalled;
};

class FilterTable : public MessageFilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTable, UsesTheNarrowestFilterTheSystemHas)
{
    const FilterCase &c = GetParam();
    Start(0);
    g_filters.perWindow = c.perWindow;
    g_filters.perProcess = c.perProcess;
    g_filters.answer = c.answer;
    g_filters.calls.clear();
    UINT msg = TaskbarCreatedMessage();
    EXPECT_EQ(AllowMessageThroughFilter(window_, msg), c.allowed);
    std::vector<FilterCall> expected;
    if (c.perWindowCalled)
        expected.push_back({window_, msg, MSGFLT_ALLOW_});
    if (c.perProcessCalled)
        expected.push_back({NULL, msg, MSGFLT_ADD_});
    EXPECT_EQ(g_filters.calls, expected);
}

const FilterCase FILTER_CASES[] = {
    {{"PerWindow"}, true, true, TRUE, true, true, false},
    {{"PerWindowRefused"}, true, true, FALSE, false, true, false},
    {{"PerProcessOnly"}, false, true, TRUE, true, false, true},
    {{"PerProcessRefused"}, false, true, FALSE, false, false, true},
    {{"NoFilter"}, false, false, TRUE, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Systems, FilterTable, ::testing::ValuesIn(FILTER_CASES), CaseName());

// A right click on the icon: the launcher menu when it has entries, else a
// passing balloon that names the missing step. A menu that opens is closed
// by a timer running in its modal loop.
struct RightClickCase : Case {
    const char *settings;
    bool balloon;
    EmptyMenuCause missing;         // what the balloon names
    const char *says;               // a piece of its text
};

class RightClickTest : public TrayIconTest, public ::testing::WithParamInterface<RightClickCase> {};

TEST_P(RightClickTest, EmptyLauncherMenuShowsHowToFillIt)
{
    const RightClickCase &c = GetParam();
    if (*c.settings)
        WriteFile("Kivo.ini", c.settings);
    Start(0);
    g_shell.balloons.clear();
    bool menuOpened = false;
    DriveWindow([&] { SendMessageA(window_, WM_USER, 0, WM_RBUTTONUP); }, OpenPopupMenu, [&](HWND) {
        menuOpened = true;
        EndMenu();
        return true;
    });
    EXPECT_EQ(menuOpened, !c.balloon);
    EXPECT_EQ(g_shell.balloons, c.balloon ? std::vector<std::string>{EmptyLauncherNotice(c.missing)}
                                          : std::vector<std::string>{});
    EXPECT_STREQ(g_shellRun.tray.szInfo, "") << "the balloon passes; the record keeps no notice";
    if (!c.balloon)
        return;
    const std::string notice = g_shell.balloons[0];
    EXPECT_EQ(notice.rfind("启动菜单还是空的：", 0), 0u) << notice;
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    EXPECT_LT(strlen(EmptyLauncherNotice(c.missing)), sizeof g_shellRun.tray.szInfo) << "the whole text fits the balloon";
}

INSTANTIATE_TEST_SUITE_P(Settings, RightClickTest, ::testing::Values(
    RightClickCase{"NoFile", "", true, EMPTY_NO_ITEMS, "还没有项目"},
    RightClickCase{"LayoutWithoutItems", "[Kivo]\r\nmenu=0\r\n", true, EMPTY_NO_ITEMS, "在“管理”中添加项目"},
    RightClickCase{"ItemsWithoutLayout", "[A]\r\ncmd=a.exe\r\n", true, EMPTY_NO_LAYOUT, "还没有布局"},
    RightClickCase{"OnlyCustomRowsAndNoCustomItem", "[Kivo]\r\nmenu=11\r\n[A]\r\ncmd=a.exe\r\n", true,
                   EMPTY_SHOWS_NO_ITEM, "没有显示项目的行"},
    RightClickCase{"OnlyAColumnBreak", "[Kivo]\r\nmenu=8\r\n[A]\r\ncmd=a.exe\r\n", true,
                   EMPTY_SHOWS_NO_ITEM, "全部项目"},
    RightClickCase{"ItemsAndLayout", "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n", false, EMPTY_NO_ITEMS, ""}),
    CaseName());

} // namespace
