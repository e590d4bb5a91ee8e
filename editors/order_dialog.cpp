// The custom order dialog: which items and tags are placed by hand, and in
// which order. Closing saves; there is no cancel.
#include "editors/order_dialog.h"

#include <commctrl.h>
#include <string.h>
#include <set>

#include "catalogue/joined.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_state.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "resources/ids.h"

enum { ORDER_COLUMN_WIDTH = 105 };

void JoinCustomTags(const std::vector<std::string> &rows, char *buf)
{
    std::vector<std::string> names;
    for (const std::string &row : rows) {
        // An empty name would rank the tag with the empty name; a row holding
        // "|" would come back as other names. In-place edits refuse the latter.
        if (!row.empty() && RowTextAllowed(row.c_str()))
            names.push_back(row);
    }
    // The value must read back whole through a VALUE_SIZE buffer.
    std::string joined = JoinFitting(names, VALUE_SIZE);
    memcpy(buf, joined.c_str(), joined.size() + 1);
}

static std::set<std::wstring> ReadSectionKeys(const char *file)
{
    std::set<std::wstring> keys;
    std::vector<char> names;
    DWORD got = ReadAllSectionNames(file, &names);
    for (const char *name : WholeSectionNames(names.data(), got, names.size()))
        keys.insert(FoldedSectionName(name));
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

// Whether closing would write anything: a rank that differs from the one at
// opening, or other tag rows.
static bool OrderChanged(const OrderDialog *state, HWND plain, HWND custom, const std::string &joined)
{
    for (int row = 0, count = RowCount(plain); row < count; row++) {
        if (OpenedRank(state, (const Item *)GetRowRecord(plain, row)) != 0)
            return true;
    }
    for (int row = 0, count = RowCount(custom); row < count; row++) {
        if (OpenedRank(state, (const Item *)GetRowRecord(custom, row)) != row + 1)
            return true;
    }
    return joined != state->openedTags;
}

// The writes of SaveCustomOrder, into state->file; step runs after each row.
static DWORD WriteCustomOrder(OrderDialog *state, HWND dlg, const std::string &joined, bool changed,
                              void (*step)(HWND dlg, int done, int total))
{
    HWND plain = GetDlgItem(dlg, IDC_ITEMS);
    HWND custom = GetDlgItem(dlg, IDC_CUSTOM_ITEMS);
    const char *file = state->file;
    std::set<std::wstring> sections;
    if (changed)
        sections = ReadSectionKeys(file);

    int plainRows = RowCount(plain), customRows = RowCount(custom);
    int total = plainRows + customRows, done = 0;
    for (int row = 0; row < plainRows; row++) {
        if (!SaveCustomRank(state, (Item *)GetRowRecord(plain, row), 0, sections))
            return FailedWriteError();
        if (step)
            step(dlg, ++done, total);
    }
    for (int row = 0; row < customRows; row++) {
        if (!SaveCustomRank(state, (Item *)GetRowRecord(custom, row), row + 1, sections))
            return FailedWriteError();
        if (step)
            step(dlg, ++done, total);
    }
    if (joined != state->openedTags && !WriteProfileText(APP_SECTION, "custom", joined.c_str(), file))
        return FailedWriteError();
    return 0;
}

// Saves the lists of order dialog dlg into state's file: plain items lose
// their custom rank, custom items are numbered 1, 2, 3 ... in list order, and
// the tag rows become "custom" of the application section. Only what differs
// from the dialog's opening is written: an item's "custom" whose rank
// changed, the tags when their rows changed; the file keeps any other value
// it got since. Items whose section has gone from the file since they were
// loaded are not written back. Gives 0, or the error of the first write that
// failed (the records whose ranks were written take them). With nothing to
// write the file is not even asked: an unwritable one closes unchanged too.
// step, when given, is called after each row with the rows done and in all.
static DWORD SaveCustomOrder(OrderDialog *state, HWND dlg, void (*step)(HWND dlg, int done, int total))
{
    std::string joined = JoinedTagRows(GetDlgItem(dlg, IDC_CUSTOM_TAGS));
    // Unchanged, nothing is written: the file is not even looked at, so a
    // dialog over a file that cannot be written still closes.
    // Nothing is written then, so there is nothing to wait for between rows.
    if (!OrderChanged(state, GetDlgItem(dlg, IDC_ITEMS), GetDlgItem(dlg, IDC_CUSTOM_ITEMS), joined))
        return WriteCustomOrder(state, dlg, joined, false, NULL);
    const char *file = state->file;
    // All of it goes into the change's copy, which replaces the file whole. A
    // launch made while the save answers messages is a change of its own,
    // which the commit takes in. A file that cannot be written now (held,
    // read-only) begins no change.
    SettingsChange *change = BeginSettingsChange(file);
    if (!change)
        return FailedWriteError();
    state->file = SettingsChangePath(change);
    DWORD error = WriteCustomOrder(state, dlg, joined, true, step);
    state->file = file;
    DWORD committed = CommitSettingsChange(change, error);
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

// Marks a dialog whose close is running, for IsEditorClosing.
static const char CLOSING_PROP[] = "Kivo.Closing";

bool IsEditorClosing(HWND wnd)
{
    return wnd && GetPropA(wnd, CLOSING_PROP) != NULL;
}

// The dialog of the save running now, if any: a second one opened meanwhile
// would list ranks half written.
static HWND s_savingDialog;

// Runs what is waiting for this thread (tray clicks, other windows' messages)
// between two writes of a long save. A quit is put back for the main loop.
static void RunWaitingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The bar across the middle of the dialog that a long save fills.
static HWND ShowSaveProgress(HWND dlg)
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    RECT at = {6, 92, 228, 104};
    MapDialogRect(dlg, &at);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, dlg, NULL, GetModuleHandleA(NULL), NULL);
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return bar;
}

