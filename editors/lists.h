// Single-column report lists shared by the editors (管理, 菜单, 自定义): the blank last row,
// "|"-joined texts, in-place edits and the move buttons.
#ifndef KIVO_LISTS_H
#define KIVO_LISTS_H

#include <windows.h>
#include <commctrl.h>
#include "catalogue/catalogue.h"

enum { ROW_SIZE = 1024 };

// One column with heading (NULL for none), full-row select and grid lines;
// width is in pixels at 100 %, given the list at the DPI of its dialog.
void SetupList(HWND list, int width, const char *heading);

// The column SetupList made, width pixels at 100 % again at the DPI its
// dialog has now (once it was laid out at another, WM_KIVO_SCALED).
void ScaleListColumn(HWND list, int width);

// Inserts a row at pos (clamped to the end) with text, record and image (-1 for
// none), requesting exactly state (LVIS_FOCUSED, LVIS_FOCUSED | LVIS_SELECTED or 0).
int InsertRow(HWND list, int pos, const char *text, LPARAM record, int image, UINT state);

// Row text (at most ROW_SIZE - 1 bytes, whole characters) into buf of ROW_SIZE bytes.
void GetRowText(HWND list, int row, char *buf);
LPARAM GetRowRecord(HWND list, int row);
int RowCount(HWND list);
int FocusedRow(HWND list);          // -1 when no row has the focus

// Rows from a "|"-joined text, then the blank row.
void FillListFromJoined(HWND list, const char *text);

// Rows but the last joined with "|" as a heap copy; NULL when only the blank row
// is there; "" for a list with no rows at all.
char *JoinListRows(HWND list);

// Ends an in-place edit of list: cancel changes nothing, the blank row adds a
// row above itself (with newRecord() as record when given), an empty text
// deletes the row, any other text renames it. The control's own change is
// always refused: return FALSE from LVN_ENDLABELEDIT. A text that RowTextAllowed
// refuses changes nothing, like a cancel; a longer text is cut to whole characters.
void EndRowEdit(HWND list, const NMLVDISPINFOA *info, Item *(*newRecord)());

// False for a text holding a "|" character, CR or LF: as a row of a joined
// list it would come back as other pieces or lines.
bool RowTextAllowed(const char *text);

// Moves the focused row for IDC_MOVE_TOP, IDC_MOVE_UP, IDC_MOVE_DOWN or IDC_MOVE_BOTTOM.
void MoveFocusedRow(HWND list, int command);

void DeleteSelectedRows(HWND list);

// Deletes the selected rows but the blank last row, which stays for new entries.
void DeleteSelectedEntries(HWND list);

#endif
