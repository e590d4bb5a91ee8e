// Items, tags and the catalogue that holds them for the whole run.
#ifndef KIVO_CATALOGUE_H
#define KIVO_CATALOGUE_H

#include <windows.h>

#include "settings/limits.h"

// One launchable entry: one section of the settings file. Text fields are heap
// copies, NULL when absent (an empty value is stored as absent).
struct Item {
    char *name;
    int custom;          // 1-based rank among the custom items; 0 = not custom
    char *cmd;
    char *line;
    char *path;
    char *env;           // NAME=value pieces joined with "|"
    char *tag;           // tag names joined with "|"; NULL means "未分类"
    char *icon;          // icon spec: file[,index]
    signed char show;    // show command; 5 (SW_SHOW) when absent
    int time;            // successful launches
    int last;            // time of the last launch, seconds since 1970 UTC
    int order;           // the section's 0-based position in Kivo.ini at load; items
                         // added since come after every loaded one
    HICON hicon;         // 16x16 menu icon
    bool removed;        // its section was deleted in the item manager: launches
                         // from menus built before that are no longer counted
    char *chosen;        // what was typed in the find window when it was started
                         // from there, most recent first, joined with "|"
};

// One distinct tag name.
struct Tag {
    char *name;
    int custom;          // rank among the custom tags; 0 = not custom
    HMENU menu;          // the tag's own popup, made by the tag menu (menus/)
    Item *first;         // first item carrying the tag, in item order at build time
};

enum {
    ITEM_SLOTS = 35535,
    TAG_SLOTS = 30000,
    LAYOUT_SIZE = 1024,
    SHOW_DEFAULT = 5,
    SHOW_MODE_COUNT = 13,
};

// Lists end at the first empty slot; all slots after it are empty.
struct Catalogue {
    Item *items[ITEM_SLOTS];
    Tag *tags[TAG_SLOTS];
    char layout[LAYOUT_SIZE];
};

extern Catalogue g_catalogue;

// The settings file, relative to the current directory of the process.
extern const char SETTINGS_FILE[];     // "./Kivo.ini"
extern const char APP_SECTION[];       // "Kivo"
// The item key that keeps what was typed in the find window when the item
// was started from there.
extern const char CHOSEN_KEY[];        // "chosen"

// Names of the show modes, indexed by show value.
extern const char *const SHOW_MODE_NAMES[SHOW_MODE_COUNT];

// Empties the item slots, tag slots and layout. Records are not released.
void ClearCatalogue(Catalogue *cat);

// Whether item is one of cat's records now; a reload replaces them all while
// editor dialogs still hold the old ones.
bool InCatalogue(const Catalogue *cat, const Item *item);

// Empties the tag slots. Tag records are not released.
void ClearTags(Catalogue *cat);

// Makes item the one record of its section (without regard to case) in cat,
// as a load would have it after a save: it takes the slot and the file
// order of another record of that section, and when it stands in cat
// already, the others go; else it takes the first empty slot, after every
// section loaded. False when no slot is left (the last one stays empty).
bool PlaceRecord(Catalogue *cat, Item *item);

// Whether PlaceRecord has a slot for one more item.
bool CatalogueHasRoom(const Catalogue *cat);

// Puts replacement in the slot of record (nothing when record is not in cat).
void ReplaceRecord(Catalogue *cat, const Item *record, Item *replacement);

// The section name was deleted from the file: every record of it (without
// regard to case) is marked removed and taken out of cat's slots, the
// records after it closing up. The records themselves live on.
void RemoveSectionRecords(Catalogue *cat, const char *name);

// True when data is one of cat's current tag records.
bool IsCatalogueTag(const Catalogue *cat, const void *data);

#endif
