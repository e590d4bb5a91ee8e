// The launcher menu built from a layout string.
#ifndef KIVO_LAYOUT_MENU_H
#define KIVO_LAYOUT_MENU_H

#include "catalogue/catalogue.h"

// New popup from a layout string; the slots must be sorted. "4" entries open
// tagMenu. NULL when no menu handle is left.
HMENU BuildLayoutMenu(Catalogue *cat, const char *layout, HMENU tagMenu);

// What is missing when a layout gives an empty launcher menu: any item at
// all, a layout at all, or rows that show one of the items there are.
enum EmptyMenuCause { EMPTY_NO_ITEMS, EMPTY_NO_LAYOUT, EMPTY_SHOWS_NO_ITEM };

// Why the menu layout gives on cat is empty; ask only of an empty one.
EmptyMenuCause WhyMenuIsEmpty(const Catalogue *cat, const char *layout);

// How many more "0" codes layout needs for every plain item of cat to have an
// entry: each "0" takes the next plain item, and custom items are left to
// the "1" codes.
int MissingItemRows(const Catalogue *cat, const char *layout);

// The one record every "4" entry's command designates: no name, the app icon.
// It only gives those entries their icon and is never launched.
const Item *AllTagsRecord();

#endif
