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
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_state.h"
#include "editors/dropped.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "launcher/launch.h"
#include "resources/ids.h"

enum { MANAGE_ITEM_COLUMN_WIDTH = 77, MANAGE_TAG_COLUMN_WIDTH = 77, MANAGE_ENV_COLUMN_WIDTH = 324 };

// Posted when a row was selected while the form held unsaved changes: the
// question is asked once the list has finished its own click.
enum { WM_MANAGE_ASK_SWITCH = WM_APP + 1 };

const char NO_ITEM_TEXT[] = "请先在左边选择或新建一个项目。";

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

static int Ask(HWND dlg, const std::string &text, UINT buttons)
{
    return MessageBoxA(dlg, text.c_str(), "Kivo", buttons);
}

// The row of the item the form shows, -1 when it has none (never loaded, or
// its row was removed since).
static int FormRow(HWND dlg)
{
    const ManageDialog *state = State(dlg);
    if (!state->form)
        return -1;
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = (LPARAM)state->form;
    return (int)SendDlgItemMessageA(dlg, IDC_ITEMS, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

// The name of the form's item as its row shows it, "" when it has no row.
static std::string FormName(HWND dlg)
{
    int row = FormRow(dlg);
    if (row < 0)
        return "";
    char name[ROW_SIZE];
    GetRowText(Ctl(dlg, IDC_ITEMS), row, name);
    return name;
}

// An absent value and an empty one are the same value.
static bool SameValue(const char *a, const char *b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

static bool ControlHolds(HWND ctl, const char *value)
{
    char text[VALUE_SIZE];
    ReadControlText(ctl, text, sizeof text);
    return SameValue(text, value);
}

static bool ListHolds(HWND list, const char *value)
{
    char *joined = JoinListRows(list);
    bool same = SameValue(joined, value);
    free(joined);
    return same;
}

// Whether the form holds what √ did not save: a value that differs from its
// item's, a row renamed in place, or an item typed in and never saved.
static bool FormChanged(HWND dlg)
{
    const ManageDialog *state = State(dlg);
    const Item *item = state->form;
    int row = FormRow(dlg);
    if (row < 0)
        return false;
    char name[ROW_SIZE];
    GetRowText(Ctl(dlg, IDC_ITEMS), row, name);
    if (!IsBlankName(name) && !SameValue(name, item->name))
        return true;
    LRESULT show = SendDlgItemMessageA(dlg, IDC_SHOW, CB_GETCURSEL, 0, 0);
    return !ControlHolds(Ctl(dlg, IDC_CMD), item->cmd) || !ControlHolds(Ctl(dlg, IDC_LINE), item->line) ||
           !ControlHolds(Ctl(dlg, IDC_PATH), item->path) || (show != CB_ERR && show != item->show) ||
           !ListHolds(Ctl(dlg, IDC_TAGS), item->tag) || !ListHolds(Ctl(dlg, IDC_ENVS), item->env) ||
           !SameValue(state->iconSpec.c_str(), item->icon);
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
    if (change->hdr.idFrom != IDC_ITEMS)
        return;
    Item *item = (Item *)GetRowRecord(change->hdr.hwndFrom, change->iItem);
    ManageDialog *state = State(dlg);
    // The form's own row again (a click, the focus coming back) keeps the edits.
    if (!item || item == state->form)
        return;
    if (FormChanged(dlg)) {
        state->pending = item;
        PostMessageA(dlg, WM_MANAGE_ASK_SWITCH, 0, 0);
        return;
    }
    Manage_LoadForm(dlg, item);
}

// Makes row the one selected and focused row of list, as a click does.
static void SelectOnly(HWND list, int row)
{
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&state);
}

// SelectOnly on the item list, without loading the form.
static void SelectRowQuietly(HWND dlg, int row)
{
    State(dlg)->filling++;
    SelectOnly(Ctl(dlg, IDC_ITEMS), row);
    State(dlg)->filling--;
}

// Asks before a delete, naming the one item or how many; 否 is the default.
static bool ConfirmDelete(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    int count = 0, first = -1;
    for (int row = -1; (row = (int)SendMessageA(items, LVM_GETNEXTITEM, row, LVNI_SELECTED)) >= 0;) {
        if (!GetRowRecord(items, row))
            break;                          // the blank row: the delete stops there
        if (first < 0)
            first = row;
        count++;
    }
    if (count == 0)
        return false;
    std::string text;
    if (count == 1) {
        char name[ROW_SIZE];
        GetRowText(items, first, name);
        text = std::string("删除“") + name + "”吗？";
    } else {
        text = "删除选中的 " + std::to_string(count) + " 个项目吗？";
    }
    text += "\r\n\r\n它们的设置将从 Kivo.ini 中删除。";
    return Ask(dlg, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

static void Manage_Delete(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    if (!ConfirmDelete(dlg))
        return;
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

// Writes next, a changed copy of item, and makes it the record; false (told
// in a message box) when the file refused it: item then stays as it was.
// Every save of the dialog goes through here.
static bool WriteItem(HWND dlg, Item *item, Item *next)
{
    const ManageDialog *state = State(dlg);
    // Only the keys the form changed: the file may hold newer values than the
    // record (edited by hand, or held at the last Load).
    DWORD error = ChangeSettings(state->file, [&](const char *path) { return SaveItemChanges(next, item, path); });
    if (!error) {
        next->removed = false;      // its section is in the file again
        *item = *next;
        return true;
    }
    ReportSaveFailure(dlg, state->file, error);
    return false;
}

// Saves the form into the item it shows; false when nothing was saved (told).
static bool Manage_SaveForm(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    int row = FormRow(dlg);
    const ManageDialog *state = State(dlg);
    if (row < 0) {
        Ask(dlg, NO_ITEM_TEXT, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    Item *item = state->form;
    char name[ROW_SIZE];
    GetRowText(items, row, name);
    if (IsBlankName(name)) {
        Ask(dlg, "项目名称不能为空，开头和结尾也不能是空格。请在左边改好名称后再保存。", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // A held file reads as empty: asked first, before any of it is read.
    if (DWORD error = SettingsWriteError(state->file)) {
        ReportSaveFailure(dlg, state->file, error);
        return false;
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
    if (WriteItem(dlg, item, &next))
        return true;
    // The record stays as it was and the form keeps the user's edits.
    FreeItemTexts(&next);
    return false;
}

static void Manage_Save(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    int row = FocusedRow(items);
    Item *item = row >= 0 ? (Item *)GetRowRecord(items, row) : NULL;
    // Deleting rows can move the focus without a notification; the form then
    // still shows another item and must not be written into this one.
    if (!item || State(dlg)->form != item) {
        Ask(dlg, NO_ITEM_TEXT, MB_OK | MB_ICONINFORMATION);
        return;
    }
    Manage_SaveForm(dlg);
}

// Unsaved changes in the form: asks whether to save them (true once saved),
// drop them (true) or stay (false). True at once when there are none.
static bool Manage_SettleForm(HWND dlg)
{
    if (!FormChanged(dlg))
        return true;
    std::string text = "“" + FormName(dlg) + "”的修改还没有保存。\r\n\r\n保存这些修改吗？";
    switch (Ask(dlg, text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return Manage_SaveForm(dlg);
    case IDNO:  return true;
    default:    return false;
    }
}

static INT_PTR Manage_OnAskSwitch(HWND dlg)
{
    ManageDialog *state = State(dlg);
    Item *item = state->pending;
    state->pending = NULL;
    if (!item || item == state->form)
        return TRUE;
    if (Manage_SettleForm(dlg)) {
        Manage_LoadForm(dlg, item);
        return TRUE;
    }
    int row = FormRow(dlg);
    if (row >= 0)
        SelectRowQuietly(dlg, row);     // stay: the form's row is the selected one again
    return TRUE;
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
    // The scratch item has no name, so no launch is counted; the notice still
    // names the item the form shows.
    if (!outcome.started && state->showNotice)
        state->showNotice(FailureNotice(FormName(dlg).c_str()).c_str());
    FreeItemTexts(&scratch);
}

// The pickers' DLLs are loaded at their first use: imported, the file
// dialog's (with the printing DLLs it brings) and COM's were loaded at every
// start, though only these pickers need them.
static FARPROC PickerFunction(const char *dll, const char *name)
{
    HMODULE module = GetModuleHandleA(dll);
    if (!module)
        module = LoadLibraryA(dll);
    return module ? GetProcAddress(module, name) : NULL;
}

static BOOL OpenFileDialog(OPENFILENAMEA *ofn)
{
    typedef BOOL(WINAPI * Open)(OPENFILENAMEA *);
    Open open = (Open)(void (*)())PickerFunction("comdlg32.dll", "GetOpenFileNameA");
    return open ? open(ofn) : FALSE;
}

static DWORD FileDialogError()
{
    typedef DWORD(WINAPI * Error)();
    Error error = (Error)(void (*)())PickerFunction("comdlg32.dll", "CommDlgExtendedError");
    return error ? error() : 0;
}

static HRESULT StartCom()
{
    typedef HRESULT(WINAPI * Init)(LPVOID, DWORD);
    Init init = (Init)(void (*)())PickerFunction("ole32.dll", "CoInitializeEx");
    return init ? init(NULL, COINIT_APARTMENTTHREADED) : E_FAIL;
}

static void EndCom()
{
    typedef void(WINAPI * Uninit)();
    Uninit uninit = (Uninit)(void (*)())PickerFunction("ole32.dll", "CoUninitialize");
    if (uninit)
        uninit();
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
    BOOL ok = OpenFileDialog(&ofn);
    // A command with parameters is no valid initial name: the dialog then
    // refuses to open at all, so offer it again without one.
    if (!ok && FileDialogError() == FNERR_INVALIDFILENAME) {
        file[0] = '\0';
        ok = OpenFileDialog(&ofn);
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
    HRESULT com = StartCom();
    BROWSEINFOA info = {};
    info.pszDisplayName = full;
    info.lpszTitle = title;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    if (chosen) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(chosen, path))
            SetDlgItemTextA(dlg, IDC_PATH, path);
        ILFree(chosen);
    }
    if (SUCCEEDED(com))
        EndCom();
}

// Names a new item may not take: those of the rows, of the file's sections
// and the application's own section.
static std::vector<std::string> TakenNames(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    std::vector<std::string> taken = {APP_SECTION};
    for (int row = 0; row < RowCount(items); row++) {
        char name[ROW_SIZE];
        GetRowText(items, row, name);
        taken.push_back(name);
    }
    std::vector<char> names(SECTION_NAMES_SIZE, '\0');
    DWORD n = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), State(dlg)->file);
    for (DWORD at = 0; at < n && names[at]; at += (DWORD)strlen(&names[at]) + 1)
        taken.push_back(&names[at]);
    return taken;
}

// Each dropped path becomes an item saved at once, as if typed in and saved.
// After a refused save the rest are added unsaved, for √ to save later.
static void Manage_AddDropped(HWND dlg, HDROP drop)
{
    ManageDialog *state = State(dlg);
    HWND items = Ctl(dlg, IDC_ITEMS);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(items, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    std::vector<std::string> taken = TakenNames(dlg);
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    int tooLong = 0, last = -1;
    bool saving = true;
    for (UINT i = 0; i < count; i++) {
        char path[VALUE_SIZE];
        // A longer path cut to the buffer would name another file.
        if (DragQueryFileA(drop, i, NULL, 0) >= VALUE_SIZE || !DragQueryFileA(drop, i, path, sizeof path)) {
            tooLong++;
            continue;
        }
        Item *item = ItemFromDroppedPath(path);
        std::string name = UniqueItemName(DroppedItemName(path), taken);
        taken.push_back(name);
        if (saving) {
            Item next = *item;
            next.name = CopyText(name.c_str());
            saving = WriteItem(dlg, item, &next);
            if (!saving)
                free(next.name);
        }
        int image = item->hicon && images ? ImageList_AddIcon(images, item->hicon) : -1;
        state->filling++;
        last = InsertRow(items, RowCount(items) - 1, name.c_str(), (LPARAM)item, image, 0);
        state->filling--;
    }
    if (last >= 0)
        SendMessageA(items, LVM_ENSUREVISIBLE, last, FALSE);
    if (tooLong) {
        std::string text = std::to_string(tooLong) + " 个拖入的路径超过 1023 个字节，没有添加。";
        Ask(dlg, text, MB_OK | MB_ICONWARNING);
    }
}

static INT_PTR Manage_OnDrop(HWND dlg, HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    HWND target = ChildWindowFromPoint(dlg, at);
    if (target == Ctl(dlg, IDC_ITEMS)) {
        Manage_AddDropped(dlg, drop);
        DragFinish(drop);
        return TRUE;
    }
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

// A name typed into the blank row makes a new item: its row becomes the
// selected one, so the form shows it and √ saves it.
static void Manage_OnEndEdit(NMLVDISPINFOA *info)
{
    HWND list = info->hdr.hwndFrom;
    bool items = info->hdr.idFrom == IDC_ITEMS;
    int rows = RowCount(list);
    EndRowEdit(list, info, items ? NewItem : NULL);
    if (items && RowCount(list) > rows && info->item.iItem == rows - 1)
        SelectOnly(list, rows - 1);
}

// Delete: on the item list as ×; on the tag and environment lists it removes
// the selected rows, a change of the form that √ saves.
static void Manage_OnListKey(HWND dlg, const NMLVKEYDOWN *key)
{
    if (key->wVKey != VK_DELETE)
        return;
    if (key->hdr.idFrom == IDC_ITEMS)
        Manage_Delete(dlg);
    else if (key->hdr.idFrom == IDC_TAGS || key->hdr.idFrom == IDC_ENVS)
        DeleteSelectedEntries(key->hdr.hwndFrom);
}

static INT_PTR Manage_OnNotify(HWND dlg, NMHDR *hdr)
{
    switch (hdr->code) {
    case LVN_ITEMCHANGED:
        Manage_OnItemChanged(dlg, (NMLISTVIEW *)hdr);
        return TRUE;
    case LVN_ENDLABELEDITA:
        Manage_OnEndEdit((NMLVDISPINFOA *)hdr);
        // The rows were changed above; the control must not apply the edit itself.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, FALSE);
        return TRUE;
    case LVN_KEYDOWN:
        Manage_OnListKey(dlg, (NMLVKEYDOWN *)hdr);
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

// Closing keeps only what was saved: unsaved changes of the form are asked about.
static INT_PTR Manage_OnClose(HWND dlg)
{
    if (Manage_SettleForm(dlg))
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
    case WM_MANAGE_ASK_SWITCH: return Manage_OnAskSwitch(dlg);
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
