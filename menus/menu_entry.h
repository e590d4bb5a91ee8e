// One entry appended at the end of a popup menu.
#ifndef KIVO_MENU_ENTRY_H
#define KIVO_MENU_ENTRY_H

#include <windows.h>
#include "catalogue/catalogue.h"

struct MenuEntry {
    const char *text;     // NULL for separators
    Item *item;           // item command, NULL for none
    HMENU submenu;        // NULL unless the entry opens one
    Tag *data;            // NULL unless the entry stands for a tag
    UINT type;            // MFT_STRING or MFT_SEPARATOR, plus column flags
};

// The fields every entry sets, so none is left from what the menu held before.
enum : UINT {
    MENU_MASK_PLAIN = MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING | MIIM_DATA | MIIM_ID,
    MENU_MASK_SUBMENU = MENU_MASK_PLAIN | MIIM_SUBMENU,
};
static_assert(MENU_MASK_PLAIN == 0x1E2 && MENU_MASK_SUBMENU == 0x1E6, "the masks entries are written with");

// Item command for an item: the record's address, always above 0xFFFF.
UINT ItemCommand(const Item *item);
Item *ItemFromCommand(UINT_PTR id);

void AppendMenuEntry(HMENU menu, const MenuEntry &entry);

// A new popup menu, or NULL when the system has no menu handle left (a
// process has about 10,000): every caller leaves out what it would hold.
HMENU NewPopupMenu();

// The entry that shows item by its name and launches it.
MenuEntry ItemEntry(Item *item);

#endif
