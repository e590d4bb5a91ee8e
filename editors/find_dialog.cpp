// The find window: each change of the text finds again and the list, which
// holds no rows of its own, is told how many there are now; the rows are
// drawn from the matches. The arrows and page keys move the selection from
// the text box, which keeps the keyboard; Enter starts the selected row.
#include "editors/find_dialog.h"

#include "catalogue/dpi.h"
#include "catalogue/icons.h"
#include "catalogue/joined.h"
#include "settings/names.h"
#include "catalogue/order.h"
#include "settings/notices.h"
#include "settings/settings_change.h"
#include "editors/dialog_scale.h"
#include "editors/dialog_state.h"
#include "editors/dropped.h"
#include "editors/lists.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"
#include "editors/state.h"

#include <imm.h>
#include <string.h>
#include <time.h>
#include <string>

enum { NAME_COLUMN = 0, TAGS_COLUMN = 1, TAGS_COLUMN_WIDTH = 110, QUERY_LIMIT = 250 };

const char FIND_KEYS_TEXT[] = "Enter 启动　Ctrl+Shift+Enter 以管理员身份启动　Insert 添加到 Kivo\r\n"
                              "Ctrl+Shift+E 打开所在文件夹　Ctrl+C 复制命令行　Esc 关闭";

static const char START_MENU_MARK[] = "开始菜单";

