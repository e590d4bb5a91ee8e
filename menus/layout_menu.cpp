// The launcher menu built from a layout string.
#include "menus/layout_menu.h"

#include "menus/menu_entry.h"
#include "catalogue/icons.h"
#include "catalogue/order.h"
#include "menus/state.h"

// Walks one kind of record from a start slot; plainOnly stops at the first custom one.
struct Cursor {
    int next;
    bool plainOnly;
};

static Item *NextItem(Catalogue *cat, Cursor *c)
{
    if (c->next >= ITEM_SLOTS)
        return NULL;
    Item *item = cat->items[c->next];
    if (!item || (c->plainOnly && item->custom != 0))
        return NULL;
    c->next++;
    return item;
}

static Tag *NextTag(Catalogue *cat, Cursor *c)
{
    if (c->next >= TAG_SLOTS)
        return NULL;
    Tag *tag = cat->tags[c->next];
    if (!tag || (c->plainOnly && tag->custom != 0))
        return NULL;
    c->next++;
    return tag;
}

// A tag entry launches the tag's first item; its data lets a right click open the tag.
static MenuEntry TagEntry(Tag *tag)
{
    MenuEntry entry = {};
    entry.text = tag->name;
    entry.item = tag->first;
    entry.data = tag;
    entry.type = MFT_STRING;
    return entry;
}

const Item *AllTagsRecord()
{
    return &g_menusRun.allTags;
}

// The entry that opens the whole tag menu; its command gives it the app icon.
static MenuEntry AllTagsEntry(HMENU tagMenu)
{
    g_menusRun.allTags.hicon = AppIcon();
    MenuEntry entry = {};
    entry.text = "标签";
    entry.item = &g_menusRun.allTags;
    entry.submenu = tagMenu;
    entry.type = MFT_STRING;
    return entry;
}

static MenuEntry SeparatorEntry()
{
    MenuEntry entry = {};
    entry.type = MFT_SEPARATOR;
    return entry;
}

HMENU BuildLayoutMenu(Catalogue *cat, const char *layout, HMENU tagMenu)
{
    HMENU menu = NewPopupMenu();
    if (!menu)
        return NULL;
    Cursor plainItems = {0, true};
    Cursor customItems = {(int)(FirstCustom(cat->items) - cat->items), false};
    Cursor plainTags = {0, true};
    Cursor customTags = {(int)(FirstCustom(cat->tags) - cat->tags), false};
    UINT pending = 0;       // column flags waiting for the next entry

    for (const char *code = layout; code && *code; code++) {
        MenuEntry entry = {};
        bool append = false;
        switch (*code) {
        case '0':
        case '1': {
            Item *item = NextItem(cat, *code == '0' ? &plainItems : &customItems);
            if (item) {
                entry = ItemEntry(item);
                append = true;
            }
            break;
        }
        case '2':
        case '3': {
            Tag *tag = NextTag(cat, *code == '2' ? &plainTags : &customTags);
            if (tag) {
                entry = TagEntry(tag);
                append = true;
            }
            break;
        }
        case '4':
            entry = AllTagsEntry(tagMenu);
            append = true;
            break;
        case '7':
            entry = SeparatorEntry();
            append = true;
            break;
        case '8':
            pending |= MFT_MENUBARBREAK;
            break;
        case '9':
            pending |= MFT_MENUBREAK;
            break;
        default:
            break;
        }
        if (append) {
            entry.type |= pending;
            AppendMenuEntry(menu, entry);
            pending = 0;
        }
    }
    return menu;            // flags still pending are dropped with this build
}

EmptyMenuCause WhyMenuIsEmpty(const Catalogue *cat, const char *layout)
{
    if (!cat->items[0])
        return EMPTY_NO_ITEMS;
    return layout && *layout ? EMPTY_SHOWS_NO_ITEM : EMPTY_NO_LAYOUT;
}

int MissingItemRows(const Catalogue *cat, const char *layout)
{
    int plain = 0, rows = 0;
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        if (cat->items[i]->custom == 0)
            plain++;
    }
    for (const char *code = layout; code && *code; code++) {
        if (*code == '0')
            rows++;
    }
    return plain > rows ? plain - rows : 0;
}
