#include "catalogue/catalogue.h"
#include "catalogue/profile.h"

#include <string.h>

Catalogue g_catalogue;
HICON g_appIcon;

const char SETTINGS_FILE[] = "./Kivo.ini";
const char APP_SECTION[] = "Kivo";

const char *const SHOW_MODE_NAMES[SHOW_MODE_COUNT] = {
    "Hide", "Normal", "ShowMinimized", "Maximize", "ShowNoActivate", "Show", "Minimize",
    "ShowMinNoActive", "ShowNA", "ShowRestore", "ShowDefault", "ForceMinimize", "Max",
};

void ClearCatalogue(Catalogue *cat)
{
    memset(cat->items, 0, sizeof cat->items);
    memset(cat->tags, 0, sizeof cat->tags);
    memset(cat->layout, 0, sizeof cat->layout);
}

bool InCatalogue(const Catalogue *cat, const Item *item)
{
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        if (cat->items[i] == item)
            return true;
    }
    return false;
}

bool IsCatalogueTag(const Catalogue *cat, const void *data)
{
    if (!data)
        return false;
    for (int i = 0; i < TAG_SLOTS && cat->tags[i]; i++) {
        if (cat->tags[i] == data)
            return true;
    }
    return false;
}

void MarkSectionRemoved(Catalogue *cat, const char *name)
{
    std::wstring folded = FoldedSectionName(name);
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        if (cat->items[i]->name && FoldedSectionName(cat->items[i]->name) == folded)
            cat->items[i]->removed = true;
    }
}