HWND OpenFindDialog()
{
    return g_editorsRun.findWindow;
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

static int SelectedRow(HWND dlg)
{
    return (int)SendDlgItemMessageA(dlg, IDC_FIND_LIST, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

// The candidate of the selected row, NULL when none is selected.
static const FindCandidate *SelectedCandidate(HWND dlg)
{
    FindDialog *state = State(dlg);
    int row = SelectedRow(dlg);
    return row >= 0 && row < (int)state->shown.size() ? &state->index.candidates[state->shown[row]] : NULL;
}

// What a key did, in the line at the bottom until the text changes.
static void SetStatus(HWND dlg, const std::string &text)
{
    SetDlgItemTextA(dlg, IDC_FIND_STATUS, text.c_str());
    State(dlg)->told = true;
}

static void Find_Move(HWND dlg, UINT key)
{
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    int page = (int)SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0);
    int to = MovedRow(SelectedRow(dlg), RowCount(list), page, key);
    if (to >= 0)
        SelectRow(list, to);
}

// The rows are the matches: the list is told how many, the first selected.
static void Find_Fill(HWND dlg)
{
    FindDialog *state = State(dlg);
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    char query[VALUE_SIZE] = "";
    GetDlgItemTextA(dlg, IDC_FIND_TEXT, query, sizeof query);
    state->shown = FindCandidates(state->index, query);
    SendMessageA(list, LVM_SETITEMCOUNT, state->shown.size(), 0);
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    if (!state->shown.empty())
        SelectRow(list, 0);
    InvalidateRect(list, NULL, TRUE);
}

// Finds in the catalogue's items and the shortcuts as they are now; the
// icons are looked up again as rows are drawn.
static void Find_Prepare(HWND dlg)
{
    FindDialog *state = State(dlg);
    state->index = PrepareFind(state->catalogue, state->startMenu, (int)time(NULL));
    state->images.assign(state->index.candidates.size(), -1);
    if (state->icons)
        ImageList_RemoveAll(state->icons);
}

// A candidate's icon at size x size, taken from its file at that size: an
// item's as the menus show it, a shortcut's from its icon or its program.
static HICON CandidateIcon(const FindCandidate &c, int size)
{
    HICON icon = NULL;
    if (c.item)
        icon = ItemIcon(c.item, size);
    else if (!c.shortcut->icon.empty())
        icon = SameIconAt(LoadItemIcon(c.shortcut->icon.c_str()), size);
    else
        icon = SameIconAt(LoadCommandIcon(c.shortcut->cmd.c_str()), size);
    return icon ? icon : AppIconAt(size);
}

// The image of candidate index in state->icons, added when first asked for:
// adding an icon costs more than listing a row, and most rows are never seen.
static int CandidateImage(FindDialog *state, size_t index)
{
    if (index >= state->images.size())
        return -1;
    if (state->images[index] < 0) {
        int size = state->iconSize;
        int image = ImageList_AddIcon(state->icons, CandidateIcon(state->index.candidates[index], size));
        state->images[index] = image >= 0 ? image : ImageList_AddIcon(state->icons, AppIconAt(size));
    }
    return state->images[index];
}

// An empty image list for the rows' icons at the window's scale; the rows
// take their height from it. The one it replaces goes.
static void Find_MakeIcons(HWND dlg)
{
    FindDialog *state = State(dlg);
    state->iconSize = SmallIconSize(DialogDpi(dlg));
    HIMAGELIST old = state->icons;
    state->icons = ImageList_Create(state->iconSize, state->iconSize, ILC_COLOR32 | ILC_MASK, 32, 32);
    state->images.assign(state->index.candidates.size(), -1);
    SendDlgItemMessageA(dlg, IDC_FIND_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)state->icons);
    if (old)
        ImageList_Destroy(old);
}

// The tags column at the window's scale; the name column takes what it
// leaves of the list, less the width of a scroll bar whether one shows or not,
// so neither changes as rows come and go.
static void Find_FitColumns(HWND dlg, bool insert)
{
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    int dpi = DialogDpi(dlg);
    int scrollBar = MetricForDpi(SM_CXVSCROLL, dpi);
    RECT area;
    GetClientRect(list, &area);
    if (GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL)
        area.right += scrollBar;
    int tags = ScaleForDpi(TAGS_COLUMN_WIDTH, dpi);
    int widths[] = {area.right - tags - scrollBar, tags};
    for (int column = NAME_COLUMN; column <= TAGS_COLUMN; column++) {
        if (insert) {
            LVCOLUMNA add = {};
            add.mask = LVCF_WIDTH;
            add.cx = widths[column];
            SendMessageA(list, LVM_INSERTCOLUMNA, column, (LPARAM)&add);
        } else {
            SendMessageA(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(widths[column], 0));
        }
    }
}

// The second column: an item's tags one after another (未分类 for none, as
// in the tag menu), or where in the Start menu a shortcut is.
static std::string TagsText(const FindCandidate &c)
{
    if (c.shortcut)
        return c.shortcut->folder.empty() ? START_MENU_MARK : std::string(START_MENU_MARK) + "\\" + c.shortcut->folder;
    if (!c.item->tag)
        return "未分类";
    std::string text;
    for (const std::string &tag : SplitJoined(c.item->tag)) {
        if (tag.empty())
            continue;
        if (!text.empty())
            text += " ";
        text += tag;
    }
    return text;
}

static void Find_OnDispInfo(FindDialog *state, NMLVDISPINFOA *info)
{
    LVITEMA &item = info->item;
    if (item.iItem < 0 || item.iItem >= (int)state->shown.size())
        return;
    size_t index = state->shown[item.iItem];
    const FindCandidate &c = state->index.candidates[index];
    if ((item.mask & LVIF_TEXT) && item.iSubItem == NAME_COLUMN) {
        // The record's own text: it stays while the window is open.
        const char *name = c.item ? c.item->name : c.shortcut->name.c_str();
        item.pszText = (char *)(name ? name : "");
    } else if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        std::string tags = TagsText(c);
        size_t n = FitCharacters(tags.c_str(), (size_t)item.cchTextMax - 1);
        memcpy(item.pszText, tags.c_str(), n);
        item.pszText[n] = '\0';
    }
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == NAME_COLUMN)
        item.iImage = CandidateImage(state, index);
}

