// The find window: each change of the text fills the list again; the arrows
// and page keys move the selection from the text box; Enter starts the item.
#include "editors/find_dialog.h"

#include "catalogue/icons.h"
#include "catalogue/joined.h"
#include "menus/menu_entry.h"
#include "editors/dialog_state.h"
#include "editors/lists.h"
#include "resources/ids.h"

#include <string>

enum { NAME_COLUMN = 0, TAGS_COLUMN = 1, TAGS_COLUMN_WIDTH = 110 };

static HWND s_open;

HWND OpenFindDialog()
{
    return s_open;
}

static FindDialog *State(HWND dlg)
{
    return DialogState<FindDialog>(dlg);
}

int MovedRow(int row, int count, int page, UINT key)
{
    if (count <= 0)
        return -1;
    if (page < 1)
        page = 1;
    int to;
    switch (key) {
    case VK_UP:    to = row - 1; break;
    case VK_DOWN:  to = row + 1; break;
    case VK_PRIOR: to = row - page; break;
    case VK_NEXT:  to = row + page; break;
    default:       return -1;
    }
    return to < 0 ? 0 : to >= count ? count - 1 : to;
}

static void SelectRow(HWND list, int row)
{
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&state);
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
}

static void Find_Move(HWND dlg, UINT key)
{
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    int row = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    int page = (int)SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0);
    int to = MovedRow(row, RowCount(list), page, key);
    if (to >= 0)
        SelectRow(list, to);
}

// The text box keeps the keyboard; the keys that move the selection go to the list.
static LRESULT CALLBACK FindTextProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT)) {
        Find_Move(GetParent(edit), (UINT)wp);
        return 0;
    }
    return DefSubclassProc(edit, msg, wp, lp);
}

static std::string TagsText(const Item *item)
{
    // Shown as the item manager lists them: one piece after another.
    std::string text;
    for (const std::string &tag : SplitJoined(item->tag)) {
        if (tag.empty())
            continue;
        if (!text.empty())
            text += " ";
        text += tag;
    }
    return text;
}

static void Find_Fill(HWND dlg)
{
    FindDialog *state = State(dlg);
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    char query[VALUE_SIZE] = "";
    GetDlgItemTextA(dlg, IDC_FIND_TEXT, query, sizeof query);
    state->shown = FindCandidates(state->candidates, query);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t row = 0; row < state->shown.size(); row++) {
        size_t index = state->shown[row];
        Item *item = state->candidates[index].item;
        LVITEMA lv = {};
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        lv.iItem = (int)row;
        lv.pszText = item->name ? item->name : (char *)"";
        lv.iImage = I_IMAGECALLBACK;
        lv.lParam = (LPARAM)index;
        SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&lv);
        if (item->tag) {
            std::string tags = TagsText(item);
            LVITEMA sub = {};
            sub.iSubItem = TAGS_COLUMN;
            sub.pszText = (char *)tags.c_str();
            SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&sub);
        }
    }
    if (!state->shown.empty())
        SelectRow(list, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
}

// The image of candidate index in state->icons, added when first asked for:
// adding an icon costs more than listing a row, and most rows are never seen.
static int CandidateImage(FindDialog *state, size_t index)
{
    if (index >= state->images.size())
        return -1;
    if (state->images[index] < 0) {
        const Item *item = state->candidates[index].item;
        int image = ImageList_AddIcon(state->icons, item->hicon ? item->hicon : AppIcon());
        state->images[index] = image >= 0 ? image : ImageList_AddIcon(state->icons, AppIcon());
    }
    return state->images[index];
}

// In front and centred on the monitor that holds the mouse pointer.
static void PlaceAtPointer(HWND dlg)
{
    POINT pt;
    GetCursorPos(&pt);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT r;
    GetWindowRect(dlg, &r);
    const RECT &work = monitor.rcWork;
    int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(dlg, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

static INT_PTR Find_OnInit(HWND dlg, FindDialog *state)
{
    KeepDialogState(dlg, state);
    s_open = dlg;
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    RECT area;
    GetClientRect(list, &area);
    SetupList(list, area.right - TAGS_COLUMN_WIDTH - GetSystemMetrics(SM_CXVSCROLL), NULL);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = TAGS_COLUMN_WIDTH;
    SendMessageA(list, LVM_INSERTCOLUMNA, TAGS_COLUMN, (LPARAM)&column);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    state->candidates = PrepareCandidates(state->catalogue);
    state->icons = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 32, 32);
    state->images.assign(state->candidates.size(), -1);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)state->icons);
    SetWindowSubclass(GetDlgItem(dlg, IDC_FIND_TEXT), FindTextProc, 0, 0);
    Find_Fill(dlg);
    PlaceAtPointer(dlg);
    ShowWindow(dlg, SW_SHOW);
    // A global key gives Kivo the right to take the foreground.
    SetForegroundWindow(dlg);
    SetFocus(GetDlgItem(dlg, IDC_FIND_TEXT));
    return FALSE;    // the focus is set
}

