#include "menus/layout_menu.h"

#include <vector>

#include <stdlib.h>

#include "catalogue/menu_entry.h"
#include "catalogue/order.h"
#include "catalogue/settings.h"

enum { BAR_COMMANDS = 0, BAR_LAUNCHER = 1, BAR_TAGS = 2 };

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

static MenuEntry ItemEntry(Item *item)
{
    MenuEntry entry = {};
    entry.text = item->name;
    entry.item = item;
    entry.type = MFT_STRING;
    return entry;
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

// The entry that opens the whole tag menu. Its command designates a record
// that exists only to give the entry the app icon; it is never launched.
static MenuEntry AllTagsEntry(HMENU tagMenu)
{
    Item *icon = (Item *)calloc(1, sizeof *icon);
    icon->hicon = g_appIcon;
    MenuEntry entry = {};
    entry.text = "标签";
    entry.item = icon;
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
    HMENU menu = CreatePopupMenu();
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

static void InsertPopup(HMENU bar, UINT position, HMENU popup, const char *text)
{
    InsertMenuA(bar, position, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)popup, text);
}

void ReloadCatalogue(Catalogue *cat, HMENU bar, const char *file)
{
    ClearCatalogue(cat);
    LoadCatalogue(cat, file);
    SortItems(cat);

    // The tag menu goes first: the launcher's all-tags entries hold it as a
    // submenu, and destroying the launcher then finds it already gone.
    DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
    DeleteMenu(bar, BAR_LAUNCHER, MF_BYPOSITION);

    HMENU tagMenu = BuildTagIndex(cat, file);
    InsertPopup(bar, BAR_TAGS, tagMenu, "标签");
    SortTags(cat);
    InsertPopup(bar, BAR_LAUNCHER, BuildLayoutMenu(cat, cat->layout, tagMenu), "菜单");
}

// Launcher menus replaced since the last tray click. A launch from a tag
// popup opened inside the launcher menu arrives while that menu is still on
// screen, so a replaced menu is only set aside here.
static std::vector<HMENU> s_retired;

void ReplaceLauncherMenu(Catalogue *cat, HMENU bar)
{
    HMENU tagMenu = CurrentTagMenu(bar);
    // Only detached: destroying it would also destroy the tag menu that its
    // all-tags entries open.
    HMENU old = GetSubMenu(bar, BAR_LAUNCHER);
    if (RemoveMenu(bar, BAR_LAUNCHER, MF_BYPOSITION) && old)
        s_retired.push_back(old);
    InsertPopup(bar, BAR_LAUNCHER, BuildLayoutMenu(cat, cat->layout, tagMenu), "菜单");
}

void ReleaseRetiredLaunchers()
{
    // Entries are removed first, which never destroys a submenu: the tag menu
    // they open stays, and one destroyed by a reload is not touched again.
    for (HMENU menu : s_retired) {
        for (int i = GetMenuItemCount(menu) - 1; i >= 0; i--)
            RemoveMenu(menu, i, MF_BYPOSITION);
        DestroyMenu(menu);
    }
    s_retired.clear();
}

void RefreshAfterLaunch(Catalogue *cat, HMENU bar)
{
    SortItems(cat);
    ReplaceLauncherMenu(cat, bar);
}

HMENU CurrentTagMenu(HMENU bar)
{
    return GetSubMenu(bar, BAR_TAGS);
}