// In front and centred in work at the size it has now.
static void CentreIn(HWND dlg, const RECT &work)
{
    RECT r;
    GetWindowRect(dlg, &r);
    int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(dlg, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void PlaceFindDialog(HWND dlg, const RECT &work, int dpi)
{
    int before = DialogDpi(dlg);
    // Moved onto a monitor of another scale, a per-monitor aware window is
    // told of it by the system and laid out again there; should its scale
    // still not be the monitor's (the window is not shown yet, and a system
    // may leave it untold), it is laid out here.
    CentreIn(dlg, work);
    ScaleDialogTo(dlg, dpi);
    if (DialogDpi(dlg) != before)
        CentreIn(dlg, work);    // at the size of its new scale
}

// Centred on the monitor that holds the mouse pointer, at its scale.
static void PlaceAtPointer(HWND dlg)
{
    POINT pt;
    GetCursorPos(&pt);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &monitor);
    PlaceFindDialog(dlg, monitor.rcWork, MonitorDpiAt(pt));
}

// A Chinese input method opens the box in its alphanumeric mode, so letters
// reach it as typed; the user may switch back and type Chinese. Found at run
// time, as nothing else of Kivo needs the input method functions.
static void StartAlphanumeric(HWND edit)
{
    typedef HIMC(WINAPI * GetContext)(HWND);
    typedef BOOL(WINAPI * GetStatus)(HIMC, DWORD *, DWORD *);
    typedef BOOL(WINAPI * SetStatus)(HIMC, DWORD, DWORD);
    typedef BOOL(WINAPI * ReleaseContext)(HWND, HIMC);
    static HMODULE imm = LoadLibraryA("imm32.dll");
    if (!imm)
        return;
    static GetContext getContext = (GetContext)(void (*)())GetProcAddress(imm, "ImmGetContext");
    static GetStatus getStatus = (GetStatus)(void (*)())GetProcAddress(imm, "ImmGetConversionStatus");
    static SetStatus setStatus = (SetStatus)(void (*)())GetProcAddress(imm, "ImmSetConversionStatus");
    static ReleaseContext release = (ReleaseContext)(void (*)())GetProcAddress(imm, "ImmReleaseContext");
    if (!getContext || !getStatus || !setStatus || !release)
        return;
    HIMC context = getContext(edit);
    if (!context)
        return;
    DWORD conversion = 0, sentence = 0;
    if (getStatus(context, &conversion, &sentence) && (conversion & (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE)))
        setStatus(context, conversion & ~(IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE), sentence);
    release(edit, context);
}

static bool Pressed(int key)
{
    return GetKeyState(key) < 0;
}

static bool EditHasSelection(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    return start != end;
}

static std::string CandidateName(const FindCandidate &c)
{
    return c.item ? (c.item->name ? c.item->name : "") : c.shortcut->name;
}

static std::string CandidateCommandLine(const FindCandidate &c)
{
    const char *cmd = c.item ? c.item->cmd : c.shortcut->cmd.c_str();
    const char *line = c.item ? c.item->line : c.shortcut->line.c_str();
    std::string text = QuotedCommand(cmd);
    if (line && *line)
        text += std::string(" ") + line;
    return text;
}

// The clipboard gets the text in the code page and in Unicode, so every
// program reads it right.
static bool CopyToClipboard(HWND owner, const std::string &text)
{
    std::wstring wide = WideFromAnsi(text.c_str());
    HGLOBAL ansi = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    HGLOBAL unicode = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(WCHAR));
    bool copied = false;
    if (ansi && unicode && OpenClipboard(owner)) {
        memcpy(GlobalLock(ansi), text.c_str(), text.size() + 1);
        GlobalUnlock(ansi);
        memcpy(GlobalLock(unicode), wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        GlobalUnlock(unicode);
        copied = EmptyClipboard() && SetClipboardData(CF_TEXT, ansi);
        if (copied)
            ansi = NULL;            // the clipboard owns it now
        if (copied && SetClipboardData(CF_UNICODETEXT, unicode))
            unicode = NULL;
        else
            copied = false;
        CloseClipboard();
    }
    if (ansi)
        GlobalFree(ansi);
    if (unicode)
        GlobalFree(unicode);
    return copied;
}

static void Find_Copy(HWND dlg)
{
    const FindCandidate *c = SelectedCandidate(dlg);
    if (!c)
        return;
    if (CopyToClipboard(dlg, CandidateCommandLine(*c)))
        SetStatus(dlg, NoticeNaming("已复制“%s”的命令行。", CandidateName(*c).c_str()));
    else
        SetStatus(dlg, "未能复制：剪贴板正被其他程序占用，请再试一次。");
}

static void Find_ShowInFolder(HWND dlg)
{
    const FindCandidate *c = SelectedCandidate(dlg);
    if (!c)
        return;
    std::string notice;
    const char *cmd = c->item ? c->item->cmd : c->shortcut->cmd.c_str();
    if (!ShowInFolder(cmd, CandidateName(*c).c_str(), &notice))
        SetStatus(dlg, notice);
}

// Selects the row showing item, or the shortcut of path, when one does.
static void Find_Reselect(HWND dlg, const Item *item, const std::string &path)
{
    FindDialog *state = State(dlg);
    for (size_t row = 0; row < state->shown.size(); row++) {
        const FindCandidate &c = state->index.candidates[state->shown[row]];
        if (item ? c.item == item : c.shortcut && c.shortcut->path == path) {
            HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
            LVITEMA none = {};
            none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
            SelectRow(list, (int)row);
            return;
        }
    }
}

// The selected shortcut becomes an item, saved as a drop onto the item
// manager saves one; the window finds it as an item from then on.
static void Find_Insert(HWND dlg)
{
    FindDialog *state = State(dlg);
    const FindCandidate *c = SelectedCandidate(dlg);
    if (!c)
        return;
    if (!c->shortcut) {
        SetStatus(dlg, NoticeNaming("“%s”已是 Kivo 的项目。", CandidateName(*c).c_str()));
        return;
    }
    if (!CatalogueHasRoom(state->catalogue)) {
        SetStatus(dlg, "项目已达上限，无法再添加。");
        return;
    }
    DWORD error = 0;
    Item *item = SaveDroppedItem(state->catalogue, c->shortcut->path.c_str(), SETTINGS_FILE, &error);
    if (!item) {
        SetStatus(dlg, SettingsNotice("未能添加到 %s：", SETTINGS_FILE, error));
        return;
    }
    // In the menus at once, as an item 管理 saves.
    if (state->mainWindow) {
        RebuildMenus(state->catalogue, GetMenu(state->mainWindow));
        if (IsWindowVisible(state->mainWindow))
            DrawMenuBar(state->mainWindow);
    }
    Find_Prepare(dlg);
    Find_Fill(dlg);
    Find_Reselect(dlg, item, std::string());
    SetStatus(dlg, NoticeNaming("已将“%s”添加到 Kivo.ini。", item->name));
}

// The keys the box acts on itself; true when key was one. Ctrl+C copies the
// box's own selection when it has one.
static bool Find_OnKey(HWND dlg, HWND edit, UINT key)
{
    FindDialog *state = State(dlg);
    bool ctrl = Pressed(VK_CONTROL), shift = Pressed(VK_SHIFT), alt = Pressed(VK_MENU);
    if (key == 'E' && ctrl && shift && !alt) {
        state->swallowChar = true;      // Ctrl+E types a control character
        Find_ShowInFolder(dlg);
        return true;
    }
    if (key == 'C' && ctrl && !shift && !alt && !EditHasSelection(edit)) {
        state->swallowChar = true;
        Find_Copy(dlg);
        return true;
    }
    if (key == VK_INSERT && !ctrl && !shift && !alt) {
        Find_Insert(dlg);
        return true;
    }
    return false;
}

// The text box keeps the keyboard; the keys that move the selection go to
// the list, and the window's own keys are acted on here.
static LRESULT CALLBACK FindTextProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg != WM_KEYDOWN && msg != WM_CHAR)
        return DefSubclassProc(edit, msg, wp, lp);
    HWND dlg = GetParent(edit);
    FindDialog *state = State(dlg);
    if (msg == WM_KEYDOWN && state) {
        state->swallowChar = false;
        if (wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT) {
            Find_Move(dlg, (UINT)wp);
            return 0;
        }
        if (Find_OnKey(dlg, edit, (UINT)wp))
            return 0;
    }
    if (msg == WM_CHAR && state && state->swallowChar && wp < L' ') {
        state->swallowChar = false;
        return 0;
    }
    return DefSubclassProc(edit, msg, wp, lp);
}

