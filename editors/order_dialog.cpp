// The custom order dialog: which items and tags are placed by hand, and in
// which order. Closing saves; there is no cancel.
#include "editors/order_dialog.h"

#include <commctrl.h>
#include <string.h>
#include <functional>
#include <set>

#include "catalogue/joined.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_scale.h"
#include "editors/dialog_state.h"
#include "editors/long_save.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "editors/session_end.h"
#include "resources/ids.h"
#include "resources/messages.h"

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
    NameList sections = ReadNameList(file);
    for (const char *name : sections.names)
        keys.insert(FoldedSectionName(name));
    return keys;
}

// The rank a record had when the dialog opened; a record it did not list has none.
static int OpenedRank(const OrderDialog *state, const Item *item)
{
    auto found = state->openedRanks.find(item);
    return found == state->openedRanks.end() ? 0 : found->second;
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

// One rank a close writes: "custom" of a section (0 removes it).
struct RankWrite {
    std::string section;
    int rank;
};

// The rank closing gives each listed record, into state->closingRanks (for
// when the file holds them), the rows read once: plain items lose their
// custom rank, custom items are numbered 1, 2, 3 ... in list order.
static void ListClosingRanks(OrderDialog *state, HWND dlg)
{
    HWND lists[2] = {GetDlgItem(dlg, IDC_ITEMS), GetDlgItem(dlg, IDC_CUSTOM_ITEMS)};
    state->closingRanks.clear();
    for (int l = 0; l < 2; l++) {
        for (int row = 0, count = RowCount(lists[l]); row < count; row++)
            state->closingRanks.push_back({(Item *)GetRowRecord(lists[l], row), l == 0 ? 0 : row + 1});
    }
}

// Whether closing would write anything: a rank that differs from the one at
// opening, or other tag rows.
static bool OrderChanged(const OrderDialog *state, const std::string &joined)
{
    for (const auto &r : state->closingRanks) {
        if (OpenedRank(state, r.first) != r.second)
            return true;
    }
    return joined != state->openedTags;
}

// What closing makes of the file, planned on the UI thread from the ranks
// ListClosingRanks listed: the tag rows become "custom" of the application
// section (the caller's), and only what differs from the dialog's opening is
// written: an item's "custom" whose rank changed, the tags when their rows
// changed; the file keeps any other value it got since. A record without a
// name, or whose section has gone from the file since it was loaded, is not
// written back. Called only when something changed (OrderChanged): a close
// with nothing to write does not even look at the file.
static std::vector<RankWrite> PlanCustomOrder(const OrderDialog *state)
{
    std::set<std::wstring> sections = ReadSectionKeys(state->file);
    std::vector<RankWrite> writes;
    for (const auto &r : state->closingRanks) {
        Item *item = r.first;
        // Unchanged: the file keeps whatever rank it has now.
        if (r.second == OpenedRank(state, item) || !item->name || !item->name[0] ||
            !sections.count(FoldedSectionName(item->name)))
            continue;
        writes.push_back({item->name, r.second});
    }
    return writes;
}

// The writes of a close, on the worker thread: each rank, then the tags
// when they changed. Only the rank is news: other keys may hold newer values
// (launches, a reload).
static DWORD WriteCustomOrder(const std::vector<RankWrite> &ranks, const std::string *tags, const char *path,
                              const std::function<void()> &step)
{
    for (const RankWrite &w : ranks) {
        if (!WriteProfileInt(w.section.c_str(), "custom", w.rank, 0, path))
            return FailedWriteError();
        step();
    }
    if (tags && !WriteProfileText(APP_SECTION, "custom", tags->c_str(), path))
        return FailedWriteError();
    return 0;
}

// The records take the ranks of the close once the file holds them; a
// close that failed or was dropped leaves them as the file has them.
static void TakeClosingRanks(OrderDialog *state)
{
    for (const auto &r : state->closingRanks)
        r.first->custom = r.second;
    state->closingRanks.clear();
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
    MarkEditor(dlg);
    KeepDialogScaled(dlg);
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

// Where the bar a long save fills lies: across the middle of the dialog.
static const RECT PROGRESS_AREA = {6, 92, 228, 104};

// What Windows shows beside the dialog while its failed close holds the end
// of the session.
const char UNSAVED_ORDER_REASON[] = "“自定义顺序”未能保存。";

// The close is over: the dialog ends, or (kept) stays open with its lists.
static void Order_EndClose(HWND dlg, bool end)
{
    OrderDialog *state = State(dlg);
    if (end)
        EndDialog(dlg, 0);
    ReleaseSessionEnd(dlg);
    EndLongSave(dlg);
    RemovePropA(dlg, CLOSING_PROP);
    state->closing = false;
}

// A failed save asks whether to drop the changes: closing then leaves the
// file and the records as they are; else the dialog stays open with the
// user's lists, to close again.
static void Order_AskDrop(HWND dlg, DWORD error)
{
    Order_EndClose(dlg, AskDropChanges(dlg, State(dlg)->file, error));
}

static INT_PTR Order_OnAskDrop(HWND dlg, DWORD error)
{
    if (State(dlg)->closing)
        Order_AskDrop(dlg, error);
    return TRUE;
}

// The writes of the close have ended: the file takes them whole, and only
// then do the records take the ranks.
static void Order_SaveDone(HWND dlg, bool askLater)
{
    if (!LongSaveWritesPending(dlg))
        return;
    DWORD error = FinishLongSave(dlg);
    if (error) {
        TellLongSaveOutcome(dlg, error, askLater, WM_ORDER_ASK_DROP, Order_AskDrop);
        return;
    }
    TakeClosingRanks(State(dlg));
    Order_EndClose(dlg, true);
}

// Closing saves. The ranks are planned here; the writes run on a worker
// thread into a change of their own while the dialog is shut to input, so
// its rows stay as they are and Kivo keeps answering; the dialog ends once
// Kivo.ini holds them. A close with nothing to write ends at once without
// asking the file, so an unwritable one closes unchanged too.
static void Order_Close(HWND dlg)
{
    OrderDialog *state = State(dlg);
    state->closing = true;
    SetPropA(dlg, CLOSING_PROP, (HANDLE)1);
    std::string joined = JoinedTagRows(GetDlgItem(dlg, IDC_CUSTOM_TAGS));
    ListClosingRanks(state, dlg);
    if (!OrderChanged(state, joined)) {
        TakeClosingRanks(state);
        Order_EndClose(dlg, true);
        return;
    }
    std::vector<RankWrite> ranks = PlanCustomOrder(state);
    bool tags = joined != state->openedTags;
    LongSaveWrites writes = [ranks, tags, joined](const char *path, const std::function<void()> &step) {
        return WriteCustomOrder(ranks, tags ? &joined : NULL, path, step);
    };
    LongSaveProgress progress = {(int)ranks.size(), PROGRESS_AREA, state->progressAfterMs};
    if (DWORD error = StartLongSave(dlg, state->file, writes, progress))
        TellLongSaveOutcome(dlg, error, false, WM_ORDER_ASK_DROP, Order_AskDrop);
}

static INT_PTR Order_OnClose(HWND dlg)
{
    // A close arriving while this one runs (its own close box, Exit) is this
    // one; during another editor's long save it waits for that one.
    if (!State(dlg)->closing && !BringLongSaveForward())
        Order_Close(dlg);
    return TRUE;
}

// The end of the session keeps the order, as Exit does: the close runs now
// and its writes are waited for, before the system has the answer. A close
// whose save failed holds the end and asks, as at its close box; a close
// already asking brings its question forward.
static INT_PTR Order_OnEndSession(HWND dlg, bool query)
{
    OrderDialog *state = State(dlg);
    // Another editor's writes first, so this close can run.
    if (LongSaveDialog() != dlg)
        FinishLongSaveNow();
    if (IsWindowVisible(dlg) && !state->closing)
        Order_Close(dlg);
    Order_SaveDone(dlg, true);
    if (!query)
        return TRUE;
    if (!state->closing)
        return AnswerQueryEndSession(dlg, true);
    HoldSessionEnd(dlg, UNSAVED_ORDER_REASON);
    HWND front = GetLastActivePopup(dlg);
    SetForegroundWindow(front ? front : dlg);
    return AnswerQueryEndSession(dlg, false);
}

// Laid out at another scale: the columns at its size.
static INT_PTR Order_OnScaled(HWND dlg)
{
    for (int id : {IDC_ITEMS, IDC_CUSTOM_ITEMS, IDC_CUSTOM_TAGS})
        ScaleListColumn(GetDlgItem(dlg, id), ORDER_COLUMN_WIDTH);
    return TRUE;
}

INT_PTR CALLBACK OrderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Order_OnInit(dlg, (OrderDialog *)lp);
    case WM_COMMAND:    return Order_OnCommand(dlg, wp);
    case WM_NOTIFY:     return Order_OnNotify(dlg, (const NMHDR *)lp);
    case WM_CLOSE:      return Order_OnClose(dlg);
    case WM_KIVO_LONG_SAVE_DONE: Order_SaveDone(dlg, wp != 0); return TRUE;
    case WM_ORDER_ASK_DROP: return Order_OnAskDrop(dlg, (DWORD)wp);
    case WM_QUERYENDSESSION: return Order_OnEndSession(dlg, true);
    case WM_ENDSESSION: return wp ? Order_OnEndSession(dlg, false) : FALSE;
    case WM_KIVO_SCALED: return Order_OnScaled(dlg);
    }
    return FALSE;
}

void ShowOrderDialog(Catalogue *cat)
{
    // A second one opened during a long save would list ranks half written.
    if (BringLongSaveForward())
        return;
    OrderDialog state = {cat, SETTINGS_FILE, {}, std::string()};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, (LPARAM)&state);
}
