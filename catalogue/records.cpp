// Item records in the settings file, read and written through the profile layer.
#include "catalogue/records.h"
#include "settings/backup.h"
#include "catalogue/icons.h"
#include "catalogue/memory.h"
#include "settings/names.h"
#include "settings/profile.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <unordered_set>
#include <vector>

static_assert((int)LAYOUT_SIZE == (int)VALUE_SIZE, "the layout is read like any other value");

Item *NewItem()
{
    Item *item = (Item *)CheckedAlloc(sizeof *item);
    item->show = SHOW_DEFAULT;
    return item;
}

char *CopyText(const char *s)
{
    if (!s)
        return NULL;
    size_t size = strlen(s) + 1;
    char *copy = (char *)CheckedAlloc(size);
    memcpy(copy, s, size);
    return copy;
}

void FreeItemTexts(Item *item)
{
    for (char **text : {&item->name, &item->cmd, &item->line, &item->path, &item->env, &item->tag, &item->icon}) {
        free(*text);
        *text = NULL;
    }
}

bool IsUsableItemName(const char *name)
{
    // The profile functions trim blanks and control bytes at the ends of a
    // section name in some calls and not in others (Wine writes "[a\t]" for
    // " a\t", lists it as "a", and finds no keys of " a\t"), so such a name
    // would never read back as the item's.
    if (!IsProfileName(name))
        return false;
    size_t length = strlen(name);
    return (BYTE)name[0] > ' ' && (BYTE)name[length - 1] > ' ';
}

// ---- Saving --------------------------------------------------------------

static bool SameText(const char *a, const char *b)
{
    return a && b ? strcmp(a, b) == 0 : a == b;
}

// Writes the keys of item into its section; with a record before of the same
// section, only the keys whose values differ from before's.
static bool WriteItemKeys(const Item *item, const Item *before, const char *file)
{
    if (!item || !IsUsableItemName(item->name))
        return false;
    ProfileKey all[] = {
        ProfileTextKey("cmd", item->cmd),
        ProfileTextKey("line", item->line),
        ProfileTextKey("path", item->path),
        ProfileTextKey("env", item->env),
        ProfileTextKey("tag", item->tag),
        ProfileTextKey("icon", item->icon),
        ProfileIntKey("show", item->show, SHOW_DEFAULT),
        ProfileIntKey("custom", item->custom, 0),
        ProfileIntKey("time", item->time, 0),
        ProfileIntKey("last", item->last, 0),
    };
    const size_t count = sizeof all / sizeof all[0];
    if (!before)
        return WriteProfileKeys(item->name, all, count, file);
    const bool changed[count] = {
        !SameText(item->cmd, before->cmd),
        !SameText(item->line, before->line),
        !SameText(item->path, before->path),
        !SameText(item->env, before->env),
        !SameText(item->tag, before->tag),
        !SameText(item->icon, before->icon),
        item->show != before->show,
        item->custom != before->custom,
        item->time != before->time,
        item->last != before->last,
    };
    std::vector<ProfileKey> keys;
    for (size_t i = 0; i < count; i++) {
        if (changed[i])
            keys.push_back(all[i]);
    }
    return keys.empty() || WriteProfileKeys(item->name, keys.data(), keys.size(), file);
}

bool SaveItem(const Item *item, const char *file)
{
    return WriteItemKeys(item, NULL, file);
}

bool SaveItemChanges(const Item *item, const Item *before, const char *file)
{
    // Another section (a new item, a rename) holds none of before's values.
    bool sameSection = before && item && before->name && item->name &&
                       FoldedSectionName(before->name) == FoldedSectionName(item->name);
    // Nor does a section that has gone from the file since (deleted by hand
    // or by another editor): only the changed keys would be a partial item.
    if (sameSection && ReadKeyNames(item->name, file).count == 0)
        sameSection = false;
    return WriteItemKeys(item, sameSection ? before : NULL, file);
}

// ---- Loading -------------------------------------------------------------

static char *ReadListedText(const KeyNames &keys, const char *section, const char *key, const char *file)
{
    char buf[VALUE_SIZE];
    if (!MayHoldKey(keys, key) || !ReadProfileText(section, key, file, buf))
        return NULL;
    return CopyText(buf);
}

