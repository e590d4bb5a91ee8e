// Item records in the settings file: reading, loading and saving them.
#ifndef KIVO_RECORDS_H
#define KIVO_RECORDS_H

#include "catalogue/catalogue.h"

#include <vector>

// New zero-filled item with show 5.
Item *NewItem();

// Heap copy of s (NULL stays NULL).
char *CopyText(const char *s);

// Frees the texts of an item (each a CopyText copy or NULL) and sets them NULL.
void FreeItemTexts(Item *item);

// Whether an item may carry this name: its section is the name, so it must be
// a name the profile functions hold (see IsProfileName) and give back as it
// is: no blank or control byte at either end, which they trim. The item
// manager and SaveItem both go by this.
bool IsUsableItemName(const char *name);

// Sets the item's icon from its icon spec, else from its cmd.
void ResolveItemIcon(Item *item);

// Reads one section into a new item, its icon resolved.
Item *LoadItem(const char *section, const char *file);

// Reads one section into a new item and leaves its icon unresolved.
Item *ReadItem(const char *section, const char *file);

// The section names of a settings file as one read gave them.
struct SectionList {
    std::vector<char> names;
    DWORD count;
};

// Reads the whole list of section names of file. False when the file is there and not empty
// but gives none (see IsUnreadableSettings): it is no empty catalogue. Notes
// the outcome for the backup.
bool ReadSectionList(const char *file, SectionList *list);

// Reads the layout and the item sections of list into empty slots of cat, in
// file order. One item per section name without regard to case (the first);
// the last slot stays empty. Gives how many sections were left out: beyond
// the slots, a second section of a name, a name cut off the list.
size_t LoadSections(Catalogue *cat, const SectionList &list, const char *file);

// ReadSectionList, then LoadSections (its count of sections left out goes to
// leftOut when given). A missing file gives no items and an empty layout; a
// file that cannot be read gives false and leaves cat as it was.
bool LoadCatalogue(Catalogue *cat, const char *file, size_t *leftOut = NULL);

// Writes the ten item keys into the item's section; keys holding their default
// are removed, other keys of the section survive. False without an item,
// without a usable name, or when a write failed (GetLastError tells why).
bool SaveItem(const Item *item, const char *file);

// SaveItem for an edit of before: only the keys whose values differ from
// before's are written, so a value the file got since before was read stays.
// All of them when the item's section is not before's (a new item, a rename).
bool SaveItemChanges(const Item *item, const Item *before, const char *file);

#endif
