// What the shell layer remembers while Kivo runs, in one record.
#ifndef KIVO_SHELL_STATE_H
#define KIVO_SHELL_STATE_H

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "catalogue/dpi.h"
#include "finding/find.h"

struct ShellRun {
    // The tray icon: one record for the whole run, added again with it when
    // the taskbar restarts (its balloon text is the last launch failure).
    NOTIFYICONDATAA tray;
    // The already-running notice may still be up (shown at noticeShownAt).
    bool noticeShown = false;
    DWORD noticeShownAt = 0;
    // How many menus of Kivo are open now (menu loops nest for the tag
    // popups), and the DPI the open ones are drawn at (their icons' size).
    int menuDepth = 0;
    int menuDpi = BASE_DPI;
    // A WM_KIVO_RESTORE_ICON is on its way: later announcements need no other.
    bool iconRestorePosted = false;
    // The Start menu's shortcuts as last read, for the find window.
    std::shared_ptr<const StartMenu> startMenu;
    // The editor in the middle of its close that Exit waits for.
    HWND exitWaitsFor = NULL;
};

extern ShellRun g_shellRun;

#endif
