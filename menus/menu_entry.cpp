#include "menus/menu_entry.h"

UINT ItemCommand(const Item *item)
{
    return (UINT)(UINT_PTR)item;
}

// Fixed commands sit below 0x10000; anything above designates a record.
Item *ItemFromCommand(UINT_PTR id)
{
    return id > 0xFFFF ? (Item *)id : NULL;
}

MenuEntry ItemEntry(Item *item)
{
    MenuEntry entry = {};
    entry.text = item->name;
    entry.item = item;
    entry.type = MFT_STRING;
    return entry;
}

void AppendMenuEntry(HMENU menu, const MenuEntry &entry)
{
    // Built from zero each time, so nothing carries over from the previous entry.
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = entry.submenu ? MENU_MASK_SUBMENU : MENU_MASK_PLAIN;
    info.fType = entry.type;
    info.wID = entry.item ? ItemCommand(entry.item) : 0;
    info.hSubMenu = entry.submenu;
    info.dwItemData = (ULONG_PTR)entry.data;
    info.dwTypeData = (LPSTR)entry.text;
    info.hbmpItem = HBMMENU_CALLBACK;
    InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
}

HMENU NewPopupMenu()
{
    HMENU menu = CreatePopupMenu();
    // Entries carry an icon and never a check mark: the icon takes the check
    // mark's column, sized to it, and the text follows it.
    MENUINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = MIM_STYLE;
    info.dwStyle = MNS_CHECKORBMP;
    if (menu)
        SetMenuInfo(menu, &info);
    return menu;
}