static int ReadListedInt(const KeyNames &keys, const char *section, const char *key, int dflt, const char *file)
{
    return MayHoldKey(keys, key) ? (int)GetPrivateProfileIntA(section, key, dflt, file) : dflt;
}

Item *ReadItem(const char *section, const char *file)
{
    Item *item = NewItem();
    item->name = CopyText(section);
    KeyNames keys = ReadKeyNames(section, file);
    item->cmd = ReadListedText(keys, section, "cmd", file);
    item->line = ReadListedText(keys, section, "line", file);
    item->path = ReadListedText(keys, section, "path", file);
    item->env = ReadListedText(keys, section, "env", file);
    item->tag = ReadListedText(keys, section, "tag", file);
    item->icon = ReadListedText(keys, section, "icon", file);
    item->show = (signed char)ReadListedInt(keys, section, "show", SHOW_DEFAULT, file);
    item->custom = ReadListedInt(keys, section, "custom", 0, file);
    item->time = ReadListedInt(keys, section, "time", 0, file);
    item->last = ReadListedInt(keys, section, "last", 0, file);
    item->chosen = ReadListedText(keys, section, CHOSEN_KEY, file);
    return item;
}

// The icon of the item's icon spec, else of its command.
void ResolveItemIcon(Item *item)
{
    item->hicon = item->icon ? LoadItemIcon(item->icon) : LoadCommandIcon(item->cmd);
}

Item *LoadItem(const char *section, const char *file)
{
    Item *item = ReadItem(section, file);
    ResolveItemIcon(item);
    return item;
}

bool ReadSectionList(const char *file, SectionList *list)
{
    list->count = ReadAllSectionNames(file, &list->names);
    bool unreadable = IsUnreadableSettings(file, list->count);
    NoteSettingsLoad(file, unreadable);
    return !unreadable;
}

size_t LoadSections(Catalogue *cat, const SectionList &list, const char *file)
{
    ReadProfileText(APP_SECTION, "menu", file, cat->layout);

    size_t slot = 0;
    while (slot < ITEM_SLOTS && cat->items[slot])
        slot++;
    // Two sections whose names match without regard to case are one section
    // to the profile functions (the first one answers): one item each, and
    // none for a section that the application section already answers for.
    std::unordered_set<std::wstring> seen;
    size_t first = slot;
    size_t leftOut = 0;
    std::vector<const char *> names = WholeSectionNames(list.names.data(), list.count, list.names.size());
    // A name cut at the end of a list too long to read whole.
    if (list.count + 2 >= list.names.size())
        leftOut++;
    for (size_t i = 0; i < names.size(); i++) {
        const char *name = names[i];
        if (!seen.insert(FoldedSectionName(name)).second) {
            // Its keys are the first section's: nothing of it can be loaded.
            leftOut++;
            continue;
        }
        if (strcmp(name, APP_SECTION) == 0)
            continue;
        if (slot >= ITEM_SLOTS - 1) {   // the last slot stays empty: it ends the list
            leftOut++;
            continue;
        }
        Item *item = ReadItem(name, file);
        item->order = (int)i;
        cat->items[slot++] = item;
    }
    // The same records LoadItem gives, with the icons resolved after all the
    // reads: shell icon lookups between profile reads make every read slower
    // (a load took about twice as long that way). A spec that gave no icon is
    // looked for again at the next load, not for every item naming it.
    std::unordered_set<std::string> missing;
    for (size_t i = first; i < slot; i++) {
        Item *item = cat->items[i];
        // A spec and a cmd of the same text can resolve differently.
        const char *spec = item->icon ? item->icon : item->cmd;
        std::string key = spec ? std::string(item->icon ? "i" : "c") + spec : std::string();
        if (spec && missing.count(key))
            continue;
        ResolveItemIcon(item);
        if (spec && !item->hicon)
            missing.insert(key);
    }
    return leftOut;
}

bool LoadCatalogue(Catalogue *cat, const char *file, size_t *leftOut)
{
    SectionList list;
    if (!ReadSectionList(file, &list))
        return false;
    size_t n = LoadSections(cat, list, file);
    if (leftOut)
        *leftOut = n;
    return true;
}