static INT_PTR Find_OnInit(HWND dlg, FindDialog *state)
{
    KeepDialogState(dlg, state);
    KeepDialogScale(dlg);
    g_editorsRun.findWindow = dlg;
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    HWND text = GetDlgItem(dlg, IDC_FIND_TEXT);
    Find_FitColumns(dlg, true);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    Find_Prepare(dlg);
    Find_MakeIcons(dlg);
    SendMessageA(text, EM_LIMITTEXT, QUERY_LIMIT, 0);
    SetWindowSubclass(text, FindTextProc, 0, 0);
    SetDlgItemTextA(dlg, IDC_FIND_STATUS, FIND_KEYS_TEXT);
    Find_Fill(dlg);
    PlaceAtPointer(dlg);
    ShowWindow(dlg, SW_SHOW);
    // A global key gives Kivo the right to take the foreground.
    SetForegroundWindow(dlg);
    SetFocus(text);
    StartAlphanumeric(text);
    return FALSE;    // the focus is set
}

static void Find_End(HWND dlg)
{
    if (g_editorsRun.findWindow == dlg)
        g_editorsRun.findWindow = NULL;
    EndDialog(dlg, 0);
}

void CloseFindDialog(HWND dlg)
{
    Find_End(dlg);
}

// The selection stays on its row's item or shortcut when that is still found.
void UpdateFindStartMenu(HWND dlg, std::shared_ptr<const StartMenu> startMenu)
{
    FindDialog *state = State(dlg);
    if (!state)
        return;
    const FindCandidate *selected = SelectedCandidate(dlg);
    const Item *item = selected ? selected->item : NULL;
    std::string path = selected && selected->shortcut ? selected->shortcut->path : std::string();
    state->startMenu = startMenu;
    Find_Prepare(dlg);
    Find_Fill(dlg);
    if (item || !path.empty())
        Find_Reselect(dlg, item, path);
}

