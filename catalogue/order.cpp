#include "catalogue/order.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "catalogue/joined.h"
#include "catalogue/memory.h"
#include "settings/profile.h"
#include "catalogue/records.h"

// Three-way comparison without subtraction: a hand-edited file can hold values
// whose difference does not fit in an int, and qsort needs a consistent order.
static int Sign(int a, int b)
{
    return (a > b) - (a < b);
}

// Empty slots sort after every record; 0 when both are empty, 2 when neither is.
static int CompareEmpty(const void *x, const void *y)
{
    if (!x)
        return y ? 1 : 0;
    if (!y)
        return -1;
    return 2;
}

static int LastOf(const Tag *tag)
{
    return tag->first ? tag->first->last : 0;
}

static int OrderOf(const Tag *tag)
{
    return tag->first ? tag->first->order : 0;
}

int CompareItems(const void *a, const void *b)
{
    const Item *x = *(Item *const *)a;
    const Item *y = *(Item *const *)b;
    int empty = CompareEmpty(x, y);
    if (empty != 2)
        return empty;
    if (x->custom != y->custom)
        return Sign(x->custom, y->custom);
    if (x->last != y->last)
        return Sign(y->last, x->last);  // most recently launched first
    // Ties (items never launched) keep the order of the file, so the same
    // items fill the same rows every time.
    return Sign(x->order, y->order);
}

int CompareTags(const void *a, const void *b)
{
    const Tag *x = *(Tag *const *)a;
    const Tag *y = *(Tag *const *)b;
    int empty = CompareEmpty(x, y);
    if (empty != 2)
        return empty;
    if (x->custom != y->custom)
        return Sign(x->custom, y->custom);
    if (LastOf(x) != LastOf(y))
        return Sign(LastOf(y), LastOf(x));
    return Sign(OrderOf(x), OrderOf(y));
}

// The slots after the first empty one are all empty and sort last anyway, so
// only the filled ones are sorted: a launch re-sorts the items every time.
template <class T> static size_t FilledSlots(T *const *slots, size_t count)
{
    size_t n = 0;
    while (n < count && slots[n])
        n++;
    return n;
}

void SortItems(Catalogue *cat)
{
    qsort(cat->items, FilledSlots(cat->items, ITEM_SLOTS), sizeof cat->items[0], CompareItems);
}

void SortTags(Catalogue *cat)
{
    qsort(cat->tags, FilledSlots(cat->tags, TAG_SLOTS), sizeof cat->tags[0], CompareTags);
}

// Whether the filled slots other than skip are in CompareItems order. Every
// launch asks this of every item, so the comparison is written out here.
static bool SortedApartFrom(Item *const *slots, size_t count, size_t skip)
{
    const Item *prev = NULL;
    for (size_t i = 0; i < count; i++) {
        const Item *item = slots[i];
        if (i == skip)
            continue;
        if (prev && (prev->custom > item->custom ||
                     (prev->custom == item->custom &&
                      (prev->last < item->last || (prev->last == item->last && prev->order > item->order)))))
            return false;
        prev = item;
    }
    return true;
}

void SortAfterLaunch(Catalogue *cat, const Item *launched)
{
    size_t count = FilledSlots(cat->items, ITEM_SLOTS);
    Item **begin = cat->items, **end = cat->items + count;
    Item **at = std::find(begin, end, launched);
    // An editor may have changed other items' ranks since the last sort:
    // then only a whole sort gives the order.
    if (at == end || !SortedApartFrom(begin, count, (size_t)(at - begin))) {
        SortItems(cat);
        return;
    }
    Item *item = *at;
    auto before = [](const Item *x, const Item *y) { return CompareItems(&x, &y) < 0; };
    // The launched item slides over the items it now sorts before or after.
    Item **to = std::lower_bound(begin, at, item, before);
    if (to < at) {
        std::move_backward(to, at, at + 1);
        *to = item;
        return;
    }
    Item **past = std::upper_bound(at + 1, end, item, before);
    std::move(at + 1, past, at);
    *(past - 1) = item;
}

