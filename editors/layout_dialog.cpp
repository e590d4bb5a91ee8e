// The menu layout editor: one row per layout code, a preview of the menu the
// rows give, and a save that replaces the launcher menu at once.
#include "editors/layout_dialog.h"

#include "settings/profile.h"
#include "settings/settings_change.h"
#include "editors/dialog_scale.h"
#include "editors/dialog_state.h"
#include "editors/long_save.h"
#include "editors/lists.h"
#include "editors/save_failure.h"
#include "menus/layout_menu.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

enum { LAYOUT_COLUMN_WIDTH = 74 };

static const char *const CODE_LABELS[10] = {
    "项目", "自定义项目", "标签", "自定义标签", "所有标签",
    "", "", "水平分隔条", "垂直分隔条", "垂直分隔",
};

// Editor label of a layout code ("" for "5" and "6"); NULL for a non-digit.
static const char *LayoutCodeLabel(char code)
{
    return code >= '0' && code <= '9' ? CODE_LABELS[code - '0'] : NULL;
}

// Inserts a row for code just after the focused row of list (at the top when
// none has the focus), focused and not selected. -1 for a non-digit, and when
// the list already holds as many codes as a layout string can.
static int AddLayoutRow(HWND list, char code)
{
    const char *label = LayoutCodeLabel(code);
    // The layout string holds at most LAYOUT_SIZE - 1 codes: refuse further
    // adds rather than save a layout that lost its last rows.
    if (!label || RowCount(list) >= LAYOUT_SIZE - 1)
        return -1;
    // No focused row gives -1, so the row goes to the top.
    return InsertRow(list, FocusedRow(list) + 1, label, (LPARAM)(unsigned char)code, -1, LVIS_FOCUSED);
}

void ComposeLayout(HWND list, char *layout)
{
    int count = RowCount(list);
    if (count > LAYOUT_SIZE - 1)
        count = LAYOUT_SIZE - 1;
    for (int row = 0; row < count; row++)
        layout[row] = (char)GetRowRecord(list, row);
    layout[count] = '\0';
}

static LayoutDialog *State(HWND dlg)
{
    return DialogState<LayoutDialog>(dlg);
}

static void Tell(HWND dlg, const std::string &text)
{
    MessageBoxA(dlg, text.c_str(), "Kivo", MB_OK | MB_ICONINFORMATION);
}

const char *EmptyPreviewText(EmptyMenuCause cause)
{
    switch (cause) {
    case EMPTY_NO_ITEMS:
        return "这些行组成的菜单是空的：还没有项目。请先在“管理”中添加项目（可以把文件拖到它左边的列表上）。";
    case EMPTY_NO_LAYOUT:
        return "这些行组成的菜单是空的：还没有行。请单击“全部项目”，或用“添加”下面的按钮添加行。";
    case EMPTY_SHOWS_NO_ITEM:
        break;
    }
    return "这些行组成的菜单是空的：没有一行显示项目。请单击“全部项目”或添加“项目”行；"
           "“自定义项目”行只显示在“自定义”中安排的项目。";
}

static INT_PTR Layout_OnInit(HWND dlg, LayoutDialog *state)
{
    KeepDialogState(dlg, state);
    MarkEditor(dlg);
    KeepDialogScaled(dlg);
    SetupList(GetDlgItem(dlg, IDC_LAYOUT_ROWS), LAYOUT_COLUMN_WIDTH, NULL);
    // Each added row takes the focus and the next goes after it, so replaying
    // the codes in order lists the layout in order.
    for (const char *p = state->catalogue->layout; *p; p++) {
        if (*p >= '0' && *p <= '9')
            SendMessageA(dlg, WM_COMMAND, IDC_ADD_BASE + *p, 0);
    }
    char layout[LAYOUT_SIZE];
    ComposeLayout(GetDlgItem(dlg, IDC_LAYOUT_ROWS), layout);
    state->saved = layout;
    return TRUE;
}

// Shows the menu the rows would give as the launcher menu; an empty one
// would open as nothing at all, so a box says what is missing instead.
static void Layout_Test(HWND dlg)
{
    const LayoutDialog *state = State(dlg);
    POINT origin = {0, 0};
    MapWindowPoints(dlg, NULL, &origin, 1);
    char layout[LAYOUT_SIZE];
    ComposeLayout(GetDlgItem(dlg, IDC_LAYOUT_ROWS), layout);
    HMENU preview = BuildLayoutMenu(state->catalogue, layout, CurrentTagMenu(GetMenu(state->mainWindow)));
    if (preview && GetMenuItemCount(preview) == 0)
        Tell(dlg, EmptyPreviewText(WhyMenuIsEmpty(state->catalogue, layout)));
    else
        // Chosen entries go to the main window as in the launcher menu; the
        // command is posted, so the popup is not needed once tracking returns.
        TrackPopupMenu(preview, 0, origin.x, origin.y, 0, state->mainWindow, NULL);
    // Its "4" entries open the bar's tag menu, which must outlive the preview.
    DestroyMenuSparingSubmenus(preview);
}

