// The launcher menu built from a layout string, reload and the menu bar.
#ifndef KIVO_LAYOUT_MENU_H
#define KIVO_LAYOUT_MENU_H

#include "catalogue/catalogue.h"

// New popup from a layout string; the slots must be sorted. "4" entries open tagMenu.
HMENU BuildLayoutMenu(Catalogue *cat, const char *layout, HMENU tagMenu);

// Rereads file and rebuilds the launcher menu (bar position 1) and tag menu (position 2).
void ReloadCatalogue(Catalogue *cat, HMENU bar, const char *file);

// Rebuilds the launcher menu at bar position 1 from cat->layout.
void ReplaceLauncherMenu(Catalogue *cat, HMENU bar);

// Destroys the launcher menus replaced since the last call, sparing their
// submenus. Call only while no menu is open (before tracking a tray menu).
void ReleaseRetiredLaunchers();

// After a launch: sort the items again and replace the launcher menu.
void RefreshAfterLaunch(Catalogue *cat, HMENU bar);

// The tag menu the last reload built (menu bar position 2).
HMENU CurrentTagMenu(HMENU bar);

#endif
