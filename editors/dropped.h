// Items made from files, folders and shortcuts dropped on the item manager's list.
#ifndef KIVO_DROPPED_H
#define KIVO_DROPPED_H

#include <string>
#include <vector>
#include "catalogue/catalogue.h"

// The name a dropped path gives its item: the file name without its extension,
// a folder's whole name; "新项目" when that is no usable item name.
std::string DroppedItemName(const char *path);

// base when taken does not hold it, else the first of base " (2)", " (3)"...
// that it does not hold; names are compared without regard to case, as
// section names are.
std::string UniqueItemName(const std::string &base, const std::vector<std::string> &taken);

// Reads the shortcut lnk through the shell's link interface into item: cmd its
// target (quoted when it holds a blank; the shortcut itself when it names no
// file), line its arguments, path its working folder, show its show command,
// icon its icon location when it has one. False when it cannot be read.
bool ReadShortcut(const char *lnk, Item *item);

// A new record without name for a dropped path: a shortcut as ReadShortcut
// reads it, anything else (an Internet shortcut, a file, a folder) with the
// path as its cmd; its icon resolved as a load resolves it.
Item *ItemFromDroppedPath(const char *path);

// Makes path an item as a drop on the item manager's list does: named by
// DroppedItemName made unique against cat's items and file's sections, saved
// into file in one change, then added to cat (and the items sorted again;
// ask CatalogueHasRoom first). NULL when nothing was saved: error then says why.
Item *SaveDroppedItem(Catalogue *cat, const char *path, const char *file, DWORD *error);

#endif
