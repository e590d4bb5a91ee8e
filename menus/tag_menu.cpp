// The tag menu, built as the tag index makes the tags.
#include "menus/tag_menu.h"

#include "catalogue/order.h"
#include "menus/menu_entry.h"

// A new tag gets its popup and its entry at the end of the tag menu.
static bool AddTagEntry(Tag *tag, void *context)
{
    HMENU popup = NewPopupMenu();
    if (!popup)
        return false;       // the tag is left out
    tag->menu = popup;

    MenuEntry entry = {};
    entry.text = tag->name;
    entry.item = tag->first;
    entry.submenu = popup;
    entry.type = MFT_STRING;
    AppendMenuEntry((HMENU)context, entry);
    return true;
}

static void ListUnderTag(Tag *tag, Item *item, void *)
{
    AppendMenuEntry(tag->menu, ItemEntry(item));
    SetMenuDefaultItem(tag->menu, 0, TRUE);
}

HMENU BuildTagMenuInOrder(Catalogue *cat, const char *customOrder)
{
    HMENU tagMenu = NewPopupMenu();
    if (!tagMenu)
        return NULL;
    TagIndexSink sink = {AddTagEntry, ListUnderTag, tagMenu};
    BuildTagIndexInOrder(cat, customOrder, sink);
    return tagMenu;
}

HMENU BuildTagMenu(Catalogue *cat, const char *file)
{
    return BuildTagMenuInOrder(cat, ReadCustomTagOrder(file).c_str());
}