// Closes first, so a failure balloon or a program's window comes up over
// no find window.
static void Find_Launch(HWND dlg, LaunchMode mode)
{
    FindDialog *state = State(dlg);
    const FindCandidate *c = SelectedCandidate(dlg);
    char query[VALUE_SIZE] = "";
    GetDlgItemTextA(dlg, IDC_FIND_TEXT, query, sizeof query);
    Find_End(dlg);
    if (!c || !state->mainWindow)
        return;
    FindStart start = {c->item, c->shortcut, query, mode};
    SendMessageA(state->mainWindow, WM_KIVO_FIND_START, 0, (LPARAM)&start);
}

// Enter starts; with Ctrl and Shift held, as administrator.
static LaunchMode EnterMode()
{
    return Pressed(VK_CONTROL) && Pressed(VK_SHIFT) ? LAUNCH_ELEVATED : LAUNCH_NORMAL;
}

static INT_PTR Find_OnCommand(HWND dlg, WPARAM wp)
{
    switch (LOWORD(wp)) {
    case IDC_FIND_TEXT:
        if (HIWORD(wp) == EN_CHANGE) {
            if (State(dlg)->told) {
                SetDlgItemTextA(dlg, IDC_FIND_STATUS, FIND_KEYS_TEXT);
                State(dlg)->told = false;
            }
            Find_Fill(dlg);
        }
        break;
    case IDOK:          Find_Launch(dlg, EnterMode()); break;
    case IDCANCEL:      Find_End(dlg); break;
    }
    return TRUE;
}

