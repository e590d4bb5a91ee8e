// Times opening the item manager on catalogues of 100, 1,500 and 5,000 items
// (their icons from 30 files' indexes, a tenth with the app icon): creating
// the dialog from its template, filling its lists, showing and painting it.
// Next to it, run in turn, a bare dialog of the same template whose
// initialisation makes the same calls: the scale kept on the dialog (a
// property and a subclass), the show modes, the three lists' columns and
// styles at that scale, one image list with each distinct icon once, the rows
// inserted with redrawing off, the blank row focused, the first row in view,
// the item column fitted to the list's width.
// For scale, the rows inserted as the manager once did: each focused, its
// icon added again, painted after each. The dialog needs a display.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string>
#include <unordered_map>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "editors/manage_dialog.h"
#include "resources/ids.h"

#include "bench_support.h"

namespace {

void WriteSettings(int count)
{
    std::string text = "[Kivo]\r\nmenu=0\r\n";
    char buf[256];
    for (int i = 0; i < count; i++) {
        int n = i % 10 == 0 ? wsprintfA(buf, "[item %05d]\r\n", i)
                            : wsprintfA(buf, "[item %05d]\r\nicon=shell32.dll,%d\r\n", i, i % 30);
        text.append(buf, n);
    }
    WriteWholeFile(SETTINGS_FILE, text);
    AgeFile(SETTINGS_FILE);
}

void Column(HWND list, int width, const char *heading)
{
    RECT area;
    if (GetClientRect(list, &area) && area.right > 0 && width > area.right)
        width = area.right;
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH | (heading ? LVCF_TEXT : 0);
    col.cx = width;
    col.pszText = (char *)heading;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

void InsertBare(HWND list, int pos, const char *text, LPARAM record, int image, UINT state)
{
    SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    item.iItem = pos;
    item.pszText = (char *)text;
    item.lParam = record;
    item.iImage = image >= 0 ? image : I_IMAGENONE;
    item.state = state;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

bool g_asBefore;

LRESULT CALLBACK PassOn(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    return DefSubclassProc(wnd, msg, wp, lp);
}

// The manager's columns and icons at the DPI it keeps on the dialog.
int KeptDpi(HWND dlg)
{
    return (int)(INT_PTR)GetPropA(dlg, "KivoDpi");
}

void SetupBare(HWND dlg)
{
    HDC screen = GetDC(NULL);
    SetPropA(dlg, "KivoDpi", (HANDLE)(INT_PTR)GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(NULL, screen);
    SetWindowSubclass(dlg, PassOn, 1, 0);
    for (int i = 0; i < SHOW_MODE_COUNT; i++)
        SendDlgItemMessageA(dlg, IDC_SHOW, CB_ADDSTRING, 0, (LPARAM)SHOW_MODE_NAMES[i]);
    Column(GetDlgItem(dlg, IDC_TAGS), MulDiv(77, KeptDpi(dlg), 96), "标签");
    Column(GetDlgItem(dlg, IDC_ENVS), MulDiv(324, KeptDpi(dlg), 96), "环境变量");
    // Fitted once filled; the manager of before had it 77 pixels wide.
    Column(GetDlgItem(dlg, IDC_ITEMS), g_asBefore ? MulDiv(77, KeptDpi(dlg), 96) : 0, NULL);
}

// The same calls as the manager, written out.
void FillBare(HWND items)
{
    std::unordered_map<HICON, int> imageOf;
    int count = 0;
    for (; count < ITEM_SLOTS && g_catalogue.items[count]; count++)
        if (g_catalogue.items[count]->hicon)
            imageOf.emplace(g_catalogue.items[count]->hicon, -1);
    int size = MulDiv(16, KeptDpi(GetParent(items)), 96);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24, (int)imageOf.size(), 4);
    SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    SendMessageA(items, WM_SETREDRAW, FALSE, 0);
    SendMessageA(items, LVM_SETITEMCOUNT, count + 1, 0);
    for (int i = 0; i < count; i++) {
        Item *item = g_catalogue.items[i];
        int image = -1;
        if (item->hicon) {
            int &added = imageOf[item->hicon];
            if (added < 0) {
                int cx, cy;
                ImageList_GetIconSize(images, &cx, &cy);
                added = ImageList_AddIcon(images, item->hicon);
            }
            image = added;
        }
        InsertBare(items, i, item->name, (LPARAM)item, image, 0);
    }
    InsertBare(items, count, "", 0, -1, LVIS_FOCUSED);
    SendMessageA(items, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(items, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items, NULL, TRUE);
    RECT area;
    GetClientRect(items, &area);
    SendMessageA(items, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(area.right - area.left, 0));
}

// As the manager filled its list before: every row focused and its icon added.
void FillAsBefore(HWND items)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 0, 0);
    SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    int count = 0;
    for (; count < ITEM_SLOTS && g_catalogue.items[count]; count++) {
        Item *item = g_catalogue.items[count];
        int image = item->hicon ? ImageList_AddIcon(images, item->hicon) : -1;
        InsertBare(items, count, item->name, (LPARAM)item, image, LVIS_FOCUSED);
    }
    InsertBare(items, count, "", 0, -1, LVIS_FOCUSED);
}

INT_PTR CALLBACK BareProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    SetupBare(dlg);
    if (g_asBefore)
        FillAsBefore(GetDlgItem(dlg, IDC_ITEMS));
    else
        FillBare(GetDlgItem(dlg, IDC_ITEMS));
    return TRUE;
}

// Opens, shows and paints a dialog of the manager's template; gives the ms.
double TimeOpen(DLGPROC proc, LPARAM param)
{
    double start = Now();
    HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, proc, param);
    if (!dlg)
        Fail("the manager's template did not open");
    ShowWindow(dlg, SW_SHOWNA);
    UpdateWindow(dlg);
    UpdateWindow(GetDlgItem(dlg, IDC_ITEMS));
    double took = Now() - start;
    DestroyWindow(dlg);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    return took;
}

double OpenManager()
{
    ManageDialog state = {};
    state.catalogue = &g_catalogue;
    state.file = SETTINGS_FILE;
    return TimeOpen(ManageDialogProc, (LPARAM)&state);
}

double OpenBare(bool asBefore)
{
    g_asBefore = asBefore;
    return TimeOpen(BareProc, 0);
}

} // namespace

int main()
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    LoadAppIcon();
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-manage");
    printf("Opening the item manager\n");
    PrintPairedHeader();
    for (int count : {100, 1500, 5000}) {
        WriteSettings(count);
        ClearCatalogue(&g_catalogue);
        if (!LoadCatalogue(&g_catalogue, SETTINGS_FILE) || !g_catalogue.items[count - 1])
            Fail("the catalogue did not load");
        int rounds = count > 1500 ? 5 : 11;
        char what[80];
        snprintf(what, sizeof what, "%d items", count);
        PrintPaired(what, Alternate(rounds, OpenManager, [] { return OpenBare(false); }));
        if (count <= 1500) {
            snprintf(what, sizeof what, "%d items, bare filled as before (for scale)", count);
            PrintPaired(what, Alternate(3, OpenManager, [] { return OpenBare(true); }));
        }
    }
    LeaveScratchFolder(&folder);
    return 0;
}
