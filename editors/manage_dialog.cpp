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
#include <time.h>
#include <functional>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/dpi.h"
#include "catalogue/joined.h"
#include "catalogue/icons.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "catalogue/records.h"
#include "editors/dialog_scale.h"
#include "editors/dialog_state.h"
#include "editors/dropped.h"
#include "editors/lists.h"
#include "editors/long_save.h"
#include "editors/save_failure.h"
#include "editors/session_end.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"
#include "resources/messages.h"

enum { MANAGE_TAG_COLUMN_WIDTH = 77, MANAGE_ENV_COLUMN_WIDTH = 324 };

// What Windows shows beside the dialog while it holds the session's end.
const char UNSAVED_REASON[] = "“管理”中有未保存的修改。";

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

// The size of the icons of the item list and the form at the dialog's scale.
static int IconSize(HWND dlg)
{
    return SmallIconSize(DialogDpi(dlg));
}

// The form's icon is a record's 16x16 one (or one made for a picked spec,
// which a save hands to the record), shown at the dialog's scale. Icons are
// shared and never released, so the previous one is never destroyed here.
static void ShowFormIcon(HWND dlg, HICON icon)
{
    State(dlg)->formIcon = icon;
    SendDlgItemMessageA(dlg, IDC_ITEM_ICON, STM_SETICON, (WPARAM)SameIconAt(icon, IconSize(dlg)), 0);
}

// Appends the picture of a record's 16x16 icon to the item list's images at
// their size; gives its index.
static int AddListImage(HWND dlg, HIMAGELIST images, HICON icon)
{
    int width = 16, height = 16;
    ImageList_GetIconSize(images, &width, &height);
    int image = ImageList_AddIcon(images, SameIconAt(icon, width));
    if (image >= 0)
        State(dlg)->images.push_back(icon);
    return image;
}

// Fills the manager's item list from cat: a row per item with its icon (each
// distinct icon added to the list's images once), then the blank row, which
// has the focus; the first row is in view and nothing is selected.
static void FillItemList(HWND dlg, HWND items, const Catalogue *cat)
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
    int size = IconSize(dlg);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24, (int)imageOf.size(), 4);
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
                added = AddListImage(dlg, images, item->hicon);
            image = added;
        }
        InsertRow(items, i, item->name, (LPARAM)item, image, 0);
    }
    InsertRow(items, count, "", 0, -1, LVIS_FOCUSED);
    SendMessageA(items, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(items, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items, NULL, TRUE);
}

// The item column takes the list's whole width (less the scroll bar's while
// the rows need one), so a name is cut only where the list ends. Fitted
// again whenever rows come or go, as the scroll bar may come or go with them.
static void FitItemColumn(HWND items)
{
    RECT area;
    GetClientRect(items, &area);
    SendMessageA(items, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(area.right - area.left, 0));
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
    MarkEditor(dlg);
    KeepDialogScaled(dlg);
    const Catalogue *cat = state->catalogue;
    state->filling++;

    for (int i = 0; i < SHOW_MODE_COUNT; i++)
        SendDlgItemMessageA(dlg, IDC_SHOW, CB_ADDSTRING, 0, (LPARAM)SHOW_MODE_NAMES[i]);

    HWND items = Ctl(dlg, IDC_ITEMS);
    SetupList(Ctl(dlg, IDC_TAGS), MANAGE_TAG_COLUMN_WIDTH, "标签");
    SetupList(Ctl(dlg, IDC_ENVS), MANAGE_ENV_COLUMN_WIDTH, "环境变量");
    SetupList(items, 0, NULL);

    FillItemList(dlg, items, cat);
    FitItemColumn(items);

    state->filling--;
    return TRUE;
}

