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
#include "catalogue/hotkeys.h"
#include "catalogue/icons.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
#include "editors/layout_dialog.h"
#include "editors/manage_dialog.h"
#include "editors/order_dialog.h"
#include "resources/ids.h"
#include "about.h"

#include <commctrl.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

// Not in the headers of older systems; Windows 7 and later know it.
enum { HOTKEY_NO_REPEAT = 0x4000 };

// How many menus of Kivo are open now (menu loops nest for the tag popups).
static int s_menuDepth;

const char EMPTY_LAUNCHER_NOTICE[] = "启动菜单还是空的：左键单击图标，在“管理”中添加项目，再在“菜单”中排列它们。";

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

// An empty or badly shrunk Kivo.ini (a damaged disk, a sync gone wrong)
// while a backup holds items: the user is asked, once, before the first load.
static void OfferRestoreAtStart()
{
    if (OfferRestore(SETTINGS_FILE, AskWhichBackup) == RESTORE_FAILED)
        ShowPassingBalloon(SettingsNotice("无法恢复备份到 %s：", SETTINGS_FILE, GetLastError()).c_str());
}

static void Main_OnInit(HWND hwnd)
{
    HINSTANCE instance = WindowInstance(hwnd);
    // Later starts tell only a window that carries this mark.
    MarkKivoMainWindow(hwnd);
    HICON appIcon = LoadAppIcon(instance, 16);
    SetAppIcon(appIcon);
    InitTrayRecord(hwnd, appIcon);
    // An elevated Kivo still hears the taskbar and later starts of itself.
    AllowMessageThroughFilter(hwnd, TaskbarCreatedMessage());
    AllowMessageThroughFilter(hwnd, AlreadyRunningMessage());
    // With no taskbar yet this fails; a timer and TaskBarCreated try again.
    KeepTrayIcon(hwnd);
    // The class is shared by every dialog of the program, so the editors show these too.
    SetClassLongA(hwnd, GCL_HICONSM, (LONG)(LONG_PTR)appIcon);
    SetClassLongA(hwnd, GCL_HICON, (LONG)(LONG_PTR)LoadAppIcon(instance, 32));
    SetSettingsNoticeSink(ShowPassingBalloon);
    // A copy left by a run ended during a change never becomes the file.
    RemoveLeftoverCopies(SETTINGS_FILE);
    OfferRestoreAtStart();
    SendMessageA(hwnd, WM_COMMAND, IDM_LOAD, 0);
}

