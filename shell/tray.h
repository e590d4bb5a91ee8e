// The tray icon and its record.
#ifndef KIVO_TRAY_H
#define KIVO_TRAY_H

#include <windows.h>
#include <shellapi.h>

extern NOTIFYICONDATAA g_tray;

void InitTrayRecord(HWND window, HICON icon);
void AddTrayIcon();
void RemoveTrayIcon();
// Puts text into the balloon of the record (cut at a character boundary) and shows it.
void ShowTrayBalloon(const char *text);

#endif
