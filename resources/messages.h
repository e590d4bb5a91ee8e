// The program's own window messages, in one list so that no two of them
// share a number: each names the window that takes it and what it carries.
#ifndef KIVO_MESSAGES_H
#define KIVO_MESSAGES_H

#include <windows.h>

enum KivoMessage {
    // The tray icon to the main window, the mouse message in lParam. Dialog
    // messages share its number (DM_GETDEFID is WM_USER, then DM_SETDEFID and
    // DM_REPOSITION), and the main window is a dialog: a DM_GETDEFID sent to
    // it carries lParam 0, which is no mouse message and opens nothing, and
    // the answer 0 ("no default button") is true of a window without buttons;
    // DM_SETDEFID and DM_REPOSITION go on to the dialog manager. The editors
    // are other windows: the icon never sends them this.
    WM_TRAY_CALLBACK = WM_USER,

    // To the main window.
    WM_KIVO_KEYS_SAVED = WM_APP + 1,    // 设置 saved the keys: they are registered again
    WM_KIVO_RELEASE_MENUS,              // its last menu has closed: the menus replaced meanwhile can go
    WM_KIVO_RESTORE_ICON,               // the first "TaskbarCreated" of a burst: the icon goes back once
    WM_KIVO_START_MENU,                 // the Start menu's reading thread: a StartMenu in lParam
    WM_KIVO_FIND_START,                 // the find window: what to start, a FindStart in lParam

    // To an editor.
    WM_KIVO_LONG_SAVE_DONE,             // the saving dialog: its writes have ended
    WM_KIVO_SCALED,                     // a dialog laid out again at another scale: wParam the DPI now, lParam the one before
    WM_ORDER_ASK_DROP,                  // 自定义: ask about its failed save (wParam the error) once the system has its answer
    WM_MANAGE_ASK_SWITCH,               // 管理: ask about the form's changes once the list has finished its click
    WM_MANAGE_SETTLE_FOR_END,           // 管理: ask about the form's changes, the session's end held meanwhile
    WM_MANAGE_TELL_DROP_FAILURE,        // 管理: tell what a drop's save could not do (wParam the error)
};

#endif
