// Item icons: icon specs, their resolution, and the icons the records share.
#ifndef KIVO_ICONS_H
#define KIVO_ICONS_H

#include <windows.h>
#include <string>

#include <string>

// Splits an icon spec into its file part (at most MAX_PATH bytes with the NUL,
// "" when it does not fit) and index. False when the file part is empty or too long.
bool SplitIconSpec(const char *spec, char *file, int *index);

// Icon spec for icon index of file: the file alone for index 0, else "file,index".
std::string ComposeIconSpec(const char *file, int index);

// Icon resource 100 at 16x16: the tray icon and the fallback of items. The
// main window hands it over before the first catalogue load.
void SetAppIcon(HICON icon);
HICON AppIcon();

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

#endif
