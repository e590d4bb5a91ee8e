// The hidden main window: owner of the tray icon and the menu bar, receiver of
// every menu command, painter of menu icons, and the About window.
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/instance.h"
#include "shell/restore_question.h"
#include "settings/backup.h"
#include "catalogue/catalogue.h"
#include "settings/notices.h"
#include "settings/settings_change.h"
#include "menus/menu_bar.h"
#include "launcher/launch.h"
#include "editors/hotkeys.h"
#include "catalogue/dpi.h"
#include "catalogue/icons.h"
#include "editors/dialog_scale.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
#include "editors/layout_dialog.h"
#include "editors/long_save.h"
#include "editors/manage_dialog.h"
#include "editors/order_dialog.h"
#include "editors/start_menu.h"
#include "menus/menu_letters.h"
#include "resources/ids.h"
#include "about.h"

#include <commctrl.h>
#include <shellapi.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

// Not in the headers of older systems; Windows 7 and later know it.
enum { HOTKEY_NO_REPEAT = 0x4000 };

const char *EmptyLauncherNotice(EmptyMenuCause cause)
{
    switch (cause) {
    case EMPTY_NO_ITEMS:
        return "启动菜单还是空的：还没有项目。左键单击图标，在“管理”中添加项目（可以把文件拖到左边的列表上），"
               "再在“菜单”中排列它们。";
    case EMPTY_NO_LAYOUT:
        return "启动菜单还是空的：还没有布局。左键单击图标，在“菜单”中单击“全部项目”（或逐个添加“项目”行），"
               "然后单击“保存”。";
    case EMPTY_SHOWS_NO_ITEM:
        break;
    }
    return "启动菜单还是空的：布局中没有显示项目的行。左键单击图标，在“菜单”中单击“全部项目”并保存；"
           "“自定义项目”行只显示在“自定义”中安排的项目。";
}
std::shared_ptr<const StartMenu> CurrentStartMenu()
{
    return g_shellRun.startMenu;
}

// Gap between the entry a right click landed on and the tag popup it opens.
enum { TAG_POPUP_INSET = 4, TAG_POPUP_OFFSET = 7 };

static HINSTANCE WindowInstance(HWND hwnd)
{
    return (HINSTANCE)GetWindowLongPtrA(hwnd, GWLP_HINSTANCE);
}

static HICON LoadAppIcon(HINSTANCE instance, int size)
{
    return (HICON)LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, 0);
}

// The icons the system shows for Kivo at its scale: the tray icon, and the
// class icons every dialog of the program shows in its caption and task
// switcher. The app icon holds an image of each size.
static void Main_SetSystemIcons(HWND hwnd)
{
    g_shellRun.tray.hIcon = AppIconAt(GetSystemMetrics(SM_CXSMICON));
    SetClassLongA(hwnd, GCL_HICONSM, (LONG)(LONG_PTR)g_shellRun.tray.hIcon);
    SetClassLongA(hwnd, GCL_HICON, (LONG)(LONG_PTR)AppIconAt(GetSystemMetrics(SM_CXICON)));
}

// The About window's icon, a large icon at the window's scale.
static void Main_SetAboutIcon(HWND hwnd)
{
    HICON icon = AppIconAt(ScaleForDpi(32, DialogDpi(hwnd)));
    SendDlgItemMessageA(hwnd, IDC_ABOUT_ICON, STM_SETICON, (WPARAM)icon, 0);
}

// An empty or badly shrunk Kivo.ini (a damaged disk, a sync gone wrong)
// while a backup holds items: the user is asked, once, before the first load.
static void OfferRestoreAtStart()
{
    if (OfferRestore(SETTINGS_FILE, AskWhichBackup) == RESTORE_FAILED)
        ShowPassingBalloon(SettingsNotice("无法恢复备份到 %s：", SETTINGS_FILE, GetLastError()).c_str());
}

