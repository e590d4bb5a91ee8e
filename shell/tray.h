// The tray icon and its record.
#ifndef KIVO_TRAY_H
#define KIVO_TRAY_H

#include <windows.h>
#include <shellapi.h>
#include "resources/messages.h"
#include "shell/state.h"

// The shell's notify-icon call; tests put one of their own in its place.
extern BOOL (WINAPI *g_notifyIcon)(DWORD message, PNOTIFYICONDATAA data);

// While the icon cannot be put in the tray, the main window tries again on this timer.
enum { TRAY_RETRY_TIMER = 1, TRAY_RETRY_MS = 3000 };

void InitTrayRecord(HWND window, HICON icon);
// RestoreTrayIcon, with the main window's retry timer running exactly while
// the icon is not there.
void KeepTrayIcon(HWND window);
void RemoveTrayIcon();
// Puts text into the balloon of the record (cut at a character boundary) and shows it.
void ShowTrayBalloon(const char *text);
// Shows text in the balloon once; the record keeps the notice it holds, which
// is what a re-added icon shows again.
void ShowPassingBalloon(const char *text);
// ShowPassingBalloon for a notice that others may ask for many times over
// (another program can post its request in a storm): shown again only once
// the balloon has gone (NoteBalloonGone, another balloon shown since) or the
// longest time a balloon stays on screen has passed. True when it was shown.
bool ShowNoticeOnce(const char *text);
// The shell says the balloon is off the screen.
void NoteBalloonGone();

// Lets a message from less privileged processes (the taskbar's broadcast)
// reach window; false where the platform has no such filter or refuses.
bool AllowMessageThroughFilter(HWND window, UINT msg);

#endif
