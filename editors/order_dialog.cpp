// The custom order dialog: which items and tags are placed by hand, and in
// which order. Closing saves; there is no cancel.
#include "editors/order_dialog.h"

#include <string.h>
#include <set>

#include "catalogue/profile.h"
#include "catalogue/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_state.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "resources/ids.h"

enum { ORDER_COLUMN_WIDTH = 105 };

void JoinCustomTags(const std::vector<std::string> &rows, char *buf)
{
    size_t used = 0;
    buf[0] = '\0';
    for (const std::string &row : rows) {
        // An empty name would rank the tag with the empty name; a row holding
        // "|" would come back as other names. In-place edits refuse the latter.
        if (row.empty() || !RowTextAllowed(row.c_str()))
            continue;
        size_t sep = used ? 1 : 0;
        // The value must read back whole through a VALUE_SIZE buffer.
        if (used + sep + row.size() > VALUE_SIZE - 1)
            break;
        if (sep)
            buf[used++] = '|';
        memcpy(buf + used, row.data(), row.size());
        used += row.size();
        buf[used] = '\0';
    }
}

static std::set<std::wstring> ReadSectionKeys(const char *file)
{
    std::set<std::wstring> keys;
    std::vector<char> names(SECTION_NAMES_SIZE);
    DWORD got;
    // A list that filled the buffer may have been cut: read again with more room.
    while ((got = GetPrivateProfileSectionNamesA(&names[0], (DWORD)names.size(), file)) >=
               names.size() - 2 && names.size() < (64u << 20))
        names.resize(names.size() * 2);
    for (const char *p = &names[0]; p < &names[0] + got && *p; p += strlen(p) + 1)
        keys.insert(FoldedSectionName(p));
    return keys;
}

// The rank a record had when the dialog opened; a record it did not list has none.
static int OpenedRank(const OrderDialog *state, const Item *item)
{
    auto found = state->openedRanks.find(item);
    return found == state->openedRanks.end() ? 0 : found->second;
}

static bool SaveCustomRank(const OrderDialog *state, Item *item, int custom, const std::set<std::wstring> &sections)
{
    // Unchanged: the file keeps whatever rank it has now.
    if (custom == OpenedRank(state, item)) {
        item->custom = custom;
        return true;
    }
    // A record without a name has no section to go to; a section removed in the
    // item manager since the last reload stays removed.
    if (!item->name || !item->name[0] || !sections.count(FoldedSectionName(item->name))) {
        item->custom = custom;
        return true;
    }
    // Only the rank is news: other keys may hold newer values (launches, a reload).
    if (!WriteProfileInt(item->name, "custom", custom, 0, state->file))
        return false;
    item->custom = custom;
    return true;
}

static std::string JoinedTagRows(HWND tags)
{
    std::vector<std::string> names;
    for (int row = 0, count = RowCount(tags); row < count; row++) {
        char text[ROW_SIZE];
        GetRowText(tags, row, text);
        names.push_back(text);
    }
    char joined[VALUE_SIZE];
    JoinCustomTags(names, joined);
    return joined;
}

// The writes of SaveCustomOrder, into state->file.
static DWORD WriteCustomOrder(OrderDialog *state, HWND dlg)
{
    HWND plain = GetDlgItem(dlg, IDC_ITEMS);
    HWND custom = GetDlgItem(dlg, IDC_CUSTOM_ITEMS);
    const char *file = state->file;
    std::set<std::wstring> sections = ReadSectionKeys(file);

    for (int row = 0, count = RowCount(plain); row < count; row++) {
        if (!SaveCustomRank(state, (Item *)GetRowRecord(plain, row), 0, sections))
            return FailedWriteError();
    }
    for (int row = 0, count = RowCount(custom); row < count; row++) {
        if (!SaveCustomRank(state, (Item *)GetRowRecord(custom, row), row + 1, sections))
            return FailedWriteError();
    }
    std::string joined = JoinedTagRows(GetDlgItem(dlg, IDC_CUSTOM_TAGS));
    if (joined != state->openedTags && !WriteProfileText(APP_SECTION, "custom", joined.c_str(), file))
        return FailedWriteError();
    return 0;
}

DWORD SaveCustomOrder(OrderDialog *state, HWND dlg)
{
    const char *file = state->file;
    if (DWORD error = SettingsWriteError(file))
        return error;
    // All of it goes into the change's copy, which replaces the file whole.
    const char *path = BeginSettingsChange(file);
    if (!path)
        return FailedWriteError();
    state->file = path;
    DWORD error = WriteCustomOrder(state, dlg);
    state->file = file;
    DWORD committed = CommitSettingsChange(file, error);
    return error ? error : committed;
}

