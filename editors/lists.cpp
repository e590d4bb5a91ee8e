#include "editors/lists.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/dpi.h"
#include "catalogue/joined.h"
#include "catalogue/records.h"
#include "editors/dialog_scale.h"
#include "resources/ids.h"

// A width in pixels at 100 % made the dialog's scale, never past the list's
// own width: the template grows less than the column at some scales.
static int ColumnWidth(HWND list, int width)
{
    int scaled = ScaleForDpi(width, DialogDpi(GetParent(list)));
    RECT area;
    if (GetClientRect(list, &area) && area.right > 0 && scaled > area.right)
        scaled = area.right;
    return scaled;
}

void SetupList(HWND list, int width, const char *heading)
{
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH;
    col.cx = ColumnWidth(list, width);
    if (heading) {
        col.mask |= LVCF_TEXT;
        col.pszText = (char *)heading;
    }
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

void ScaleListColumn(HWND list, int width)
{
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, ColumnWidth(list, width));
}

int RowCount(HWND list)
{
    return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
}

int FocusedRow(HWND list)
{
    return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
}

// Copies text into buf (ROW_SIZE bytes), cut to whole characters.
static void CopyRowText(const char *text, char *buf)
{
    size_t n = text ? FitCharacters(text, ROW_SIZE - 1) : 0;
    memcpy(buf, text, n);
    buf[n] = '\0';
}

int InsertRow(HWND list, int pos, const char *text, LPARAM record, int image, UINT state)
{
    char buf[ROW_SIZE];
    CopyRowText(text, buf);
    int count = RowCount(list);
    if (pos < 0 || pos > count)
        pos = count;

    LVITEMA item = {};
    // Every field is requested explicitly, the state with its own mask, so
    // nothing of an earlier insert carries over.
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    item.iItem = pos;
    item.pszText = buf;
    item.lParam = record;
    item.iImage = image >= 0 ? image : I_IMAGENONE;
    item.state = state;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    return (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

void GetRowText(HWND list, int row, char *buf)
{
    // Read with room to spare so a longer text is cut here, between characters,
    // and not by the control in the middle of one.
    char wide[ROW_SIZE * 2];
    wide[0] = '\0';
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = wide;
    item.cchTextMax = sizeof wide;
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    wide[sizeof wide - 1] = '\0';
    CopyRowText(wide, buf);
}

LPARAM GetRowRecord(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item))
        return 0;
    return item.lParam;
}

static int GetRowImage(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item))
        return -1;
    return item.iImage >= 0 ? item.iImage : -1;
}

void FillListFromJoined(HWND list, const char *text)
{
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (text) {
        std::vector<std::string> pieces = SplitJoined(text);
        for (const std::string &piece : pieces)
            InsertRow(list, RowCount(list), piece.c_str(), 0, -1, LVIS_FOCUSED);
    }
    InsertRow(list, RowCount(list), "", 0, -1, LVIS_FOCUSED);
}

char *JoinListRows(HWND list)
{
    int count = RowCount(list);
    if (count == 1)
        return NULL;
    std::vector<std::string> rows;
    for (int row = 0; row + 1 < count; row++) {
        char text[ROW_SIZE];
        GetRowText(list, row, text);
        rows.push_back(text);
    }
    // The value has to read back whole through a VALUE_SIZE buffer.
    return CopyText(JoinFitting(rows, VALUE_SIZE).c_str());
}

bool RowTextAllowed(const char *text)
{
    if (strchr(text, '\r') || strchr(text, '\n'))
        return false;
    return SplitJoined(text).size() == 1;
}

void EndRowEdit(HWND list, const NMLVDISPINFOA *info, Item *(*newRecord)())
{
    // Windows reports a cancel with an empty mask, Wine with a NULL text.
    if (!info || info->item.mask == 0 || !info->item.pszText)
        return;
    int row = info->item.iItem;
    int count = RowCount(list);
    if (row < 0 || row >= count)
        return;
    if (!RowTextAllowed(info->item.pszText))
        return;
    char text[ROW_SIZE];
    CopyRowText(info->item.pszText, text);

    if (row == count - 1) {
        LPARAM record = newRecord ? (LPARAM)newRecord() : 0;
        InsertRow(list, row, text, record, -1, 0);
    } else if (text[0]) {
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item);
    } else {
        SendMessageA(list, LVM_DELETEITEM, row, 0);
    }
}

void MoveFocusedRow(HWND list, int command)
{
    if (command != IDC_MOVE_TOP && command != IDC_MOVE_UP && command != IDC_MOVE_DOWN &&
        command != IDC_MOVE_BOTTOM)
        return;
    int row = FocusedRow(list);
    if (row < 0)
        return;
    char text[ROW_SIZE];
    GetRowText(list, row, text);
    LPARAM record = GetRowRecord(list, row);
    int image = GetRowImage(list, row);
    SendMessageA(list, LVM_DELETEITEM, row, 0);

    int pos = RowCount(list);
    if (command == IDC_MOVE_TOP)
        pos = 0;
    else if (command == IDC_MOVE_UP)
        pos = row > 0 ? row - 1 : 0;
    else if (command == IDC_MOVE_DOWN)
        pos = row + 1;
    InsertRow(list, pos, text, record, image, LVIS_FOCUSED | LVIS_SELECTED);
}

void DeleteSelectedRows(HWND list)
{
    int row;
    while ((row = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED)) >= 0)
        SendMessageA(list, LVM_DELETEITEM, row, 0);
}

void DeleteSelectedEntries(HWND list)
{
    for (int row = RowCount(list) - 2; row >= 0; row--) {
        if (SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)
            SendMessageA(list, LVM_DELETEITEM, row, 0);
    }
}
