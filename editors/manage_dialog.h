// Item manager helpers that need no window.
#ifndef KIVO_MANAGE_DIALOG_H
#define KIVO_MANAGE_DIALOG_H

#include <string>

// Icon spec for icon index of file: the file alone for index 0, else "file,index".
std::string ComposeIconSpec(const char *file, int index);

// True for a name that cannot be a section of the settings file (see
// IsUsableItemName).
bool IsBlankName(const char *name);

#endif