static void Main_OnInit(HWND hwnd, InstanceGuard *guard)
{
    HINSTANCE instance = WindowInstance(hwnd);
    // Later starts tell only a window that carries this mark.
    MarkKivoMainWindow(hwnd);
    // Handed over before the restore question and the first load, which may
    // take a while: a later start meanwhile finds this window at once.
    if (guard)
        PublishMainWindow(guard, hwnd);
    g_shellRun.iconRestorePosted = false;
    KeepDialogScaled(hwnd);
    g_shellRun.menuDpi = SystemDpi();
    HICON appIcon = LoadAppIcon(instance, 16);
    SetAppIcon(appIcon);
    InitTrayRecord(hwnd, appIcon);
    // The class is shared by every dialog of the program, so the editors show these too.
    Main_SetSystemIcons(hwnd);
    Main_SetAboutIcon(hwnd);
    // An elevated Kivo still hears the taskbar and later starts of itself.
    AllowMessageThroughFilter(hwnd, TaskbarCreatedMessage());
    AllowMessageThroughFilter(hwnd, AlreadyRunningMessage());
    // With no taskbar yet this fails; a timer and TaskBarCreated try again.
    KeepTrayIcon(hwnd);
    SetSettingsNoticeSink(ShowPassingBalloon);
    // A copy left by a run ended during a change never becomes the file.
    RemoveLeftoverCopies(SETTINGS_FILE);
    OfferRestoreAtStart();
    SendMessageA(hwnd, WM_COMMAND, IDM_LOAD, 0);
}

