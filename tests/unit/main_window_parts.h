// The parts of Kivo's main window that tests and benchmarks stand up without
// it: the app icon items fall back on, the menu bar from its resource, and a
// hidden window carrying that bar. No GoogleTest here, so the benchmarks
// include it too.
#ifndef KIVO_MAIN_WINDOW_PARTS_H
#define KIVO_MAIN_WINDOW_PARTS_H

#include <windows.h>

#include "catalogue/icons.h"
#include "resources/ids.h"

// The app icon as the main window loads it, so items can fall back on it.
inline void LoadAppIcon()
{
    if (!AppIcon())
        SetAppIcon((HICON)LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0));
}

// The main window's menu bar, loaded from its resource.
inline HMENU LoadMenuBar()
{
    return LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDM_MAIN));
}

// A hidden window holding a freshly loaded menu bar, standing in for the main
// window where the menus and editors need one; destroying it frees the bar.
inline HWND CreateHiddenMainWindow()
{
    return CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, NULL, LoadMenuBar(), NULL, NULL);
}

#endif