// One step for the menu to show every item: a 项目 row, after the focused
// row, for each plain item the rows' 项目 rows leave out. Told when there is
// nothing to add, and when the list is full before all are added.
static void Layout_AddAllItems(HWND dlg)
{
    const Catalogue *cat = State(dlg)->catalogue;
    HWND list = GetDlgItem(dlg, IDC_LAYOUT_ROWS);
    char layout[LAYOUT_SIZE];
    ComposeLayout(list, layout);
    int missing = MissingItemRows(cat, layout);
    if (missing == 0) {
        Tell(dlg, cat->items[0] ? "每个项目都已经有一行“项目”，没有要添加的行。"
                                : "还没有项目：请先在“管理”中添加项目。");
        return;
    }
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    int added = 0;
    while (added < missing && AddLayoutRow(list, '0') >= 0)
        added++;
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
    int focused = FocusedRow(list);
    if (focused >= 0)
        SendMessageA(list, LVM_ENSUREVISIBLE, focused, FALSE);
    if (added < missing)
        Tell(dlg, "布局最多可以有 " + std::to_string(LAYOUT_SIZE - 1) + " 行：只添加了 " + std::to_string(added) +
                      " 行“项目”，还有 " + std::to_string(missing - added) + " 个项目没有行。");
}

// 0 when the file holds layout now, else the error of the write that failed.
// Rows that give what the file was last known to hold are not written: the
// file may have a newer layout since (edited by hand, or held at the last Load).
static DWORD Layout_Write(LayoutDialog *state, const char *layout)
{
    if (state->saved == layout)
        return 0;
    if (DWORD error = ChangeSettings(state->file, [&](const char *path) { return WriteProfileText(APP_SECTION, "menu", layout, path); }))
        return error;
    state->saved = layout;
    return 0;
}

// A failed save leaves the launcher menu as the file has it, and the rows
// as the user left them to save again.
static void Layout_Save(HWND dlg)
{
    if (RefuseDuringLongSave(dlg, "菜单没有保存"))
        return;
    LayoutDialog *state = State(dlg);
    char layout[LAYOUT_SIZE];
    ComposeLayout(GetDlgItem(dlg, IDC_LAYOUT_ROWS), layout);
    bool changed = state->saved != layout;
    if (DWORD error = Layout_Write(state, layout)) {
        ReportSaveFailure(dlg, state->file, error);
        return;
    }
    // Unchanged rows wrote nothing: the menu follows the file's layout, which
    // a 载入 may have made newer than the rows.
    if (changed)
        lstrcpynA(state->catalogue->layout, layout, LAYOUT_SIZE);
    ReplaceLauncherMenu(state->catalogue, GetMenu(state->mainWindow));
    DrawMenuBar(state->mainWindow);
}

static INT_PTR Layout_OnCommand(HWND dlg, WPARAM wp)
{
    HWND list = GetDlgItem(dlg, IDC_LAYOUT_ROWS);
    int command = ClickedControl(wp);
    if (command >= IDC_ADD_0 && command <= IDC_ADD_9) {
        AddLayoutRow(list, (char)(command - IDC_ADD_BASE));
        return TRUE;
    }
    switch (command) {
    case IDC_MOVE_TOP:
    case IDC_MOVE_UP:
    case IDC_MOVE_DOWN:
    case IDC_MOVE_BOTTOM: MoveFocusedRow(list, command); return TRUE;
    case IDC_DELETE:      DeleteSelectedRows(list); return TRUE;
    case IDC_ADD_ALL_ITEMS: Layout_AddAllItems(dlg); return TRUE;
    case IDC_TEST:        Layout_Test(dlg); return TRUE;
    case IDC_SAVE:        Layout_Save(dlg); return TRUE;
    }
    // Enter and Escape (IDOK, IDCANCEL) leave the dialog open.
    return FALSE;
}

// Closing drops the rows not saved.
static INT_PTR Layout_OnClose(HWND dlg)
{
    EndDialog(dlg, 0);
    return TRUE;
}

// Laid out at another scale: the column at its size.
static INT_PTR Layout_OnScaled(HWND dlg)
{
    ScaleListColumn(GetDlgItem(dlg, IDC_LAYOUT_ROWS), LAYOUT_COLUMN_WIDTH);
    return TRUE;
}

INT_PTR CALLBACK LayoutDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return Layout_OnInit(dlg, (LayoutDialog *)lp);
    case WM_COMMAND:    return Layout_OnCommand(dlg, wp);
    case WM_CLOSE:      return Layout_OnClose(dlg);
    case WM_KIVO_SCALED: return Layout_OnScaled(dlg);
    }
    return FALSE;
}

void ShowLayoutDialog(Catalogue *cat, HWND mainWindow)
{
    LayoutDialog state = {cat, mainWindow, SETTINGS_FILE, std::string()};
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_LAYOUT), NULL, LayoutDialogProc, (LPARAM)&state);
}