static void TrackMenuAtCursor(HWND hwnd, HMENU menu, bool selectFirst = false)
{
    // No menu of ours is open now, so the menus replaced by launches and
    // saves since the last click can go.
    ReleaseRetiredMenus();
    POINT pt;
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(hwnd);
    GetCursorPos(&pt);
    // The menu's loop takes this key first: the first entry is selected, so
    // the arrows and Enter work at once.
    if (selectFirst)
        PostMessageA(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    TrackPopupMenu(menu, TPM_CENTERALIGN, pt.x, pt.y, 0, hwnd, NULL);
    // Forces the task switch TrackPopupMenu's documentation asks for, so the
    // next tray menu does not vanish at once.
    PostMessageA(hwnd, WM_NULL, 0, 0);
}

// An empty menu would open as nothing at all: the balloon says how to fill it.
static void Main_OnLauncherClick(HWND hwnd, bool selectFirst = false)
{
    HMENU launcher = GetSubMenu(GetMenu(hwnd), BAR_LAUNCHER);
    if (GetMenuItemCount(launcher) > 0)
        TrackMenuAtCursor(hwnd, launcher, selectFirst);
    else
        ShowPassingBalloon(EmptyLauncherNotice(WhyMenuIsEmpty(&g_catalogue, g_catalogue.layout)));
}

static void Main_OnTray(HWND hwnd, LPARAM mouse)
{
    switch ((UINT)mouse) {
    case WM_LBUTTONUP: TrackMenuAtCursor(hwnd, GetSubMenu(GetMenu(hwnd), BAR_COMMANDS)); break;
    case WM_RBUTTONUP: Main_OnLauncherClick(hwnd); break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONUSERCLICK: NoteBalloonGone(); break;
    }
}

static void ToggleVisible(HWND hwnd)
{
    if (IsWindowVisible(hwnd)) {
        ShowWindow(hwnd, SW_HIDE);
    } else {
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
    }
}

// Registers one global key; held back from repeating where the system can.
static bool RegisterGlobalKey(HWND hwnd, int id, const HotKey &key)
{
    return RegisterHotKey(hwnd, id, key.modifiers | HOTKEY_NO_REPEAT, key.key) ||
           RegisterHotKey(hwnd, id, key.modifiers, key.key);
}

// Registers the keys the file names now; gives the notice for those that
// could not be (another program holds them, or the text names no key; empty
// when all could). Both go before either is taken again, so two keys that
// swapped places both work at once.
static std::string RegisterGlobalKeys(HWND hwnd)
{
    static const struct { int id; const char *name; const char *dflt; } keys[] = {
        {FIND_HOTKEY_ID, FIND_HOTKEY_KEY, DEFAULT_FIND_HOTKEY},
        {MENU_HOTKEY_ID, MENU_HOTKEY_KEY, NULL},
    };
    for (const auto &k : keys)
        UnregisterHotKey(hwnd, k.id);
    std::string unusable;
    for (const auto &k : keys) {
        HotKeySetting setting = ReadHotKeySetting(k.name, k.dflt, SETTINGS_FILE);
        if (setting.valid && (!setting.key.key || RegisterGlobalKey(hwnd, k.id, setting.key)))
            continue;
        unusable += (unusable.empty() ? "" : "、") + setting.text;
    }
    return unusable.empty() ? std::string() : UnusableKeysNotice(unusable.c_str());
}

static void Main_OnKeysSaved(HWND hwnd)
{
    std::string notice = RegisterGlobalKeys(hwnd);
    if (!notice.empty())
        ShowPassingBalloon(notice.c_str());
}

static void Main_OnHotKey(HWND hwnd, WPARAM id)
{
    if (id == FIND_HOTKEY_ID) {
        if (HWND open = OpenFindDialog())
            CloseFindDialog(open);
        else
            ShowFindDialog(&g_catalogue, hwnd, g_shellRun.startMenu);
    } else if (id == MENU_HOTKEY_ID && g_shellRun.menuDepth == 0) {
        Main_OnLauncherClick(hwnd, true);
    }
}

// Menus replaced while one was open go once none is: the one on screen may
// be among them.
static void Main_OnExitMenuLoop(HWND hwnd)
{
    if (g_shellRun.menuDepth > 0)
        g_shellRun.menuDepth--;
    if (g_shellRun.menuDepth == 0)
        PostMessageA(hwnd, WM_KIVO_RELEASE_MENUS, 0, 0);
}

// Anyone can post "TaskbarCreated", and each re-add is two calls into the
// shell's process: a burst of them is answered by one re-add, made after
// all of the burst that is already waiting.
static void Main_OnTaskbarCreated(HWND hwnd)
{
    if (g_shellRun.iconRestorePosted)
        return;
    g_shellRun.iconRestorePosted = PostMessageA(hwnd, WM_KIVO_RESTORE_ICON, 0, 0) != FALSE;
    if (!g_shellRun.iconRestorePosted)
        KeepTrayIcon(hwnd);
}

static void Main_OnRestoreIcon(HWND hwnd)
{
    g_shellRun.iconRestorePosted = false;
    // A new taskbar may come with another scale.
    Main_SetSystemIcons(hwnd);
    KeepTrayIcon(hwnd);
}

static void Main_OnReleaseMenus()
{
    if (g_shellRun.menuDepth == 0)
        ReleaseRetiredMenus();
}

// The find window offers the Start menu's shortcuts unless [Kivo]
// startmenu=0; they are read in the background and again when they change.
static void FollowStartMenu(HWND hwnd)
{
    bool wanted = GetPrivateProfileIntA(APP_SECTION, "startmenu", 1, SETTINGS_FILE) != 0;
    if (wanted && !WatchingStartMenu()) {
        WatchStartMenu(hwnd, WM_KIVO_START_MENU, StartMenuFolders());
    } else if (!wanted && WatchingStartMenu()) {
        StopWatchingStartMenu();
        g_shellRun.startMenu.reset();
        if (HWND open = OpenFindDialog())
            UpdateFindStartMenu(open, g_shellRun.startMenu);
    }
}

// A new reading replaces the last one whole, in the find window too.
static void Main_OnStartMenu(StartMenu *read)
{
    std::shared_ptr<const StartMenu> list(read);
    // One the thread posted before it was stopped finds no use.
    if (!WatchingStartMenu())
        return;
    g_shellRun.startMenu = list;
    if (HWND open = OpenFindDialog())
        UpdateFindStartMenu(open, g_shellRun.startMenu);
}

static void Main_OnLoad(HWND hwnd)
{
    // Passing, like the already-running notice: a re-added icon shows the
    // last launch failure only, never a file state that may be over by then.
    // One balloon for all a load has to tell: a second would replace the first.
    size_t leftOut = 0;
    std::string notice;
    if (!ReloadCatalogue(&g_catalogue, GetMenu(hwnd), SETTINGS_FILE, &leftOut))
        notice = UnreadableNotice(SETTINGS_FILE);
    else if (leftOut)
        notice = LeftOutNotice(SETTINGS_FILE, leftOut);
    DrawMenuBar(hwnd);
    FollowStartMenu(hwnd);
    std::string keys = RegisterGlobalKeys(hwnd);
    if (!keys.empty())
        notice += (notice.empty() ? "" : "\r\n") + keys;
    if (!notice.empty())
        ShowPassingBalloon(notice.c_str());
}

// A failed start is told in the balloon the icon keeps; one the user
// declined at the system's question has nothing to tell.
static void TellLaunchFailure(const LaunchOutcome &outcome)
{
    if (!outcome.started && !outcome.notice.empty())
        ShowTrayBalloon(outcome.notice.c_str());
}

static void Main_StartItem(HWND hwnd, Item *item, const LaunchChoice *choice, LaunchMode mode)
{
    TellLaunchFailure(StartItem(item, SETTINGS_FILE, (int)time(NULL), NULL, choice, mode));
    RefreshAfterLaunch(&g_catalogue, GetMenu(hwnd), item);
    // A hidden window's bar is drawn when it shows; under Wine redrawing the
    // frame costs milliseconds, which a launch need not spend.
    if (IsWindowVisible(hwnd))
        DrawMenuBar(hwnd);
    // A launch from the find window or another program's message comes while
    // no menu is open: nothing else would release the replaced menu.
    Main_OnReleaseMenus();
}

static void Main_OnLaunch(HWND hwnd, WPARAM command)
{
    if (Item *item = ItemToLaunch(&g_catalogue, command))
        Main_StartItem(hwnd, item, NULL, LAUNCH_NORMAL);
}

// What the find window chose: an item, counted with the text it was chosen
// for, or a Start menu shortcut, opened as the shell opens it.
static void Main_OnFindStart(HWND hwnd, const FindStart *start)
{
    if (start->shortcut) {
        TellLaunchFailure(StartShortcut(*start->shortcut, start->mode));
        return;
    }
    if (!InCatalogue(&g_catalogue, start->item))
        return;
    LaunchChoice choice = {start->query, &g_catalogue};
    Main_StartItem(hwnd, start->item, &choice, start->mode);
}

// A shown dialog of this thread other than the main window: an editor, or a
// picker one of them opened. An ended dialog is hidden until its modal loop
// returns.
static bool IsOtherOpenDialog(HWND wnd, HWND mainWindow)
{
    char cls[16] = "";
    GetClassNameA(wnd, cls, sizeof cls);
    return wnd != mainWindow && strcmp(cls, "#32770") == 0 && IsWindowVisible(wnd);
}

// How often a deferred Exit looks whether the editor it waits for is done.
enum { EXIT_WAIT_TIMER = 2, EXIT_WAIT_MS = 100 };

// Sends each what its close box sends: an editor ends as the user would end
// it (the custom order dialog saves), and is not closed twice. An editor in
// the middle of its close, and the box it asks in, finish by themselves.
static BOOL CALLBACK CloseOtherDialog(HWND wnd, LPARAM mainWindow)
{
    if (IsOtherOpenDialog(wnd, (HWND)mainWindow) && !IsEditorClosing(wnd) &&
        !IsEditorClosing(GetWindow(wnd, GW_OWNER)))
        SendMessageA(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

struct OpenDialogSearch {
    HWND mainWindow;
    bool found;
};

static BOOL CALLBACK FindOtherDialog(HWND wnd, LPARAM param)
{
    OpenDialogSearch *search = (OpenDialogSearch *)param;
    search->found = IsOtherOpenDialog(wnd, search->mainWindow);
    return !search->found;
}

static BOOL CALLBACK FindClosingEditor(HWND wnd, LPARAM found)
{
    if (!IsEditorClosing(wnd))
        return TRUE;
    *(HWND *)found = wnd;
    return FALSE;
}

static HWND ClosingEditor()
{
    HWND found = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindClosingEditor, (LPARAM)&found);
    return found;
}

// The editors run in modal loops below this call: each is ended before the
// main window they hold goes away. One whose close is running (a long save,
// or the question about a failed one) is waited for, so nothing is cut. One
// that stays open after its close (the user kept the custom order whose save
// failed, to try again) keeps Kivo running.
static void Main_OnExit(HWND hwnd)
{
    // Another editor's long save (a drop onto 管理) first: an editor closed
    // meanwhile could not save.
    HWND saving = LongSaveDialog();
    if (saving && !IsEditorClosing(saving)) {
        g_shellRun.exitWaitsFor = NULL;
        SetTimer(hwnd, EXIT_WAIT_TIMER, EXIT_WAIT_MS, NULL);
        return;
    }
    EnumThreadWindows(GetCurrentThreadId(), CloseOtherDialog, (LPARAM)hwnd);
    if (HWND closing = ClosingEditor()) {
        g_shellRun.exitWaitsFor = closing;
        SetTimer(hwnd, EXIT_WAIT_TIMER, EXIT_WAIT_MS, NULL);
        return;
    }
    OpenDialogSearch search = {hwnd, false};
    EnumThreadWindows(GetCurrentThreadId(), FindOtherDialog, (LPARAM)&search);
    if (!search.found)
        DestroyWindow(hwnd);
}

static void Main_OnExitWait(HWND hwnd)
{
    if (ClosingEditor() || LongSaveDialog())
        return;
    KillTimer(hwnd, EXIT_WAIT_TIMER);
    HWND editor = g_shellRun.exitWaitsFor;
    g_shellRun.exitWaitsFor = NULL;
    // Its close asked what Exit would ask; keeping it open answers Exit too.
    if (editor && IsWindowVisible(editor))
        return;
    Main_OnExit(hwnd);
}

// The commands that open an editor or load the file again: while a long
// save runs they wait for it (one writer at a time, and a load would meet
// records the save is about to change).
static bool OpensEditorOrLoads(UINT command)
{
    return command == IDM_ORDER || command == IDM_LAYOUT || command == IDM_MANAGE || command == IDM_HOTKEYS ||
           command == IDM_LOAD;
}

// The command menu shows them grayed while a long save runs.
static void Main_OnInitMenuPopup(HWND hwnd, HMENU popup)
{
    if (popup != GetSubMenu(GetMenu(hwnd), BAR_COMMANDS))
        return;
    UINT state = LongSaveDialog() ? MF_GRAYED : MF_ENABLED;
    for (UINT command : {IDM_ORDER, IDM_LAYOUT, IDM_MANAGE, IDM_HOTKEYS, IDM_LOAD})
        EnableMenuItem(popup, command, MF_BYCOMMAND | state);
}

static void Main_OnCommand(HWND hwnd, WPARAM wp)
{
    // Item commands are record addresses, always above the fixed commands.
    if (HIWORD(wp) != 0) {
        Main_OnLaunch(hwnd, wp);
        return;
    }
    // One chosen anyway (the About window's bar, a posted command) brings
    // the saving dialog forward instead.
    if (OpensEditorOrLoads(LOWORD(wp)) && BringLongSaveForward())
        return;
    switch (LOWORD(wp)) {
    case IDM_ORDER:  ShowOrderDialog(&g_catalogue); break;
    case IDM_LAYOUT: ShowLayoutDialog(&g_catalogue, hwnd); break;
    case IDM_MANAGE: ShowManageDialog(&g_catalogue, hwnd, ShowTrayBalloon); break;
    case IDM_HOTKEYS: ShowHotkeyDialog(hwnd); break;
    case IDM_LOAD:   Main_OnLoad(hwnd); break;
    case IDM_ABOUT:  ToggleVisible(hwnd); break;
    case IDM_EXIT:   Main_OnExit(hwnd); break;
    }
}

// A right click on a tag entry opens the tag's own popup beside it, while the
// menu it sits in stays open.
static void Main_OnMenuRButtonUp(HWND hwnd, UINT pos, HMENU menu)
{
    RECT entry;
    // NULL finds the popup's own window; the main window's coordinates would
    // put the rectangle wherever the hidden window lies. A menu bar has no
    // window of its own.
    if (!GetMenuItemRect(NULL, menu, pos, &entry) && !GetMenuItemRect(hwnd, menu, pos, &entry))
        return;
    InflateRect(&entry, -TAG_POPUP_INSET, -TAG_POPUP_INSET);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoA(menu, pos, TRUE, &info))
        return;
    // Only tag entries carry data; anything else is not ours to follow.
    if (!IsCatalogueTag(&g_catalogue, (const void *)info.dwItemData))
        return;
    const Tag *tag = (const Tag *)info.dwItemData;
    TPMPARAMS keepClear = {};
    keepClear.cbSize = sizeof keepClear;
    keepClear.rcExclude = entry;
    TrackPopupMenuEx(tag->menu, TPM_RECURSE, entry.left - TAG_POPUP_OFFSET,
                     entry.top - TAG_POPUP_OFFSET, hwnd, &keepClear);
}

// A menu loop begins: its menus are drawn at the scale of the monitor the
// popup opens on (at the pointer), the menu bar at the window's.
static void Main_OnEnterMenuLoop(HWND hwnd, BOOL popup)
{
    if (g_shellRun.menuDepth++ > 0)
        return;
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    g_shellRun.menuDpi = popup || !IsPerMonitorV2() ? MenuDpiAt(pt) : WindowDpi(hwnd);
}

// The icon an entry's bitmap slot shows, with a pixel of room around it.
static int MenuIconSize()
{
    return SmallIconSize(g_shellRun.menuDpi);
}

// The bitmap slot of an item entry is as big as its icon at the menu's
// scale, so the entry's row is tall enough for it.
static BOOL Main_OnMeasureItem(MEASUREITEMSTRUCT *measure)
{
    if (measure->CtlType != ODT_MENU || !ItemToDraw(&g_catalogue, measure->itemID))
        return FALSE;
    measure->itemWidth = MenuIconSize() + 2;
    measure->itemHeight = MenuIconSize() + 2;
    return TRUE;
}

static BOOL Main_OnDrawItem(const DRAWITEMSTRUCT *draw)
{
    if (draw->CtlType != ODT_MENU)
        return FALSE;
    const Item *item = ItemToDraw(&g_catalogue, draw->itemID);
    int size = MenuIconSize();
    HICON icon = item ? ItemIcon(item, size) : NULL;
    // The DC's origin is the entry's own corner.
    if (icon)
        DrawIconEx(draw->hDC, 1, 1, icon, size, size, 0, NULL, DI_NORMAL);
    return TRUE;
}

// A letter that no entry's "&" names selects the next entry it starts, in
// the launcher menu, the tag popups and the bar's menus alike.
static INT_PTR Main_OnMenuChar(HWND hwnd, WPARAM wp, HMENU menu)
{
    if (HIWORD(wp) & MF_SYSMENU)
        return FALSE;
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, AnswerMenuChar(menu, LOWORD(wp)));
    return TRUE;
}

