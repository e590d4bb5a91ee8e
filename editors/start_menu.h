// The shortcuts of the Start menu's Programs folders, read on a thread of
// their own at start and again whenever the folders change, so no keystroke
// in the find window ever waits for them.
#ifndef KIVO_START_MENU_H
#define KIVO_START_MENU_H

#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "finding/find.h"

// The user's and the common Programs folders of the Start menu that exist.
std::vector<std::string> StartMenuFolders();

// Every shortcut (.lnk) in folders and the folders below them, read through
// the shell's link interface and made ready for matching, folder by folder
// in name order. NULL when stop (may be NULL) was set before the end.
std::unique_ptr<StartMenu> ReadStartMenu(const std::vector<std::string> &folders, HANDLE stop);

// Reads folders on a thread of its own now and again after every change in
// them, posting each reading to window as message with its StartMenu in
// lParam (the window takes it over and deletes it). False when the thread
// cannot start; one watch runs at a time, a second call replaces the first.
bool WatchStartMenu(HWND window, UINT message, const std::vector<std::string> &folders);

// Ends the watch and waits for its thread; readings it posted before may
// still arrive.
void StopWatchingStartMenu();

bool WatchingStartMenu();

#endif
