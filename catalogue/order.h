// Item and tag order, and the tag index with its tag menu.
#ifndef KIVO_ORDER_H
#define KIVO_ORDER_H

#include "catalogue/catalogue.h"

// qsort comparators over item slots (Item **) and tag slots (Tag **).
int CompareItems(const void *a, const void *b);
int CompareTags(const void *a, const void *b);

void SortItems(Catalogue *cat);
void SortTags(Catalogue *cat);

// SortItems after launched's recency changed: when the other items are still
// in order, only launched moves into its place; else a whole sort.
void SortAfterLaunch(Catalogue *cat, const Item *launched);

// First tag slot whose name equals name byte for byte, else the first empty slot
// (NULL when every slot is taken).
Tag **FindByName(Tag **slots, int count, const char *name);

// First slot whose record has a non-zero custom, else the first empty slot
// (one past the last slot when every slot holds a plain record).
Item **FirstCustom(Item **slots);
Tag **FirstCustom(Tag **slots);

// Builds the tags and the tag menu from the sorted items; reads "custom" from file.
// The last tag slot always stays empty: names that find no free slot are not
// created and the items carrying them are not listed under them.
HMENU BuildTagIndex(Catalogue *cat, const char *file);

#endif
