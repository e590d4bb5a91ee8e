// What the catalogue layer remembers while Kivo runs besides the catalogue
// itself (g_catalogue), in one record.
#ifndef KIVO_CATALOGUE_STATE_H
#define KIVO_CATALOGUE_STATE_H

#include <windows.h>

#include <string>
#include <unordered_map>

struct Catalogue;
struct Item;

// What resolves a key of the shared icons at a size.
typedef HICON (*IconResolver)(const std::string &key, int size);

// How a shared 16x16 icon was found, to find it again at another size.
struct IconOrigin {
    std::string key;
    IconResolver resolve;
};

// The slot each record stood in when a catalogue's items were last indexed.
typedef std::unordered_map<const Item *, int> SlotIndex;

struct CatalogueRun {
    // The app icon at 16 pixels, the tray's, handed over by the main window;
    // and at the other sizes asked for, each loaded once.
    HICON appIcon = NULL;
    std::unordered_map<int, HICON> appIcons;
    // The item icons, shared by what names them, the current folder and the
    // size: never released, so each is resolved once. And how each 16-pixel
    // one was found.
    std::unordered_map<std::string, HICON> icons;
    std::unordered_map<HICON, IconOrigin> origins;
    // Each catalogue's index of its slots.
    std::unordered_map<const Catalogue *, SlotIndex> slotIndexes;
};

extern CatalogueRun g_catalogueRun;

#endif
