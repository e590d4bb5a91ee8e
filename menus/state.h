// What the menus layer remembers while Kivo runs, in one record.
#ifndef KIVO_MENUS_STATE_H
#define KIVO_MENUS_STATE_H

#include <windows.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

// A launcher or tag menu replaced since the last release, with whether its
// submenus go with it: a tag menu owns the tags' popups, while a launcher's
// all-tags entries only open the tag menu.
struct RetiredMenu {
    HMENU menu;
    bool withSubmenus;
};

struct MenusRun {
    // The record every "4" entry of every build shares, so rebuilds take no
    // memory: it gives the entry the app icon.
    Item allTags;
    // The custom tag order the last reload read: a rebuild from memory ranks
    // the tags as that reload did, also those no item carried then.
    std::string customTagOrder;
    // The menus replaced since the last release. A launch from a tag popup
    // opened inside the launcher menu arrives while that menu is still on
    // screen, so a replaced menu is only set aside until none is open.
    std::vector<RetiredMenu> retired;
};

extern MenusRun g_menusRun;

#endif
