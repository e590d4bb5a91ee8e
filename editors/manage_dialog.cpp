// Item manager: lists every item and edits the focused one in a form beside it.
#include "editors/manage_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/joined.h"
#include "catalogue/icons.h"
#include "catalogue/names.h"
#include "catalogue/profile.h"
#include "catalogue/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_state.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "launcher/launch.h"
#include "resources/ids.h"

enum { MANAGE_ITEM_COLUMN_WIDTH = 77, MANAGE_TAG_COLUMN_WIDTH = 77, MANAGE_ENV_COLUMN_WIDTH = 324 };

bool WidePathToAnsi(const WCHAR *path, char *out, int size)
{
    // Without WC_NO_BEST_FIT_CHARS "²" silently becomes "2" and "À" becomes
    // "à": a path that names another file, with no default character to tell.
    BOOL substituted = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, out, size, NULL, &substituted);
    return n > 0 && !substituted;
}

bool IsBlankName(const char *name)
{
    return !IsUsableItemName(name);
}

static ManageDialog *State(HWND dlg)
{
    return DialogState<ManageDialog>(dlg);
}

static HWND Ctl(HWND dlg, int id)
{
    return GetDlgItem(dlg, id);
}

// Text of a control in buf (size bytes), cut to whole characters.
static void ReadControlText(HWND ctl, char *buf, size_t size)
{
    int len = GetWindowTextLengthA(ctl);
    std::vector<char> all(len + 1);
    all[0] = '\0';
    GetWindowTextA(ctl, all.data(), len + 1);
    size_t n = FitCharacters(all.data(), size - 1);
    memcpy(buf, all.data(), n);
    buf[n] = '\0';
}

// Heap copy of a control's text, NULL when it is empty.
static char *ControlTextCopy(HWND ctl)
{
    char buf[VALUE_SIZE];
    ReadControlText(ctl, buf, sizeof buf);
    return buf[0] ? CopyText(buf) : NULL;
}

// The icon control only shows icons owned by records or handed to one on
// save, so the previous icon is never destroyed here.
static void ShowFormIcon(HWND dlg, HICON icon)
{
    SendDlgItemMessageA(dlg, IDC_ITEM_ICON, STM_SETICON, (WPARAM)icon, 0);
}

// Fills the manager's item list from cat: a row per item with its icon (each
// distinct icon added to the list's images once), then the blank row, which
// has the focus; the first row is in view and nothing is selected.
static void FillItemList(HWND items, const Catalogue *cat)
{
    // Items share their icons (one per file and index), so each picture is
    // added once; the list holds them all from the start instead of growing
    // a few at a time.
    std::unordered_map<HICON, int> imageOf;
    int count = 0;
    for (; count < ITEM_SLOTS && cat->items[count]; count++) {
        if (cat->items[count]->hicon)
            imageOf.emplace(cat->items[count]->hicon, -1);
    }
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, (int)imageOf.size(), 4);
    SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);

    // One paint at the end, and rows inserted without the focus: each
    // focused insert moves the focus, notifies and scrolls to the bottom.
    SendMessageA(items, WM_SETREDRAW, FALSE, 0);
    SendMessageA(items, LVM_SETITEMCOUNT, count + 1, 0);
    for (int i = 0; i < count; i++) {
        Item *item = cat->items[i];
        int image = -1;
        if (item->hicon) {
            int &added = imageOf[item->hicon];
            if (added < 0)
                added = ImageList_AddIcon(images, item->hicon);
            image = added;
        }
        InsertRow(items, i, item->name, (LPARAM)item, image, 0);
    }
    InsertRow(items, count, "", 0, -1, LVIS_FOCUSED);
    SendMessageA(items, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(items, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items, NULL, TRUE);
}