static void TrackMenuAtCursor(HWND hwnd, HMENU menu, bool selectFirst = false)
{
    // No menu of ours is open now, so the launcher menus replaced by launches
    // since the last click can go.
    ReleaseRetiredLaunchers();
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
        ShowPassingBalloon(EMPTY_LAUNCHER_NOTICE);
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

// Takes the keys the file has now. Keys that cannot be used (another program
// holds them, or the text names no key) are told in one passing balloon.
// Registers the keys the file names now; gives the notice for those that
// could not be (empty when all could).
static std::string RegisterGlobalKeys(HWND hwnd)
{
    static const struct { int id; const char *name; const char *dflt; } keys[] = {
        {FIND_HOTKEY_ID, FIND_HOTKEY_KEY, DEFAULT_FIND_HOTKEY},
        {MENU_HOTKEY_ID, MENU_HOTKEY_KEY, NULL},
    };
    std::string unusable;
    for (const auto &k : keys) {
        UnregisterHotKey(hwnd, k.id);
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
            ShowFindDialog(&g_catalogue, hwnd);
    } else if (id == MENU_HOTKEY_ID && s_menuDepth == 0) {
        Main_OnLauncherClick(hwnd, true);
    }
}

// Menus replaced while one was open go once none is: the one on screen may
// be among them.
static void Main_OnExitMenuLoop(HWND hwnd)
{
    if (s_menuDepth > 0)
        s_menuDepth--;
    if (s_menuDepth == 0)
        PostMessageA(hwnd, WM_KIVO_RELEASE_MENUS, 0, 0);
}

static void Main_OnReleaseMenus()
{
    if (s_menuDepth == 0)
        ReleaseRetiredLaunchers();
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
    std::string keys = RegisterGlobalKeys(hwnd);
    if (!keys.empty())
        notice += (notice.empty() ? "" : "\r\n") + keys;
    if (!notice.empty())
        ShowPassingBalloon(notice.c_str());
}

static void Main_OnLaunch(HWND hwnd, WPARAM command)
{
    Item *item = ItemToLaunch(&g_catalogue, command);
    if (!item)
        return;
    LaunchOutcome outcome = StartItem(item, NULL);
    if (!outcome.started)
        ShowTrayBalloon(outcome.notice.c_str());
    RefreshAfterLaunch(&g_catalogue, GetMenu(hwnd), item);
    // A hidden window's bar is drawn when it shows; under Wine redrawing the
    // frame costs milliseconds, which a launch need not spend.
    if (IsWindowVisible(hwnd))
        DrawMenuBar(hwnd);
    // A launch from the find window or another program's message comes while
    // no menu is open: nothing else would release the replaced menu.
    Main_OnReleaseMenus();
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

// The editor in the middle of its close that Exit waits for.
static HWND s_exitWaitsFor;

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
    EnumThreadWindows(GetCurrentThreadId(), CloseOtherDialog, (LPARAM)hwnd);
    if (HWND closing = ClosingEditor()) {
        s_exitWaitsFor = closing;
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
    if (ClosingEditor())
        return;
    KillTimer(hwnd, EXIT_WAIT_TIMER);
    HWND editor = s_exitWaitsFor;
    s_exitWaitsFor = NULL;
    // Its close asked what Exit would ask; keeping it open answers Exit too.
    if (editor && IsWindowVisible(editor))
        return;
    Main_OnExit(hwnd);
}

static void Main_OnCommand(HWND hwnd, WPARAM wp)
{
    // Item commands are record addresses, always above the fixed commands.
    if (HIWORD(wp) != 0) {
        Main_OnLaunch(hwnd, wp);
        return;
    }
    switch (LOWORD(wp)) {
    case IDM_ORDER:  ShowOrderDialog(&g_catalogue); break;
    case IDM_LAYOUT: ShowLayoutDialog(&g_catalogue, hwnd); break;
    case IDM_MANAGE: ShowManageDialog(&g_catalogue, ShowTrayBalloon); break;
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

static BOOL Main_OnDrawItem(const DRAWITEMSTRUCT *draw)
{
    if (draw->CtlType != ODT_MENU)
        return FALSE;
    const Item *item = ItemToDraw(&g_catalogue, draw->itemID);
    // The DC's origin is the entry's own corner.
    if (item && item->hicon)
        DrawIconEx(draw->hDC, 1, 1, item->hicon, 16, 16, 0, NULL, DI_NORMAL);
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

static void Main_OnDestroy(HWND hwnd)
{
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
        KeepTrayIcon(hwnd);
        return TRUE;
    }
    if (alreadyRunning && msg == alreadyRunning) {
        // Never stored: a re-added icon shows the last launch failure only.
        // Repeats while it is up are dropped: anyone can post this message.
        ShowNoticeOnce(ALREADY_RUNNING_NOTICE);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:   Main_OnInit(hwnd); return TRUE;
    case WM_TRAY_CALLBACK: Main_OnTray(hwnd, lp); return TRUE;
    case WM_COMMAND:      Main_OnCommand(hwnd, wp); return TRUE;
    case WM_MENURBUTTONUP: Main_OnMenuRButtonUp(hwnd, (UINT)wp, (HMENU)lp); return TRUE;
    case WM_DRAWITEM:     return Main_OnDrawItem((const DRAWITEMSTRUCT *)lp);
    case WM_NOTIFY:       Main_OnNotify((const NMHDR *)lp); return TRUE;
    case WM_TIMER:        Main_OnTimer(hwnd, wp); return TRUE;
    case WM_HOTKEY:       Main_OnHotKey(hwnd, wp); return TRUE;
    case WM_ENTERMENULOOP: s_menuDepth++; return TRUE;
    case WM_EXITMENULOOP: Main_OnExitMenuLoop(hwnd); return TRUE;
    case WM_KIVO_RELEASE_MENUS: Main_OnReleaseMenus(); return TRUE;
    case WM_KIVO_KEYS_SAVED: Main_OnKeysSaved(hwnd); return TRUE;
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

HWND CreateMainWindow(HINSTANCE instance)
{
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDialogProc, 0);
}

int RunMainWindow(HINSTANCE instance, InstanceGuard *guard)
{
    // Without its window (a missing template or control class) Kivo has no
    // tray icon and could never be ended: end at once.
    HWND window = CreateMainWindow(instance);
    if (!window)
        return 1;
    // Later starts on the same settings file find this window to tell it.
    if (guard)
        PublishMainWindow(guard, window);
    MSG msg;
    int got;
    // No dialog keyboard handling: the window is hidden and its menus are popups.
    while ((got = GetMessageA(&msg, NULL, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return got < 0 ? 1 : (int)msg.wParam;
}
