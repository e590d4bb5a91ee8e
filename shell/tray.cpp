// The tray icon: one record for the whole run, re-added when the taskbar restarts.
#include "shell/tray.h"
#include "catalogue/joined.h"
#include "launcher/launch.h"

#include <string.h>

NOTIFYICONDATAA g_tray;

// A launch failure notice always fits the balloon whole.
static_assert(sizeof g_tray.szInfo == NOTICE_SIZE, "notice size is the balloon text field");

void InitTrayRecord(HWND window, HICON icon)
{
    memset(&g_tray, 0, sizeof g_tray);
    g_tray.cbSize = NOTIFYICONDATAA_V3_SIZE;     // 504 bytes
    g_tray.hWnd = window;
    g_tray.uID = 0;
    g_tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    g_tray.uCallbackMessage = WM_USER;
    g_tray.hIcon = icon;
    lstrcpyA(g_tray.szTip, "Kivo");
}

void AddTrayIcon()
{
    Shell_NotifyIconA(NIM_ADD, &g_tray);
}

void RemoveTrayIcon()
{
    Shell_NotifyIconA(NIM_DELETE, &g_tray);
}

void ShowTrayBalloon(const char *text)
{
    // The field holds 256 bytes: cut at a character boundary, never inside a
    // double-byte character.
    size_t n = FitCharacters(text, sizeof g_tray.szInfo - 1);
    memcpy(g_tray.szInfo, text, n);
    g_tray.szInfo[n] = '\0';
    Shell_NotifyIconA(NIM_MODIFY, &g_tray);
}
