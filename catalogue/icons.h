// Item icons: icon specs, their resolution, and the icons the records share.
#ifndef KIVO_ICONS_H
#define KIVO_ICONS_H

#include <windows.h>
#include <string>

#include "catalogue/catalogue.h"

// Splits an icon spec into its file part (at most MAX_PATH bytes with the NUL,
// "" when it does not fit) and index. False when the file part is empty or too long.
bool SplitIconSpec(const char *spec, char *file, int *index);

// Icon spec for icon index of file: the file alone for index 0, else "file,index".
std::string ComposeIconSpec(const char *file, int index);

// Icon resource 100 at 16x16: the fallback of items (their hicon). The main
// window hands it over before the first catalogue load.
void SetAppIcon(HICON icon);
HICON AppIcon();

// Icon resource 100 at size x size, from the program's own resources:
// AppIcon() itself at 16. Loaded once per size and never released.
HICON AppIconAt(int size);

// 16x16 icon for an icon spec (or a cmd); AppIcon() itself when spec is NULL.
// Icons are shared by every record of the same spec and never released.
HICON LoadItemIcon(const char *spec);

// The program between the quotes of a cmd that starts with a quote, into
// program; false for a cmd that does not start with one or never closes it.
bool QuotedProgram(const char *cmd, std::string *program);

// The icon a cmd shows when the item names no icon: that of the program
// between its quotes when it starts with one (parameters may follow), else
// LoadItemIcon of the cmd itself.
HICON LoadCommandIcon(const char *cmd);

// The picture of small, a 16x16 icon these functions gave, at size x size:
// found again the way small was (the same file and index, or the shell's
// icon of the same file), taken from the file at that size, never a small
// icon stretched. AppIconAt(size) for AppIcon(); small itself at 16, for an
// icon of other origin, and where the file gives nothing at that size.
// Shared per file and size, never released.
HICON SameIconAt(HICON small, int size);

// The icon item shows at size x size: SameIconAt its hicon (NULL when the
// icon could not be found at the last load).
HICON ItemIcon(const Item *item, int size);

#endif
