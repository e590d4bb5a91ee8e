// The menu layout editor's pieces that need no modal loop.
#ifndef KIVO_LAYOUT_DIALOG_H
#define KIVO_LAYOUT_DIALOG_H

#include <windows.h>

// Editor label of a layout code ("" for "5" and "6"); NULL for a non-digit.
const char *LayoutCodeLabel(char code);

// Inserts a row for code just after the focused row of list (at the top when
// none has the focus), focused and not selected. -1 for a non-digit, and when
// the list already holds as many codes as a layout string can.
int AddLayoutRow(HWND list, char code);

// The codes of all rows, first row first, into layout (LAYOUT_SIZE bytes).
void ComposeLayout(HWND list, char *layout);

// New popup showing what the rows would give as the launcher menu; its "4"
// entries open the current tag menu, so it must never be destroyed.
HMENU BuildLayoutPreview(HWND list);

#endif
