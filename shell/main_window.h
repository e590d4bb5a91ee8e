// The hidden main window: tray callback, command dispatch, menu icons, About.
#ifndef KIVO_MAIN_WINDOW_H
#define KIVO_MAIN_WINDOW_H

#include <windows.h>
#include "catalogue/catalogue.h"
#include "menus/layout_menu.h"
#include "finding/find.h"

#include <memory>
#include "resources/messages.h"

// The identifiers the main window registers its global keys under.
enum { FIND_HOTKEY_ID = 1, MENU_HOTKEY_ID = 2 };

struct InstanceGuard;

// Creates the hidden main window from its template; when given a guard, the
// window is handed to the guard's later starts before anything else runs.
HWND CreateMainWindow(HINSTANCE instance, InstanceGuard *guard = NULL);

// Creates the main window, hands it to the guard's later starts (when given)
// and runs the message loop until it is destroyed. Gives the quit code, or 1
// at once when the window could not be created.
int RunMainWindow(HINSTANCE instance, InstanceGuard *guard = NULL);

// The common controls the program's windows use (the About link, the editors' lists).
void InitControlClasses();

// The balloon a right click shows while the launcher menu has no entries:
// it names the step that is missing.
const char *EmptyLauncherNotice(EmptyMenuCause cause);

// The message the taskbar broadcasts when it is (re)created.
UINT TaskbarCreatedMessage();

// The last reading of the Start menu's shortcuts the find window finds in;
// NULL before the first, and while [Kivo] startmenu=0 turns them off.
std::shared_ptr<const StartMenu> CurrentStartMenu();

// Which About link a click or Return chose: the mail link, or else the home page.
bool IsMailLink(int index, const WCHAR *url);

#endif