// The selected row in the system's selection colours whether or not the list
// has the focus (the text box keeps it): the list's own unfocused selection
// is a grey hardly told from the rest. Tags are dimmed on the other rows.
static LRESULT Find_OnCustomDraw(HWND dlg, NMLVCUSTOMDRAW *draw)
{
    DWORD stage = draw->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (stage != CDDS_ITEMPREPAINT && stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        return CDRF_DODEFAULT;
    FindDialog *state = State(dlg);
    if (stage == CDDS_ITEMPREPAINT)
        state->drawingSelected = (SendMessageA(draw->nmcd.hdr.hwndFrom, LVM_GETITEMSTATE, draw->nmcd.dwItemSpec,
                                               LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // The list would paint its own selection over the colours set here.
    draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
    bool tags = (stage & CDDS_SUBITEM) && draw->iSubItem == TAGS_COLUMN;
    bool selected = state->drawingSelected;
    draw->clrText = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : tags ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    draw->clrTextBk = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    return stage == CDDS_ITEMPREPAINT ? CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT : CDRF_NEWFONT;
}

// Rows and icons are handed out as they are drawn.
static INT_PTR Find_OnNotify(HWND dlg, const NMHDR *header)
{
    if (header->idFrom != IDC_FIND_LIST)
        return FALSE;
    switch (header->code) {
    case NM_DBLCLK:
        Find_Launch(dlg, LAUNCH_NORMAL);
        return TRUE;
    case LVN_GETDISPINFOA:
        Find_OnDispInfo(State(dlg), (NMLVDISPINFOA *)header);
        return TRUE;
    case NM_CUSTOMDRAW:
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, Find_OnCustomDraw(dlg, (NMLVCUSTOMDRAW *)header));
        return TRUE;
    }
    return FALSE;
}

// Laid out at another scale: the tags column and the icons at its size, each
// row's icon added again from its file as it is drawn.
static INT_PTR Find_OnScaled(HWND dlg)
{
    Find_MakeIcons(dlg);
    Find_FitColumns(dlg, false);
    InvalidateRect(GetDlgItem(dlg, IDC_FIND_LIST), NULL, TRUE);
    return TRUE;
}

// A click elsewhere takes the keyboard away: the window goes.
static INT_PTR Find_OnActivate(HWND dlg, WPARAM wp)
{
    if (LOWORD(wp) == WA_INACTIVE && g_editorsRun.findWindow == dlg)
        Find_End(dlg);
    return FALSE;
}

static INT_PTR Find_OnDestroy(HWND dlg)
{
    if (g_editorsRun.findWindow == dlg)
        g_editorsRun.findWindow = NULL;
    RemoveWindowSubclass(GetDlgItem(dlg, IDC_FIND_TEXT), FindTextProc, 0);
    ForgetDialogScale(dlg);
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
    case WM_DPICHANGED: return DialogDpiChanged(dlg, wp, lp);
    case WM_KIVO_SCALED: return Find_OnScaled(dlg);
    case WM_DESTROY:    return Find_OnDestroy(dlg);
    }
    return FALSE;
}

void ShowFindDialog(Catalogue *cat, HWND mainWindow, std::shared_ptr<const StartMenu> startMenu)
{
    FindDialog state = {};
    state.catalogue = cat;
    state.mainWindow = mainWindow;
    state.startMenu = startMenu;
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL, FindDialogProc, (LPARAM)&state);
}