static void Order_BetweenWrites(HWND dlg, int done, int total)
{
    OrderDialog *state = State(dlg);
    if (!state->progress && GetTickCount() - state->saveStarted >= state->progressAfterMs)
        state->progress = ShowSaveProgress(dlg);
    if (state->progress) {
        SendMessageA(state->progress, PBM_SETRANGE32, 0, total);
        SendMessageA(state->progress, PBM_SETPOS, done, 0);
    }
    RunWaitingMessages();
}

// The save, with the dialog shut to input so its rows stay as they are
// while waiting messages run between the writes.
static DWORD Order_SaveKeepingKivoAnswering(HWND dlg, OrderDialog *state)
{
    state->saveStarted = GetTickCount();
    s_savingDialog = dlg;
    EnableWindow(dlg, FALSE);
    DWORD error = SaveCustomOrder(state, dlg, Order_BetweenWrites);
    EnableWindow(dlg, TRUE);
    s_savingDialog = NULL;
    if (state->progress) {
        DestroyWindow(state->progress);
        state->progress = NULL;
    }
    return error;
}

// A failed save asks whether to drop the changes: closing then leaves the
// file as it is; else the dialog stays open with the user's lists.
static INT_PTR Order_OnClose(HWND dlg)
{
    OrderDialog *state = State(dlg);
    // A close arriving while this one runs (its own close box, Exit) is this one.
    if (state->closing)
        return TRUE;
    state->closing = true;
    SetPropA(dlg, CLOSING_PROP, (HANDLE)1);
    DWORD error = Order_SaveKeepingKivoAnswering(dlg, state);
    if (!error || AskDropChanges(dlg, state->file, error))
        EndDialog(dlg, 0);
    RemovePropA(dlg, CLOSING_PROP);
    state->closing = false;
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
    if (s_savingDialog) {
        SetForegroundWindow(s_savingDialog);
        return;
    }
    OrderDialog state = {cat, SETTINGS_FILE, {}, std::string()};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, (LPARAM)&state);
}
