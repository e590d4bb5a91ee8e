// The launcher menu built from a layout string.
#ifndef KIVO_LAYOUT_MENU_H
#define KIVO_LAYOUT_MENU_H

#include "catalogue/catalogue.h"

// New popup from a layout string; the slots must be sorted. "4" entries open
// tagMenu. NULL when no menu handle is left.
HMENU BuildLayoutMenu(Catalogue *cat, const char *layout, HMENU tagMenu);

// The one record every "4" entry's command designates: no name, the app icon.
// It only gives those entries their icon and is never launched.
const Item *AllTagsRecord();

#endif