// Laid out at another scale: the lists' columns and the icons at its size,
// the rows keeping their images.
static INT_PTR Manage_OnScaled(HWND dlg)
{
    ManageDialog *state = State(dlg);
    HWND items = Ctl(dlg, IDC_ITEMS);
    ScaleListColumn(Ctl(dlg, IDC_TAGS), MANAGE_TAG_COLUMN_WIDTH);
    ScaleListColumn(Ctl(dlg, IDC_ENVS), MANAGE_ENV_COLUMN_WIDTH);
    int size = IconSize(dlg);
    std::vector<HICON> pictures;
    pictures.swap(state->images);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24, (int)pictures.size(), 4);
    for (HICON icon : pictures)
        AddListImage(dlg, images, icon);
    HIMAGELIST old = (HIMAGELIST)SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    if (old && old != images)
        ImageList_Destroy(old);
    // Fitted once the rows have their new height: the scroll bar they need
    // may have come or gone with it.
    FitItemColumn(items);
    ShowFormIcon(dlg, state->formIcon);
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

// What was saved or deleted shows at once: the menus are built again from
// the catalogue in memory, as the layout editor's save replaces the
// launcher menu. Nothing is read from the file.
static void Manage_ShowInMenus(HWND dlg)
{
    const ManageDialog *state = State(dlg);
    if (!state->mainWindow)
        return;
    RebuildMenus(state->catalogue, GetMenu(state->mainWindow));
    // A hidden window's bar is drawn when it shows.
    if (IsWindowVisible(state->mainWindow))
        DrawMenuBar(state->mainWindow);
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
    text += count == 1 ? "\r\n\r\n它的设置将从 Kivo.ini 中删除。" : "\r\n\r\n它们的设置将从 Kivo.ini 中删除。";
    return Ask(dlg, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

static void Manage_Delete(HWND dlg)
{
    HWND items = Ctl(dlg, IDC_ITEMS);
    if (!ConfirmDelete(dlg) || RefuseDuringLongSave(dlg, "项目没有删除"))
        return;
    bool removed = false;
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
            // the one the menus launch now: both go.
            item->removed = true;
            RemoveSectionRecords(State(dlg)->catalogue, item->name);
            removed = true;
        }
        SendMessageA(items, LVM_DELETEITEM, row, 0);
    }
    FitItemColumn(items);
    if (removed)
        Manage_ShowInMenus(dlg);
}

