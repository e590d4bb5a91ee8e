// Reading and writing items in the settings file, through the profile functions only.
#ifndef KIVO_SETTINGS_H
#define KIVO_SETTINGS_H

#include "catalogue/catalogue.h"

#include <string>

#include <vector>

// New zero-filled item with show 5.
Item *NewItem();

// Reads one section into a new item, its icon resolved.
Item *LoadItem(const char *section, const char *file);

// Reads one section into a new item and leaves its icon unresolved.
Item *ReadItem(const char *section, const char *file);

// Reads the layout and every item section of the file into empty slots of cat,
// in file order. A missing file gives no items and an empty layout. One item
// per section name without regard to case (the first); the last slot stays empty.
void LoadCatalogue(Catalogue *cat, const char *file);

// The names of a section-name list (count as returned, size of the buffer)
// that are whole: never past count, and never the last name of a list that
// filled its buffer, as that one may be cut.
std::vector<const char *> WholeSectionNames(const char *list, size_t count, size_t size);

// Writes the ten item keys into the item's section; keys holding their default
// are removed, other keys of the section survive. False only without an item
// or without a name that can be a section.
bool SaveItem(const Item *item, const char *file);

// 16x16 icon for an icon spec (or a cmd); g_appIcon itself when spec is NULL.
HICON LoadItemIcon(const char *spec);

// Reads a value into buf (VALUE_SIZE bytes): never ends in half a double-byte
// character. Returns its length; 0 for absent or empty.
int ReadProfileText(const char *section, const char *key, const char *file, char *buf);

// Heap copy of a value, or NULL when absent or empty.
char *ReadProfileCopy(const char *section, const char *key, const char *file);

// Writes one value so that it reads back byte for byte (NULL removes the key):
// CR and LF are dropped, a dangling lead byte at the end too, and a value the
// reading would trim is wrapped in quotes. Skips the write when the key already
// reads back so. Refuses an empty or blank section or key, or one holding a line
// break; returns false then.
bool WriteProfileText(const char *section, const char *key, const char *value, const char *file);

// WriteProfileText without the read first, for a value that is known to
// differ (a launch's counters): the read would only parse the file again.
bool OverwriteProfileText(const char *section, const char *key, const char *value, const char *file);

// Writes a signed decimal, or removes the key when value equals dflt.
bool WriteProfileInt(const char *section, const char *key, int value, int dflt, const char *file);

// Whether a key name of the file is key (ASCII, as every key Kivo reads) without
// regard to ASCII case. Folding only A-Z is enough: a double-byte character
// starts with a byte above 0x7F, which no byte of key can equal, so its trail
// byte is never compared. Cheaper than the locale's comparison at every load.
bool IsKeyNamed(const char *name, const char *key);

// Splits an icon spec into its file part (at most MAX_PATH bytes with the NUL,
// "" when it does not fit) and index. False when the file part is empty or too long.
bool SplitIconSpec(const char *spec, char *file, int *index);

// A section name as the profile functions match it: without regard to case.
std::wstring FoldedSectionName(const char *name);

// Heap copy of s (NULL stays NULL).
char *CopyText(const char *s);

#endif
