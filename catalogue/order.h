// Item and tag order, and the tag index.
#ifndef KIVO_ORDER_H
#define KIVO_ORDER_H

#include "catalogue/catalogue.h"

#include <string>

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

// What the tag index tells as it makes the tags, so the side that shows them
// can follow in the same pass: made is given each new tag (false leaves it
// out, and the items carrying its name are not listed under it), listed each
// item under each of its tags, in item order.
struct TagIndexSink {
    bool (*made)(Tag *tag, void *context);
    void (*listed)(Tag *tag, Item *item, void *context);
    void *context;
};

// Makes the tags from the sorted items, in the order the items first name
// them, and ranks them from customOrder, a custom tag order as "custom"
// holds it (tag names joined with "|"). The last tag slot always stays
// empty: names that find no free slot are not created and the items carrying
// them are not listed under them.
void BuildTagIndexInOrder(Catalogue *cat, const char *customOrder, const TagIndexSink &sink);

// The custom tag order of file: "custom" of the application section.
std::string ReadCustomTagOrder(const char *file);

// BuildTagIndexInOrder with the custom tag order of file.
void BuildTagIndex(Catalogue *cat, const char *file, const TagIndexSink &sink);

#endif