static void Find_End(HWND dlg)
{
    if (s_open == dlg)
        s_open = NULL;
    EndDialog(dlg, 0);
}

void CloseFindDialog(HWND dlg)
{
    Find_End(dlg);
}

// Closes first, so a failure balloon or a program's window comes up over
// no find window.
static void Find_Launch(HWND dlg)
{
    FindDialog *state = State(dlg);
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    int row = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    Item *item = row >= 0 && row < (int)state->shown.size() ? state->candidates[state->shown[row]].item : NULL;

    Find_End(dlg);
    if (item)
        SendMessageA(state->mainWindow, WM_COMMAND, ItemCommand(item), 0);
}

static INT_PTR Find_OnCommand(HWND dlg, WPARAM wp)
{
    switch (LOWORD(wp)) {
    case IDC_FIND_TEXT: if (HIWORD(wp) == EN_CHANGE) Find_Fill(dlg); break;
    case IDOK:          Find_Launch(dlg); break;
    case IDCANCEL:      Find_End(dlg); break;
    }
    return TRUE;
}

// Icons are added as rows are drawn; tags are drawn in the dimmed text colour.
static INT_PTR Find_OnNotify(HWND dlg, const NMHDR *header)
{
    if (header->idFrom == IDC_FIND_LIST && header->code == NM_DBLCLK) {
        Find_Launch(dlg);
        return TRUE;
    }
    if (header->idFrom == IDC_FIND_LIST && header->code == LVN_GETDISPINFOA) {
        NMLVDISPINFOA *info = (NMLVDISPINFOA *)header;
        if (info->item.mask & LVIF_IMAGE)
            info->item.iImage = CandidateImage(State(dlg), (size_t)info->item.lParam);
        return TRUE;
    }
    if (header->idFrom != IDC_FIND_LIST || header->code != NM_CUSTOMDRAW)
        return FALSE;
    NMLVCUSTOMDRAW *draw = (NMLVCUSTOMDRAW *)header;
    LRESULT result = CDRF_DODEFAULT;
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        result = CDRF_NOTIFYITEMDRAW;
    else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        result = CDRF_NOTIFYSUBITEMDRAW;
    else if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        draw->clrText = GetSysColor(draw->iSubItem == TAGS_COLUMN ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, result);
    return TRUE;
}

// A click elsewhere takes the keyboard away: the window goes.
static INT_PTR Find_OnActivate(HWND dlg, WPARAM wp)
{
    if (LOWORD(wp) == WA_INACTIVE && s_open == dlg)
        Find_End(dlg);
    return FALSE;
}

static INT_PTR Find_OnDestroy(HWND dlg)
{
    if (s_open == dlg)
        s_open = NULL;
    RemoveWindowSubclass(GetDlgItem(dlg, IDC_FIND_TEXT), FindTextProc, 0);
    FindDialog *state = State(dlg);
    if (state && state->icons) {
        SendMessageA(GetDlgItem(dlg, IDC_FIND_LIST), LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(state->icons);
        state->icons = NULL;
    }
    return FALSE;
}

INT_PTR CALLBACK FindDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Find_OnInit(dlg, (FindDialog *)lp);
    case WM_COMMAND:    return Find_OnCommand(dlg, wp);
    case WM_NOTIFY:     return Find_OnNotify(dlg, (const NMHDR *)lp);
    case WM_ACTIVATE:   return Find_OnActivate(dlg, wp);
    case WM_CLOSE:      Find_End(dlg); return TRUE;
    case WM_DESTROY:    return Find_OnDestroy(dlg);
    }
    return FALSE;
}

void ShowFindDialog(Catalogue *cat, HWND mainWindow)
{
    FindDialog state = {cat, mainWindow, {}, {}, NULL, {}};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL, FindDialogProc, (LPARAM)&state);
}
