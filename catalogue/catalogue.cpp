#include "catalogue/catalogue.h"
#include "settings/names.h"
#include "catalogue/state.h"

#include <string.h>

#include <unordered_map>

Catalogue g_catalogue;
CatalogueRun g_catalogueRun;

const char SETTINGS_FILE[] = "./Kivo.ini";
const char APP_SECTION[] = "Kivo";
const char CHOSEN_KEY[] = "chosen";

const char *const SHOW_MODE_NAMES[SHOW_MODE_COUNT] = {
    "Hide", "Normal", "ShowMinimized", "Maximize", "ShowNoActivate", "Show", "Minimize",
    "ShowMinNoActive", "ShowNA", "ShowRestore", "ShowDefault", "ForceMinimize", "Max",
};

void ClearTags(Catalogue *cat)
{
    for (int i = 0; i < TAG_SLOTS && cat->tags[i]; i++)
        cat->tags[i] = NULL;
}

void ClearCatalogue(Catalogue *cat)
{
    // Only the filled slots: the ones after them are empty already, and
    // writing all of them made the whole table resident memory at start.
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        cat->items[i] = NULL;
    ClearTags(cat);
    memset(cat->layout, 0, sizeof cat->layout);
}

// Menus ask for every command and every drawn entry whether it is a current
// record, so the answer comes from an index of the slots (g_catalogueRun),
// not a walk; the slots change under the index (a sort, a reload), so a slot
// it names is looked at before it is believed.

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
    SlotIndex &index = g_catalogueRun.slotIndexes[cat];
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

bool CatalogueHasRoom(const Catalogue *cat)
{
    return !cat->items[ITEM_SLOTS - 2];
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

static bool OfSection(const Item *item, const std::wstring &folded)
{
    return item->name && FoldedSectionName(item->name) == folded;
}

// Takes the records keep refuses out of the filled slots, keeping the others'
// order; the slots after them are emptied.
template <class Keep> static void KeepRecords(Catalogue *cat, Keep keep)
{
    int to = 0;
    for (int from = 0; from < ITEM_SLOTS && cat->items[from]; from++) {
        Item *item = cat->items[from];
        cat->items[from] = NULL;
        if (keep(item))
            cat->items[to++] = item;
    }
}

bool PlaceRecord(Catalogue *cat, Item *item)
{
    if (!item || !item->name)
        return false;
    std::wstring folded = FoldedSectionName(item->name);
    int count = 0, own = -1, other = -1, lastOrder = -1;
    for (; count < ITEM_SLOTS && cat->items[count]; count++) {
        Item *record = cat->items[count];
        if (record == item)
            own = count;
        else if (other < 0 && OfSection(record, folded))
            other = count;
        if (record->order > lastOrder)
            lastOrder = record->order;
    }
    if (own < 0 && other >= 0) {
        item->order = cat->items[other]->order;
        cat->items[other] = item;
        own = other;
    } else if (own < 0) {
        if (count >= ITEM_SLOTS - 1)
            return false;
        item->order = lastOrder + 1;
        cat->items[count] = item;
    }
    // Two records of one section would be one item twice in the menus (a
    // row renamed to another item's name and saved makes them one).
    if (other >= 0)
        KeepRecords(cat, [&](const Item *record) { return record == item || !OfSection(record, folded); });
    return true;
}

void ReplaceRecord(Catalogue *cat, const Item *record, Item *replacement)
{
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        if (cat->items[i] == record) {
            cat->items[i] = replacement;
            return;
        }
    }
}

void RemoveSectionRecords(Catalogue *cat, const char *name)
{
    std::wstring folded = FoldedSectionName(name);
    KeepRecords(cat, [&](Item *record) {
        if (!OfSection(record, folded))
            return true;
        record->removed = true;
        return false;
    });
}
