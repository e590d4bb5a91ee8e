// The tray icon: one record for the whole run, re-added when the taskbar restarts.
#include "shell/tray.h"
#include "catalogue/joined.h"
#include "settings/notices.h"

#include <string.h>

ShellRun g_shellRun;

// The longest a balloon stays on screen: the shell keeps one up to 30 s.
enum { BALLOON_SCREEN_MS = 30000 };

// A launch failure notice always fits the balloon whole.
static_assert(sizeof g_shellRun.tray.szInfo == NOTICE_SIZE, "notice size is the balloon text field");
BOOL (WINAPI *g_notifyIcon)(DWORD message, PNOTIFYICONDATAA data) = Shell_NotifyIconA;

void InitTrayRecord(HWND window, HICON icon)
{
    memset(&g_shellRun.tray, 0, sizeof g_shellRun.tray);
    g_shellRun.noticeShown = false;
    g_shellRun.tray.cbSize = NOTIFYICONDATAA_V3_SIZE;     // 504 bytes
    g_shellRun.tray.hWnd = window;
    g_shellRun.tray.uID = 0;
    g_shellRun.tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    g_shellRun.tray.uCallbackMessage = WM_TRAY_CALLBACK;
    g_shellRun.tray.hIcon = icon;
    lstrcpyA(g_shellRun.tray.szTip, "Kivo");
}

// True when the icon was added.
static bool AddTrayIcon()
{
    return g_notifyIcon(NIM_ADD, &g_shellRun.tray) != FALSE;
}

// Puts the icon in the tray once: adds it, or brings the one there up to date.
// True when the icon is there.
static bool RestoreTrayIcon()
{
    // Adding fails while the icon is still there (the taskbar announced itself
    // again without losing it, or an add that timed out went through): then
    // the icon is updated, never doubled.
    return AddTrayIcon() || g_notifyIcon(NIM_MODIFY, &g_shellRun.tray) != FALSE;
}

void KeepTrayIcon(HWND window)
{
    // At login the taskbar may not be ready, and its announcement may never come.
    if (RestoreTrayIcon())
        KillTimer(window, TRAY_RETRY_TIMER);
    else
        SetTimer(window, TRAY_RETRY_TIMER, TRAY_RETRY_MS, NULL);
}

void RemoveTrayIcon()
{
    g_notifyIcon(NIM_DELETE, &g_shellRun.tray);
}

// The field holds 256 bytes: cut at a character boundary, never inside a
// double-byte character.
static void PutBalloonText(NOTIFYICONDATAA *record, const char *text)
{
    size_t n = FitCharacters(text, sizeof record->szInfo - 1);
    memcpy(record->szInfo, text, n);
    record->szInfo[n] = '\0';
}

void ShowTrayBalloon(const char *text)
{
    g_shellRun.noticeShown = false;
    PutBalloonText(&g_shellRun.tray, text);
    g_notifyIcon(NIM_MODIFY, &g_shellRun.tray);
}

void ShowPassingBalloon(const char *text)
{
    g_shellRun.noticeShown = false;
    NOTIFYICONDATAA once = g_shellRun.tray;
    PutBalloonText(&once, text);
    g_notifyIcon(NIM_MODIFY, &once);
}

bool ShowNoticeOnce(const char *text)
{
    // Each balloon is a call into the shell's process: thousands of them in a
    // row would keep the tray menus from answering for minutes.
    DWORD now = GetTickCount();
    if (g_shellRun.noticeShown && now - g_shellRun.noticeShownAt < BALLOON_SCREEN_MS)
        return false;
    ShowPassingBalloon(text);
    g_shellRun.noticeShown = true;
    g_shellRun.noticeShownAt = now;
    return true;
}

void NoteBalloonGone()
{
    g_shellRun.noticeShown = false;
}

bool AllowMessageThroughFilter(HWND window, UINT msg)
{
    // Looked up at run time: older systems have neither function.
    typedef BOOL (WINAPI *FilterEx)(HWND, UINT, DWORD, void *);
    typedef BOOL (WINAPI *Filter)(UINT, DWORD);
    HMODULE user = GetModuleHandleA("user32.dll");
    if (!user)
        return false;
    FilterEx perWindow = (FilterEx)(void (*)())GetProcAddress(user, "ChangeWindowMessageFilterEx");
    if (perWindow)
        return perWindow(window, msg, 1 /* MSGFLT_ALLOW */, NULL) != FALSE;
    Filter perProcess = (Filter)(void (*)())GetProcAddress(user, "ChangeWindowMessageFilter");
    return perProcess && perProcess(msg, 1 /* MSGFLT_ADD */) != FALSE;
}