static INT_PTR Manage_OnInit(HWND dlg, ManageDialog *state)
{
    KeepDialogState(dlg, state);
    const Catalogue *cat = state->catalogue;
    state->filling++;

    for (int i = 0; i < SHOW_MODE_COUNT; i++)
        SendDlgItemMessageA(dlg, IDC_SHOW, CB_ADDSTRING, 0, (LPARAM)SHOW_MODE_NAMES[i]);

    HWND items = Ctl(dlg, IDC_ITEMS);
    SetupList(Ctl(dlg, IDC_TAGS), MANAGE_TAG_COLUMN_WIDTH, "标签");
    SetupList(Ctl(dlg, IDC_ENVS), MANAGE_ENV_COLUMN_WIDTH, "环境变量");
    SetupList(items, MANAGE_ITEM_COLUMN_WIDTH, NULL);

    FillItemList(items, cat);

    state->filling--;
    return TRUE;
}

static void Manage_LoadForm(HWND dlg, Item *item)
{
    ManageDialog *state = State(dlg);
    state->filling++;
    state->form = item;
    SetDlgItemTextA(dlg, IDC_CMD, item->cmd ? item->cmd : "");
    SetDlgItemTextA(dlg, IDC_LINE, item->line ? item->line : "");
    SetDlgItemTextA(dlg, IDC_PATH, item->path ? item->path : "");
    // A stored value outside the names selects nothing.
    int show = item->show >= 0 && item->show < SHOW_MODE_COUNT ? item->show : -1;
    SendDlgItemMessageA(dlg, IDC_SHOW, CB_SETCURSEL, show, 0);
    ShowFormIcon(dlg, item->hicon);
    FillListFromJoined(Ctl(dlg, IDC_TAGS), item->tag);
    FillListFromJoined(Ctl(dlg, IDC_ENVS), item->env);
    state->iconSpec = item->icon ? item->icon : "";
    state->filling--;
}

static void Manage_OnItemChanged(HWND dlg, const NMLISTVIEW *change)
{
    if (State(dlg)->filling)
        return;
    if (change->uNewState == 0 || change->iItem < 0)
        return;
    Item *item = (Item *)GetRowRecord(change->hdr.hwndFrom, change->iItem);
    if (item)
        Manage_LoadForm(dlg, item);
}

