// Item records in the settings file: reading, loading and saving them.
#ifndef KIVO_RECORDS_H
#define KIVO_RECORDS_H

#include "catalogue/catalogue.h"

// New zero-filled item with show 5.
Item *NewItem();

// Heap copy of s (NULL stays NULL).
char *CopyText(const char *s);

// Whether an item may carry this name: its section is the name, so it must be
// a name the profile functions hold (see IsProfileName) and give back as it
// is: no blank or control byte at either end, which they trim. The item
// manager and SaveItem both go by this.
bool IsUsableItemName(const char *name);

// Reads one section into a new item, its icon resolved.
Item *LoadItem(const char *section, const char *file);

// Reads one section into a new item and leaves its icon unresolved.
Item *ReadItem(const char *section, const char *file);

// Reads the layout and every item section of the file into empty slots of cat,
// in file order. A missing file gives no items and an empty layout. One item
// per section name without regard to case (the first); the last slot stays empty.
void LoadCatalogue(Catalogue *cat, const char *file);

// Writes the ten item keys into the item's section; keys holding their default
// are removed, other keys of the section survive. False only without an item
// or without a usable name.
bool SaveItem(const Item *item, const char *file);

#endif