Tag **FindByName(Tag **slots, int count, const char *name)
{
    for (int i = 0; i < count; i++) {
        if (!slots[i] || strcmp(slots[i]->name, name) == 0)
            return &slots[i];
    }
    return NULL;
}

Item **FirstCustom(Item **slots)
{
    int i = 0;
    while (i < ITEM_SLOTS && slots[i] && slots[i]->custom == 0)
        i++;
    return &slots[i];
}

Tag **FirstCustom(Tag **slots)
{
    int i = 0;
    while (i < TAG_SLOTS && slots[i] && slots[i]->custom == 0)
        i++;
    return &slots[i];
}

// A new tag for the first item that carries it, kept only when the sink takes it.
static Tag *AddTag(Tag **slot, const char *name, Item *first, const TagIndexSink &sink)
{
    Tag *tag = (Tag *)CheckedAlloc(sizeof *tag);
    tag->name = CopyText(name);
    tag->first = first;
    if (!sink.made(tag, sink.context)) {
        free(tag->name);
        free(tag);
        return NULL;
    }
    *slot = tag;
    return tag;
}

// FindByName over the tag slots in constant time: the names of the filled
// slots, byte for byte as FindByName compares them (the first slot of a name
// answers), and the first empty slot. A build with one tag per item would
// otherwise compare every new name with every tag made before it.
struct TagNames {
    Tag **slots;
    int count;                                  // slots that may be used
    int empty;                                  // the first empty slot
    std::unordered_map<std::string, int> slotOf;
};

static TagNames IndexTagNames(Tag **slots, int count)
{
    TagNames names = {slots, count, 0, {}};
    while (names.empty < count && slots[names.empty]) {
        names.slotOf.emplace(slots[names.empty]->name, names.empty);
        names.empty++;
    }
    return names;
}

static Tag **FindIndexedName(const TagNames &names, const std::string &name)
{
    auto found = names.slotOf.find(name);
    if (found != names.slotOf.end())
        return &names.slots[found->second];
    return names.empty < names.count ? &names.slots[names.empty] : NULL;
}

// A tag was made in the empty slot: it answers for its name from now on.
static void NoteNewTag(TagNames *names, Tag *tag)
{
    names->slotOf.emplace(tag->name, names->empty);
    while (names->empty < names->count && names->slots[names->empty])
        names->empty++;
}

std::string ReadCustomTagOrder(const char *file)
{
    char value[VALUE_SIZE];
    ReadProfileText(APP_SECTION, "custom", file, value);
    return value;
}

// Ranks from the custom tag order; a name listed twice keeps its later place.
static void ApplyCustomTagOrder(const TagNames &tagNames, const char *customOrder)
{
    std::vector<std::string> names = SplitJoined(customOrder);
    for (size_t i = 0; i < names.size(); i++) {
        Tag **slot = FindIndexedName(tagNames, names[i]);
        if (slot && *slot)
            (*slot)->custom = (int)i + 1;
    }
}

void BuildTagIndex(Catalogue *cat, const char *file, const TagIndexSink &sink)
{
    BuildTagIndexInOrder(cat, ReadCustomTagOrder(file).c_str(), sink);
}

void BuildTagIndexInOrder(Catalogue *cat, const char *customOrder, const TagIndexSink &sink)
{
    // The last slot stays empty so the list keeps its end; names that find no
    // room are not created, and the item is not listed under them.
    TagNames tagNames = IndexTagNames(cat->tags, TAG_SLOTS - 1);
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        Item *item = cat->items[i];
        const char *value = item->tag && item->tag[0] ? item->tag : "未分类";
        std::vector<std::string> names = SplitJoined(value);
        for (const std::string &name : names) {
            Tag **slot = FindIndexedName(tagNames, name);
            if (!slot)
                continue;
            Tag *tag = *slot;
            if (!tag) {
                tag = AddTag(slot, name.c_str(), item, sink);
                if (tag)
                    NoteNewTag(&tagNames, tag);
            }
            if (tag)
                sink.listed(tag, item, sink.context);
        }
    }
    ApplyCustomTagOrder(tagNames, customOrder);
}