bool IsMailLink(int index, const WCHAR *url)
{
    // Wine 8 numbers the links from 1 in its notifications; the address the
    // link carries says which one it is on either system.
    if (url && url[0])
        return wcsncmp(url, L"mailto:", 7) == 0;
    return index != 0;
}

static void Main_OnNotify(const NMHDR *header)
{
    if (header->idFrom != IDC_ABOUT_LINK || (header->code != NM_CLICK && header->code != NM_RETURN))
        return;
    const NMLINK *link = (const NMLINK *)header;
    const char *target = IsMailLink(link->item.iLink, link->item.szUrl) ? "mailto:" KIVO_MAIL : KIVO_HOMEPAGE;
    ShellExecuteA(NULL, NULL, target, NULL, NULL, SW_SHOW);
}

static void Main_OnTimer(HWND hwnd, WPARAM timer)
{
    if (timer == TRAY_RETRY_TIMER)
        KeepTrayIcon(hwnd);
    else if (timer == EXIT_WAIT_TIMER)
        Main_OnExitWait(hwnd);
}

// The session ends. What an editor must keep it kept when the system asked
// (自定义 saved its order, 管理 asked about its form), and a long save still
// running is finished first; then Kivo ends at once, leaving no copy beside
// Kivo.ini. The editors are ended before the main window they hold goes.
static BOOL CALLBACK EndForSessionEnd(HWND wnd, LPARAM mainWindow)
{
    if (!IsOtherOpenDialog(wnd, (HWND)mainWindow))
        return TRUE;
    // Told first, whichever window the system tells first.
    if (IsEditor(wnd))
        SendMessageA(wnd, WM_ENDSESSION, TRUE, 0);
    EndDialog(wnd, 0);
    return TRUE;
}