static void Manage_Delete(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    for (;;) {
        int row = (int)SendMessageA(items, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
        if (row < 0)
            break;
        Item *item = (Item *)GetRowRecord(items, row);
        if (!item)
            break;
        // A never saved item has no section; an empty section name would
        // address no section, or all of them.
        if (!IsBlankName(item->name)) {
            // A delete that did not reach the file is no delete: the row stays.
            const char *file = State(dlg)->file;
            if (DWORD error = ChangeSettings(file, [&](const char *path) { return RemoveProfileSection(item->name, path); })) {
                ReportSaveFailure(dlg, file, error);
                break;
            }
            // A reload since the dialog opened made another record of it,
            // the one the menus launch now.
            item->removed = true;
            MarkSectionRemoved(State(dlg)->catalogue, item->name);
        }
        SendMessageA(items, LVM_DELETEITEM, row, 0);
    }
}

static void Manage_Save(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    int row = FocusedRow(items);
    if (row < 0)
        return;
    Item *item = (Item *)GetRowRecord(items, row);
    const ManageDialog *state = State(dlg);
    // Deleting rows can move the focus without a notification; the form then
    // still shows another item and must not be written into this one.
    if (!item || state->form != item)
        return;
    char name[ROW_SIZE];
    GetRowText(items, row, name);
    if (IsBlankName(name))
        return;
    // A held file reads as empty: asked first, before any of it is read.
    if (DWORD error = SettingsWriteError(state->file)) {
        ReportSaveFailure(dlg, state->file, error);
        return;
    }

    // A record a reload has replaced since the dialog opened holds old
    // counters; the file has the ones launches recorded since.
    if (item->name && !InCatalogue(state->catalogue, item)) {
        item->custom = (int)GetPrivateProfileIntA(item->name, "custom", 0, state->file);
        item->time = (int)GetPrivateProfileIntA(item->name, "time", 0, state->file);
        item->last = (int)GetPrivateProfileIntA(item->name, "last", 0, state->file);
    }

    // The record takes the form only when its section can be written, so
    // memory and file never disagree about a refused name.
    Item next = *item;
    next.name = CopyText(name);
    next.cmd = ControlTextCopy(Ctl(dlg, IDC_CMD));
    next.line = ControlTextCopy(Ctl(dlg, IDC_LINE));
    next.path = ControlTextCopy(Ctl(dlg, IDC_PATH));
    // A hand-edited mode the list does not hold selects nothing: it stays.
    LRESULT show = SendDlgItemMessageA(dlg, IDC_SHOW, CB_GETCURSEL, 0, 0);
    if (show != CB_ERR)
        next.show = (signed char)show;
    next.hicon = (HICON)SendDlgItemMessageA(dlg, IDC_ITEM_ICON, STM_GETICON, 0, 0);
    next.tag = JoinListRows(Ctl(dlg, IDC_TAGS));
    next.env = JoinListRows(Ctl(dlg, IDC_ENVS));
    next.icon = state->iconSpec.empty() ? NULL : CopyText(state->iconSpec.c_str());
    // Only the keys the form changed: the file may hold newer values than the
    // record (edited by hand, or held at the last Load).
    DWORD error = ChangeSettings(state->file, [&](const char *path) { return SaveItemChanges(&next, item, path); });
    if (!error) {
        next.removed = false;       // its section is in the file again
        *item = next;
        return;
    }
    // The record stays as it was and the form keeps the user's edits.
    ReportSaveFailure(dlg, state->file, error);
    FreeItemTexts(&next);
}

static void Manage_PickIcon(HWND dlg)
{
    char file[MAX_PATH] = "";
    int index = 0;
    ManageDialog *state = State(dlg);
    // The picker lists the icons a file holds: a document holds none, so it
    // is offered the program that opens it (a program stays itself), whose
    // icons are the ones the shell shows for the document.
    if (!state->iconSpec.empty() && SplitIconSpec(state->iconSpec.c_str(), file, &index)) {
        char program[MAX_PATH] = "";
        if ((INT_PTR)FindExecutableA(file, NULL, program) <= 32)
            program[0] = '\0';
        memcpy(file, program, sizeof file);
        file[MAX_PATH - 1] = '\0';
    }
    WCHAR wide[MAX_PATH] = L"";
    if (!MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH))
        wide[0] = L'\0';
    // Only 1 is a confirmation: Wine 8's picker fails with -1 without opening.
    if (PickIconDlg(dlg, wide, MAX_PATH, &index) <= 0)
        return;

    // The picker may hand back a system file as "%SystemRoot%\...", which
    // the icon functions do not expand.
    WCHAR expanded[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsW(wide, expanded, MAX_PATH);
    if (!n || n > MAX_PATH)
        return;
    char chosen[MAX_PATH * 2];
    if (!WidePathToAnsi(expanded, chosen, sizeof chosen)) {
        MessageBoxA(dlg, "所选图标文件的路径含有系统代码页无法表示的字符，图标未更改。", "Kivo", MB_OK | MB_ICONWARNING);
        return;
    }
    state->iconSpec = ComposeIconSpec(chosen, index);
    ShowFormIcon(dlg, LoadItemIcon(state->iconSpec.c_str()));
}

static void Manage_Run(HWND dlg)
{
    Item scratch = {};
    scratch.cmd = ControlTextCopy(Ctl(dlg, IDC_CMD));
    scratch.line = ControlTextCopy(Ctl(dlg, IDC_LINE));
    scratch.path = ControlTextCopy(Ctl(dlg, IDC_PATH));
    scratch.show = (signed char)SendDlgItemMessageA(dlg, IDC_SHOW, CB_GETCURSEL, 0, 0);
    scratch.env = JoinListRows(Ctl(dlg, IDC_ENVS));
    LaunchOutcome outcome = StartItem(&scratch, NULL);
    const ManageDialog *state = State(dlg);
    if (!outcome.started && state->showNotice)
        state->showNotice(outcome.notice.c_str());
    FreeItemTexts(&scratch);
}

static void Manage_PickCommand(HWND dlg)
{
    char typed[VALUE_SIZE], file[VALUE_SIZE] = "";
    ReadControlText(Ctl(dlg, IDC_CMD), typed, sizeof typed);
    std::string full = typed[0] ? FullPath(typed, sizeof file) : std::string();
    memcpy(file, full.c_str(), full.size() + 1);
    // The file dialog may change the current folder, and Kivo.ini is found
    // in the current folder: every later save would go to another file.
    char cwd[MAX_PATH * 4];
    DWORD cwdLen = GetCurrentDirectoryA(sizeof cwd, cwd);

    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    BOOL ok = GetOpenFileNameA(&ofn);
    // A command with parameters is no valid initial name: the dialog then
    // refuses to open at all, so offer it again without one.
    if (!ok && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        file[0] = '\0';
        ok = GetOpenFileNameA(&ofn);
    }
    if (ok)
        SetDlgItemTextA(dlg, IDC_CMD, file);
    if (cwdLen > 0 && cwdLen < sizeof cwd)
        SetCurrentDirectoryA(cwd);
}

static void Manage_PickFolder(HWND dlg)
{
    char typed[MAX_PATH], full[MAX_PATH] = "";
    ReadControlText(Ctl(dlg, IDC_PATH), typed, sizeof typed);
    std::string folder = FullPath(typed[0] ? typed : ".", sizeof full);
    memcpy(full, folder.c_str(), folder.size() + 1);
    char title[MAX_PATH];
    memcpy(title, full, sizeof title);

    // The folder browser needs COM on the calling thread.
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    BROWSEINFOA info = {};
    info.pszDisplayName = full;
    info.lpszTitle = title;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    if (chosen) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(chosen, path))
            SetDlgItemTextA(dlg, IDC_PATH, path);
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

static INT_PTR Manage_OnDrop(HWND dlg, HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    HWND target = ChildWindowFromPoint(dlg, at);
    char cls[64] = "";
    if (target && target != dlg)
        GetClassNameA(target, cls, sizeof cls);
    // A longer path cut to the buffer would name another file.
    if (strstr(cls, "Edit") && DragQueryFileA(drop, 0, NULL, 0) < VALUE_SIZE) {
        char path[VALUE_SIZE];
        if (DragQueryFileA(drop, 0, path, sizeof path))
            SetWindowTextA(target, path);
    }
    DragFinish(drop);
    return TRUE;
}

static INT_PTR Manage_OnNotify(HWND dlg, NMHDR *hdr)
{
    switch (hdr->code) {
    case LVN_ITEMCHANGED:
        Manage_OnItemChanged(dlg, (NMLISTVIEW *)hdr);
        return TRUE;
    case LVN_ENDLABELEDITA:
        EndRowEdit(hdr->hwndFrom, (NMLVDISPINFOA *)hdr, hdr->idFrom == IDC_ITEMS ? NewItem : NULL);
        // The rows were changed above; the control must not apply the edit itself.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    return FALSE;
}

static INT_PTR Manage_OnCommand(HWND dlg, WPARAM wp)
{
    switch (ClickedControl(wp)) {
    case IDC_DELETE:    Manage_Delete(dlg); return TRUE;
    case IDC_SAVE:      Manage_Save(dlg); return TRUE;
    case IDC_ITEM_ICON: Manage_PickIcon(dlg); return TRUE;
    case IDC_RUN:       Manage_Run(dlg); return TRUE;
    case IDC_PICK_CMD:  Manage_PickCommand(dlg); return TRUE;
    case IDC_PICK_PATH: Manage_PickFolder(dlg); return TRUE;
    }
    // Enter and Escape (IDOK, IDCANCEL) leave the dialog open.
    return FALSE;
}

// Closing keeps only what was saved.
static INT_PTR Manage_OnClose(HWND dlg)
{
    EndDialog(dlg, 0);
    return TRUE;
}

INT_PTR CALLBACK ManageDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Manage_OnInit(dlg, (ManageDialog *)lp);
    case WM_NOTIFY:     return Manage_OnNotify(dlg, (NMHDR *)lp);
    case WM_COMMAND:    return Manage_OnCommand(dlg, wp);
    case WM_DROPFILES:  return Manage_OnDrop(dlg, (HDROP)wp);
    case WM_CLOSE:      return Manage_OnClose(dlg);
    }
    return FALSE;
}

void ShowManageDialog(Catalogue *cat, void (*showNotice)(const char *text))
{
    ManageDialog state = {};
    state.catalogue = cat;
    state.file = SETTINGS_FILE;
    state.showNotice = showNotice;
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, ManageDialogProc, (LPARAM)&state);
}
