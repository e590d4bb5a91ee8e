#include "catalogue/catalogue.h"
#include "settings/names.h"

#include <string.h>

#include <unordered_map>

Catalogue g_catalogue;

const char SETTINGS_FILE[] = "./Kivo.ini";
const char APP_SECTION[] = "Kivo";

const char *const SHOW_MODE_NAMES[SHOW_MODE_COUNT] = {
    "Hide", "Normal", "ShowMinimized", "Maximize", "ShowNoActivate", "Show", "Minimize",
    "ShowMinNoActive", "ShowNA", "ShowRestore", "ShowDefault", "ForceMinimize", "Max",
};

void ClearCatalogue(Catalogue *cat)
{
    // Only the filled slots: the ones after them are empty already, and
    // writing all of them made the whole table resident memory at start.
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        cat->items[i] = NULL;
    for (int i = 0; i < TAG_SLOTS && cat->tags[i]; i++)
        cat->tags[i] = NULL;
    memset(cat->layout, 0, sizeof cat->layout);
}

// The slot each record stood in when a catalogue's items were last indexed.
// Menus ask for every command and every drawn entry, so the answer must not
// walk the slots; the slots change under the index (a sort, a reload), so a
// slot it names is looked at before it is believed.
typedef std::unordered_map<const Item *, int> SlotIndex;

static std::unordered_map<const Catalogue *, SlotIndex> s_slotIndexes;

static bool StandsWhereIndexed(const Catalogue *cat, const SlotIndex &index, const Item *item)
{
    SlotIndex::const_iterator found = index.find(item);
    return found != index.end() && cat->items[found->second] == item;
}

static void IndexSlots(const Catalogue *cat, SlotIndex *index)
{
    index->clear();
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        index->emplace(cat->items[i], i);
}

bool InCatalogue(const Catalogue *cat, const Item *item)
{
    if (!item)
        return false;
    SlotIndex &index = s_slotIndexes[cat];
    if (StandsWhereIndexed(cat, index, item))
        return true;
    // Not where the index has it: either the slots moved since, or it is no
    // current record (the one a reload replaced), which the walk tells as
    // cheaply as it always did, without indexing again for every such ask.
    int i = 0;
    while (i < ITEM_SLOTS && cat->items[i] && cat->items[i] != item)
        i++;
    if (i == ITEM_SLOTS || !cat->items[i])
        return false;
    IndexSlots(cat, &index);
    return true;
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