static void Main_OnEndSession(HWND hwnd, bool ending)
{
    if (!ending)
        return;
    FinishLongSaveNow();
    EnumThreadWindows(GetCurrentThreadId(), EndForSessionEnd, (LPARAM)hwnd);
    DestroyWindow(hwnd);
}

static void Main_OnDestroy(HWND hwnd)
{
    StopWatchingStartMenu();
    g_shellRun.startMenu.reset();
    UnregisterHotKey(hwnd, FIND_HOTKEY_ID);
    UnregisterHotKey(hwnd, MENU_HOTKEY_ID);
    RemoveTrayIcon();
    PostQuitMessage(0);
}

UINT TaskbarCreatedMessage()
{
    return RegisterWindowMessageA("TaskBarCreated");
}

static INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // A registered message is no constant, so it cannot be a case label.
    static const UINT taskbarCreated = TaskbarCreatedMessage();
    static const UINT alreadyRunning = AlreadyRunningMessage();
    if (taskbarCreated && msg == taskbarCreated) {
        Main_OnTaskbarCreated(hwnd);
        return TRUE;
    }
    if (alreadyRunning && msg == alreadyRunning) {
        // Never stored: a re-added icon shows the last launch failure only.
        // Repeats while it is up are dropped: anyone can post this message.
        ShowNoticeOnce(ALREADY_RUNNING_NOTICE);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:   Main_OnInit(hwnd, (InstanceGuard *)lp); return TRUE;
    case WM_TRAY_CALLBACK: Main_OnTray(hwnd, lp); return TRUE;
    case WM_COMMAND:      Main_OnCommand(hwnd, wp); return TRUE;
    case WM_MENURBUTTONUP: Main_OnMenuRButtonUp(hwnd, (UINT)wp, (HMENU)lp); return TRUE;
    case WM_MEASUREITEM:  return Main_OnMeasureItem((MEASUREITEMSTRUCT *)lp);
    case WM_DRAWITEM:     return Main_OnDrawItem((const DRAWITEMSTRUCT *)lp);
    case WM_NOTIFY:       Main_OnNotify((const NMHDR *)lp); return TRUE;
    case WM_TIMER:        Main_OnTimer(hwnd, wp); return TRUE;
    case WM_HOTKEY:       Main_OnHotKey(hwnd, wp); return TRUE;
    case WM_INITMENUPOPUP: Main_OnInitMenuPopup(hwnd, (HMENU)wp); return TRUE;
    case WM_ENDSESSION:   Main_OnEndSession(hwnd, wp != FALSE); return TRUE;
    case WM_ENTERMENULOOP: Main_OnEnterMenuLoop(hwnd, (BOOL)wp); return TRUE;
    case WM_EXITMENULOOP: Main_OnExitMenuLoop(hwnd); return TRUE;
    case WM_KIVO_RELEASE_MENUS: Main_OnReleaseMenus(); return TRUE;
    case WM_KIVO_RESTORE_ICON: Main_OnRestoreIcon(hwnd); return TRUE;
    case WM_KIVO_KEYS_SAVED: Main_OnKeysSaved(hwnd); return TRUE;
    case WM_KIVO_SCALED:  Main_SetAboutIcon(hwnd); return TRUE;
    case WM_KIVO_FIND_START: Main_OnFindStart(hwnd, (const FindStart *)lp); return TRUE;
    case WM_KIVO_START_MENU: Main_OnStartMenu((StartMenu *)lp); return TRUE;
    case WM_MENUCHAR:     return Main_OnMenuChar(hwnd, wp, (HMENU)lp);
    case WM_CLOSE:        ShowWindow(hwnd, SW_HIDE); return TRUE;
    case WM_DESTROY:      Main_OnDestroy(hwnd); return TRUE;
    }
    return FALSE;
}

void InitControlClasses()
{
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LINK_CLASS | ICC_LISTVIEW_CLASSES | ICC_HOTKEY_CLASS;
    InitCommonControlsEx(&classes);
}

HWND CreateMainWindow(HINSTANCE instance, InstanceGuard *guard)
{
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDialogProc, (LPARAM)guard);
}

int RunMainWindow(HINSTANCE instance, InstanceGuard *guard)
{
    // Without its window (a missing template or control class) Kivo has no
    // tray icon and could never be ended: end at once.
    HWND window = CreateMainWindow(instance, guard);
    if (!window)
        return 1;
    MSG msg;
    int got;
    // No dialog keyboard handling: the window is hidden and its menus are popups.
    while ((got = GetMessageA(&msg, NULL, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return got < 0 ? 1 : (int)msg.wParam;
}
