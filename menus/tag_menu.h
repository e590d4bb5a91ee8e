// The tag menu: one entry per tag, each opening the tag's own popup.
#ifndef KIVO_TAG_MENU_H
#define KIVO_TAG_MENU_H

#include "catalogue/catalogue.h"

// Makes the tag index of the sorted items (catalogue/order.h) and, in the
// same pass, the tag menu: its entries in the order the tags are made, each
// tag's popup listing the items that carry it, in item order. A tag that gets
// no popup (out of menu handles) is left out; NULL, and no tags, when the
// tag menu itself cannot be made. The tags are not sorted.
HMENU BuildTagMenu(Catalogue *cat, const char *file);

// BuildTagMenu with the tags ranked from customOrder, a custom tag order as
// "custom" holds it, rather than from a file.
HMENU BuildTagMenuInOrder(Catalogue *cat, const char *customOrder);

#endif