// Writes next, a changed copy of item, and makes it the record, the one of
// its section in the catalogue; false (told in a message box) when the file
// refused it: item then stays as it was. Every save of the dialog goes
// through here; the caller rebuilds the menus once for all it saved.
static bool WriteItem(HWND dlg, Item *item, Item *next)
{
    const ManageDialog *state = State(dlg);
    Catalogue *cat = state->catalogue;
    // A row renamed in place is saved under its new name while the section
    // of the old name stays in the file: so does a record of it, in the
    // place the renamed one held.
    Item *previous = NULL;
    if (item->name && next->name && FoldedSectionName(item->name) != FoldedSectionName(next->name) &&
        InCatalogue(cat, item)) {
        previous = NewItem();
        *previous = *item;
    }
    // Only the keys the form changed: the file may hold newer values than the
    // record (edited by hand, or held at the last Load).
    DWORD error = ChangeSettings(state->file, [&](const char *path) { return SaveItemChanges(next, item, path); });
    if (!error) {
        next->removed = false;      // its section is in the file again
        *item = *next;
        // As a load would have it now: the record of its section, in the
        // menus and the find window once they are rebuilt.
        if (previous)
            ReplaceRecord(cat, item, previous);
        PlaceRecord(cat, item);
        return true;
    }
    free(previous);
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
    if (RefuseDuringLongSave(dlg, "修改没有保存"))
        return false;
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
    next.hicon = state->formIcon;
    next.tag = JoinListRows(Ctl(dlg, IDC_TAGS));
    next.env = JoinListRows(Ctl(dlg, IDC_ENVS));
    next.icon = state->iconSpec.empty() ? NULL : CopyText(state->iconSpec.c_str());
    if (WriteItem(dlg, item, &next)) {
        Manage_ShowInMenus(dlg);
        return true;
    }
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
// drop them (true) or stay (false). True at once when there are none. Once
// answered, the end of the session is no longer held for them.
static bool Manage_SettleForm(HWND dlg)
{
    if (!FormChanged(dlg))
        return true;
    State(dlg)->asking = true;
    std::string text = "“" + FormName(dlg) + "”的修改还没有保存。\r\n\r\n保存这些修改吗？";
    int answer = Ask(dlg, text, MB_YESNOCANCEL | MB_ICONQUESTION);
    bool settled = answer == IDNO || (answer == IDYES && Manage_SaveForm(dlg));
    State(dlg)->asking = false;
    ReleaseSessionEnd(dlg);
    return settled;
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
    LaunchOutcome outcome = StartItem(&scratch, State(dlg)->file, (int)time(NULL));
    const ManageDialog *state = State(dlg);
    // The scratch item has no name, so no launch is counted; the notice still
    // names the item the form shows.
    if (!outcome.started && state->showNotice)
        state->showNotice(FailureNotice(FormName(dlg).c_str(), outcome.reason, outcome.path).c_str());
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
    // The whole list, however long: a name past the first read's room is taken too.
    NameList sections = ReadNameList(State(dlg)->file);
    taken.insert(taken.end(), sections.names.begin(), sections.names.end());
    return taken;
}

// Tells what a drop could not do: its save that the file refused (once, the
// rows staying unsaved for √ to save later), paths too long to take.
static void Manage_TellDropped(HWND dlg, DWORD error)
{
    ManageDialog *state = State(dlg);
    if (error)
        ReportSaveFailure(dlg, state->file, error);
    if (state->droppedTooLong) {
        std::string text = std::to_string(state->droppedTooLong) + " 个拖入的路径超过 1023 个字节，没有添加。";
        state->droppedTooLong = 0;
        Ask(dlg, text, MB_OK | MB_ICONWARNING);
    }
    EndLongSave(dlg);
}

// The save of a drop is over: its records take their names once Kivo.ini
// holds them; after a failure they stay without, as rows typed in and not
// saved. What could not be done is told now, or later.
static void Manage_DropSaved(HWND dlg, DWORD error, bool tellLater)
{
    ManageDialog *state = State(dlg);
    for (auto &d : state->dropped) {
        if (error) {
            free(d.second.name);
            continue;
        }
        d.second.removed = false;
        *d.first = d.second;
        PlaceRecord(state->catalogue, d.first);
    }
    bool saved = !error && !state->dropped.empty();
    state->dropped.clear();
    if (saved)
        Manage_ShowInMenus(dlg);
    if (error || state->droppedTooLong)
        TellLongSaveOutcome(dlg, error, tellLater, WM_MANAGE_TELL_DROP_FAILURE, Manage_TellDropped);
    else
        EndLongSave(dlg);
}

static INT_PTR Manage_OnSaveDone(HWND dlg, bool tellLater)
{
    if (LongSaveWritesPending(dlg))
        Manage_DropSaved(dlg, FinishLongSave(dlg), tellLater);
    return TRUE;
}

// Where the bar of a long drop lies: across the middle of the dialog.
static const RECT DROP_PROGRESS_AREA = {6, 62, 256, 74};

// Each dropped path becomes an item, as if typed in and saved: read here
// (shortcuts through the shell's link interface) and shown in a row at once,
// then all of them saved in one change whose writes run on a worker thread,
// so a drop of hundreds keeps the tray answering and shows its progress. The
// records take their names once Kivo.ini holds them.
static void Manage_AddDropped(HWND dlg, HDROP drop)
{
    ManageDialog *state = State(dlg);
    HWND items = Ctl(dlg, IDC_ITEMS);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(items, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    std::vector<std::string> taken = TakenNames(dlg);
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    int last = -1;
    state->dropped.clear();
    state->droppedTooLong = 0;
    for (UINT i = 0; i < count; i++) {
        char path[VALUE_SIZE];
        // A longer path cut to the buffer would name another file.
        if (DragQueryFileA(drop, i, NULL, 0) >= VALUE_SIZE || !DragQueryFileA(drop, i, path, sizeof path)) {
            state->droppedTooLong++;
            continue;
        }
        Item *item = ItemFromDroppedPath(path);
        std::string name = UniqueItemName(DroppedItemName(path), taken);
        taken.push_back(name);
        Item next = *item;
        next.name = CopyText(name.c_str());
        state->dropped.push_back({item, next});
        int image = item->hicon && images ? AddListImage(dlg, images, item->hicon) : -1;
        state->filling++;
        last = InsertRow(items, RowCount(items) - 1, name.c_str(), (LPARAM)item, image, 0);
        state->filling--;
    }
    FitItemColumn(items);
    if (last >= 0)
        SendMessageA(items, LVM_ENSUREVISIBLE, last, FALSE);
    std::vector<Item> saves;
    for (const auto &d : state->dropped)
        saves.push_back(d.second);
    LongSaveWrites writes = [saves](const char *path, const std::function<void()> &step) -> DWORD {
        for (const Item &item : saves) {
            if (!SaveItem(&item, path))
                return FailedWriteError();
            step();
        }
        return 0;
    };
    LongSaveProgress progress = {(int)saves.size(), DROP_PROGRESS_AREA, state->progressAfterMs};
    DWORD error = saves.empty() ? 0 : StartLongSave(dlg, state->file, writes, progress);
    if (saves.empty() || error)
        Manage_DropSaved(dlg, error, false);
}

static INT_PTR Manage_OnDrop(HWND dlg, HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    HWND target = ChildWindowFromPoint(dlg, at);
    if (target == Ctl(dlg, IDC_ITEMS)) {
        if (!RefuseDuringLongSave(dlg, "拖入的文件没有添加"))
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
    if (!items)
        return;
    if (RowCount(list) != rows)
        FitItemColumn(list);
    if (RowCount(list) > rows && info->item.iItem == rows - 1)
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

// The end of the session with unsaved changes in the form is held, as
// Windows programs with unsaved work hold it, and the question comes
// forward; an unchanged form lets the session end.
static INT_PTR Manage_OnQueryEndSession(HWND dlg)
{
    // A drop's save, or another editor's, is written whole first.
    FinishLongSaveNow();
    // An ended dialog is hidden until its modal loop returns: it keeps nothing.
    if (!IsWindowVisible(dlg) || !FormChanged(dlg))
        return AnswerQueryEndSession(dlg, true);
    HoldSessionEnd(dlg, UNSAVED_REASON);
    PostMessageA(dlg, WM_MANAGE_SETTLE_FOR_END, 0, 0);
    return AnswerQueryEndSession(dlg, false);
}

// A held session end asks what the close box asks, over the dialog brought
// forward: 是 saves and 否 drops the changes, and the dialog closes; 取消
// keeps it open with them. After any answer the session may end. A box the
// dialog shows already is brought forward instead.
static INT_PTR Manage_OnSettleForEnd(HWND dlg)
{
    if (IsIconic(dlg))
        ShowWindow(dlg, SW_RESTORE);
    HWND front = GetLastActivePopup(dlg);
    SetForegroundWindow(front ? front : dlg);
    if (!FormChanged(dlg))
        ReleaseSessionEnd(dlg);
    else if (!State(dlg)->asking && front == dlg)
        Manage_OnClose(dlg);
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
    case WM_QUERYENDSESSION: return Manage_OnQueryEndSession(dlg);
    case WM_MANAGE_SETTLE_FOR_END: return Manage_OnSettleForEnd(dlg);
    case WM_KIVO_LONG_SAVE_DONE: return Manage_OnSaveDone(dlg, wp != 0);
    case WM_MANAGE_TELL_DROP_FAILURE: Manage_TellDropped(dlg, (DWORD)wp); return TRUE;
    case WM_DESTROY:    ReleaseSessionEnd(dlg); return FALSE;
    case WM_KIVO_SCALED: return Manage_OnScaled(dlg);
    }
    return FALSE;
}

void ShowManageDialog(Catalogue *cat, HWND mainWindow, void (*showNotice)(const char *text))
{
    ManageDialog state = {};
    state.catalogue = cat;
    state.mainWindow = mainWindow;
    state.file = SETTINGS_FILE;
    state.showNotice = showNotice;
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, ManageDialogProc, (LPARAM)&state);
}
