// The tray icon: one record for the whole run, re-added when the taskbar restarts.
#include "shell/tray.h"
#include "catalogue/joined.h"
#include "settings/notices.h"

#include <string.h>

NOTIFYICONDATAA g_tray;

// The longest a balloon stays on screen: the shell keeps one up to 30 s.
enum { BALLOON_SCREEN_MS = 30000 };
static bool s_noticeShown;          // the notice of ShowNoticeOnce may still be up
static DWORD s_noticeShownAt;

// A launch failure notice always fits the balloon whole.
static_assert(sizeof g_tray.szInfo == NOTICE_SIZE, "notice size is the balloon text field");
BOOL (WINAPI *g_notifyIcon)(DWORD message, PNOTIFYICONDATAA data) = Shell_NotifyIconA;

void InitTrayRecord(HWND window, HICON icon)
{
    memset(&g_tray, 0, sizeof g_tray);
    s_noticeShown = false;
    g_tray.cbSize = NOTIFYICONDATAA_V3_SIZE;     // 504 bytes
    g_tray.hWnd = window;
    g_tray.uID = 0;
    g_tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    g_tray.uCallbackMessage = WM_TRAY_CALLBACK;
    g_tray.hIcon = icon;
    lstrcpyA(g_tray.szTip, "Kivo");
}

// True when the icon was added.
static bool AddTrayIcon()
{
    return g_notifyIcon(NIM_ADD, &g_tray) != FALSE;
}

// Puts the icon in the tray once: adds it, or brings the one there up to date.
// True when the icon is there.
static bool RestoreTrayIcon()
{
    // Adding fails while the icon is still there (the taskbar announced itself
    // again without losing it, or an add that timed out went through): then
    // the icon is updated, never doubled.
    return AddTrayIcon() || g_notifyIcon(NIM_MODIFY, &g_tray) != FALSE;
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
    g_notifyIcon(NIM_DELETE, &g_tray);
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
    s_noticeShown = false;
    PutBalloonText(&g_tray, text);
    g_notifyIcon(NIM_MODIFY, &g_tray);
}

void ShowPassingBalloon(const char *text)
{
    s_noticeShown = false;
    NOTIFYICONDATAA once = g_tray;
    PutBalloonText(&once, text);
    g_notifyIcon(NIM_MODIFY, &once);
}

bool ShowNoticeOnce(const char *text)
{
    // Each balloon is a call into the shell's process: thousands of them in a
    // row would keep the tray menus from answering for minutes.
    DWORD now = GetTickCount();
    if (s_noticeShown && now - s_noticeShownAt < BALLOON_SCREEN_MS)
        return false;
    ShowPassingBalloon(text);
    s_noticeShown = true;
    s_noticeShownAt = now;
    return true;
}

void NoteBalloonGone()
{
    s_noticeShown = false;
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