static void AppendRow(HWND list, const char *text, LPARAM record)
{
    InsertRow(list, RowCount(list), text ? text : "", record, -1, LVIS_FOCUSED);
}

static OrderDialog *State(HWND dlg)
{
    return DialogState<OrderDialog>(dlg);
}

static INT_PTR Order_OnInit(HWND dlg, OrderDialog *state)
{
    KeepDialogState(dlg, state);
    const Catalogue *cat = state->catalogue;
    HWND plain = GetDlgItem(dlg, IDC_ITEMS);
    HWND custom = GetDlgItem(dlg, IDC_CUSTOM_ITEMS);
    HWND tags = GetDlgItem(dlg, IDC_CUSTOM_TAGS);
    SetupList(plain, ORDER_COLUMN_WIDTH, "项目");
    SetupList(custom, ORDER_COLUMN_WIDTH, "自定义项目");
    SetupList(tags, ORDER_COLUMN_WIDTH, "自定义标签");

    // No sorting here: the lists follow the slots as they were last sorted.
    // With thousands of items, repainting after every insert dominates.
    SendMessageA(plain, WM_SETREDRAW, FALSE, 0);
    SendMessageA(custom, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        Item *item = cat->items[i];
        AppendRow(item->custom ? custom : plain, item->name, (LPARAM)item);
    }
    for (int i = 0; i < TAG_SLOTS && cat->tags[i]; i++) {
        if (cat->tags[i]->custom)
            AppendRow(tags, cat->tags[i]->name, 0);
    }
    AppendRow(tags, "", 0);
    SendMessageA(plain, WM_SETREDRAW, TRUE, 0);
    state->openedRanks.clear();
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        state->openedRanks[cat->items[i]] = cat->items[i]->custom;
    state->openedTags = JoinedTagRows(tags);
    SendMessageA(custom, WM_SETREDRAW, TRUE, 0);
    return TRUE;
}

// Moves the first selected row of from to just above the focused row of to
// (the top when none), neither focused nor selected there.
static void MoveAcross(HWND from, HWND to)
{
    int row = (int)SendMessageA(from, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row < 0)
        return;
    char text[ROW_SIZE];
    GetRowText(from, row, text);
    LPARAM record = GetRowRecord(from, row);
    SendMessageA(from, LVM_DELETEITEM, row, 0);
    int pos = FocusedRow(to);
    InsertRow(to, pos < 0 ? 0 : pos, text, record, -1, 0);
}

static INT_PTR Order_OnCommand(HWND dlg, WPARAM wp)
{
    HWND plain = GetDlgItem(dlg, IDC_ITEMS);
    HWND custom = GetDlgItem(dlg, IDC_CUSTOM_ITEMS);
    int command = ClickedControl(wp);
    switch (command) {
    case IDC_MOVE_TOP:
    case IDC_MOVE_UP:
    case IDC_MOVE_DOWN:
    case IDC_MOVE_BOTTOM: MoveFocusedRow(custom, command); return TRUE;
    case IDC_TO_CUSTOM:   MoveAcross(plain, custom); return TRUE;
    case IDC_TO_PLAIN:    MoveAcross(custom, plain); return TRUE;
    }
    // Enter and Escape (IDOK, IDCANCEL) leave the dialog open.
    return FALSE;
}

static INT_PTR Order_OnNotify(HWND dlg, const NMHDR *hdr)
{
    if (hdr->idFrom != IDC_CUSTOM_TAGS || hdr->code != LVN_ENDLABELEDITA)
        return FALSE;
    EndRowEdit(hdr->hwndFrom, (const NMLVDISPINFOA *)hdr, NULL);
    // The control's own label change is refused; EndRowEdit made the change.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, FALSE);
    return TRUE;
}

// A failed save keeps the dialog open with the user's lists, to close again.
static INT_PTR Order_OnClose(HWND dlg)
{
    OrderDialog *state = State(dlg);
    if (DWORD error = SaveCustomOrder(state, dlg))
        ReportSaveFailure(dlg, state->file, error);
    else
        EndDialog(dlg, 0);
    return TRUE;
}

INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Order_OnInit(dlg, (OrderDialog *)lp);
    case WM_COMMAND:    return Order_OnCommand(dlg, wp);
    case WM_NOTIFY:     return Order_OnNotify(dlg, (const NMHDR *)lp);
    case WM_CLOSE:      return Order_OnClose(dlg);
    }
    return FALSE;
}

void ShowOrderDialog(Catalogue *cat)
{
    OrderDialog state = {cat, SETTINGS_FILE, {}, std::string()};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, (LPARAM)&state);
}
