// Tag records, a catalogue loaded into a hidden main window's real menu bar,
// and menus read back as short words, for the menu tests and those above.
#ifndef KIVO_MENU_SUPPORT_H
#define KIVO_MENU_SUPPORT_H

#include "test_support.h"

#include <stdlib.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "menus/menu_bar.h"
#include "menus/menu_entry.h"

// Whether a made tag has a popup: the menus show a tag through its popup, as
// the tag index gives every tag it makes one; the order and lookup tests need none.
enum TagPopup { NO_POPUP, WITH_POPUP };

// A tag record with only these fields set.
inline Tag *MakeTag(const char *name, int custom, Item *first, TagPopup popup)
{
    Tag *tag = (Tag *)calloc(1, sizeof(Tag));
    tag->name = _strdup(name);
    tag->custom = custom;
    tag->first = first;
    tag->menu = popup == WITH_POPUP ? CreatePopupMenu() : NULL;
    return tag;
}

// The test's own Kivo.ini loaded as at start: a hidden main window carrying
// the real menu bar, and the catalogue built from the file into it.
class MainMenuTest : public CatalogueTest {
protected:
    void TearDown() override
    {
        if (main_)
            DestroyWindow(main_);
        ClearCatalogue(cat_);
        CatalogueTest::TearDown();
    }
    // Writes Kivo.ini, then builds the main window's bar and the catalogue from it.
    void Start(const std::string &ini)
    {
        WriteFile("Kivo.ini", ini);
        main_ = CreateHiddenMainWindow();
        ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE);
    }
    HMENU Bar() { return GetMenu(main_); }
    HMENU Launcher() { return GetSubMenu(Bar(), BAR_LAUNCHER); }

    HWND main_ = NULL;
};

// One entry as a short word: "name" for an item, "T:name" for a tag,
// "ALL" for the all-tags entry, "---" for a separator; "bar:" and "col:"
// in front for the column flags, "*" behind the default entry. Fields that do
// not fit the kind give "BAD".
inline std::string Describe(const Entry &e, HMENU tagMenu)
{
    std::string flags, mark = e.state == MFS_DEFAULT ? "*" : "";
    if (e.type & MFT_MENUBARBREAK)
        flags += "bar:";
    if (e.type & MFT_MENUBREAK)
        flags += "col:";
    UINT kind = e.type & ~(UINT)(MFT_MENUBARBREAK | MFT_MENUBREAK);
    if (e.bitmap != HBMMENU_CALLBACK || (e.state & ~(UINT)MFS_DEFAULT) != MFS_ENABLED)
        return "BAD(bitmap or state)";

    if (kind == MFT_SEPARATOR)
        return e.id == 0 && !e.submenu && !e.data ? flags + "---" + mark : "BAD(separator)";
    if (kind != MFT_STRING)
        return "BAD(type)";
    Item *item = ItemFromCommand(e.id);
    if (!item)
        return "BAD(no item)";
    if (e.submenu) {
        bool ok = e.submenu == tagMenu && !e.data && e.text == "标签" && !item->name &&
                  item->hicon == AppIcon() && item->hicon;
        return ok ? flags + "ALL" + mark : "BAD(all tags)";
    }
    if (e.data) {
        Tag *tag = (Tag *)e.data;
        return tag->first == item && e.text == tag->name ? flags + "T:" + tag->name + mark : "BAD(tag)";
    }
    return e.text == item->name ? flags + item->name + mark : "BAD(item)";
}

inline std::vector<std::string> DescribeMenu(HMENU menu, HMENU tagMenu)
{
    std::vector<std::string> out;
    for (const Entry &e : ReadMenu(menu))
        out.push_back(Describe(e, tagMenu));
    return out;
}

#endif
