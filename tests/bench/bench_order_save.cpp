// Times the save made when the custom order dialog closes, for catalogues of
// several sizes: with nothing changed, after one item was made custom, and
// after the last custom item was moved to the top, which renumbers every
// custom item. For scale, the same sections written key by key blindly.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "editors/lists.h"
#include "editors/order_dialog.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

#include "bench_support.h"

namespace {

const char *const FILE_NAME = ".\\Kivo.ini";

// count items with parameters, two tags and launch counts; every 25th custom.
void WriteSettings(int count)
{
    std::string text = "[Kivo]\r\nmenu=000007111\r\ncustom=group3|group1\r\n";
    char buf[512];
    for (int i = 0; i < count; i++) {
        int n = wsprintfA(buf, "[item %05d]\r\nline=file%d.txt\r\ntag=group%d|kind%d\r\ntime=%d\r\nlast=%d\r\n", i, i,
                          i % 50, i % 10, i % 17 + 1, 1700000000 + (i * 7919) % 31536000);
        text.append(buf, n);
        if (i % 25 == 0) {
            n = wsprintfA(buf, "custom=%d\r\n", i / 25 + 1);
            text.append(buf, n);
        }
    }
    WriteWholeFile(FILE_NAME, text);
}

FILETIME WriteTime()
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(FILE_NAME, GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

HWND g_mainWindow;
OrderDialog g_order = {&g_catalogue, FILE_NAME};

HWND OpenOrderDialog()
{
    return CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, (LPARAM)&g_order);
}

// Closes dlg the way the close box does and returns the milliseconds taken.
double TimedClose(HWND dlg)
{
    double t = Now();
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    double ms = Now() - t;
    DestroyWindow(dlg);
    return ms;
}

void BenchSize(int count)
{
    WriteSettings(count);
    ReloadCatalogue(&g_catalogue, GetMenu(g_mainWindow), FILE_NAME);

    // The first close may bring stored values to the form a save writes
    // (none here); the figures are for the closes after it.
    TimedClose(OpenOrderDialog());

    double open0 = Now();
    HWND dlg = OpenOrderDialog();
    double open = Now() - open0;
    FILETIME before = WriteTime();
    Sleep(20);
    double unchanged = TimedClose(dlg);
    FILETIME after = WriteTime();
    bool rewritten = CompareFileTime(&before, &after) != 0;

    dlg = OpenOrderDialog();
    HWND plain = GetDlgItem(dlg, IDC_ITEMS);
    LVITEMA state = {};
    state.state = state.stateMask = LVIS_SELECTED;
    SendMessageA(plain, LVM_SETITEMSTATE, 0, (LPARAM)&state);
    SendMessageA(dlg, WM_COMMAND, IDC_TO_CUSTOM, 0);
    double moved = TimedClose(dlg);

    // The last custom row has the focus after opening.
    dlg = OpenOrderDialog();
    int customCount = (int)SendMessageA(GetDlgItem(dlg, IDC_CUSTOM_ITEMS), LVM_GETITEMCOUNT, 0, 0);
    SendMessageA(dlg, WM_COMMAND, IDC_MOVE_TOP, 0);
    double renumbered = TimedClose(dlg);

    printf("%5d items: open %7.2f ms | close: nothing changed %9.2f ms (file %s), one item made custom %9.2f ms, "
           "%d custom items renumbered %9.2f ms\n",
           count, open, unchanged, rewritten ? "rewritten" : "untouched", moved, customCount, renumbered);
    fflush(stdout);
}

// Every key of every item written without comparing first. Wine leaves the
// file alone when a written value equals the stored one, so here this costs
// about what reading the keys does.
void BenchKeyByKey(int count)
{
    WriteSettings(count);
    ReloadCatalogue(&g_catalogue, GetMenu(g_mainWindow), FILE_NAME);
    static const char *const keys[] = {"cmd", "line", "path", "env", "tag", "icon", "show", "custom", "time", "last"};
    double t = Now();
    for (int i = 0; i < ITEM_SLOTS && g_catalogue.items[i]; i++) {
        const Item *item = g_catalogue.items[i];
        char num[16];
        const char *values[10] = {item->cmd, item->line, item->path, item->env, item->tag, item->icon};
        std::string show = item->show == SHOW_DEFAULT ? "" : (wsprintfA(num, "%d", item->show), num);
        values[6] = show.empty() ? NULL : show.c_str();
        std::string custom = item->custom ? (wsprintfA(num, "%d", item->custom), num) : "";
        values[7] = custom.empty() ? NULL : custom.c_str();
        std::string time = item->time ? (wsprintfA(num, "%d", item->time), num) : "";
        values[8] = time.empty() ? NULL : time.c_str();
        std::string last = item->last ? (wsprintfA(num, "%d", item->last), num) : "";
        values[9] = last.empty() ? NULL : last.c_str();
        for (int k = 0; k < 10; k++)
            WritePrivateProfileStringA(item->name, keys[k], values[k], FILE_NAME);
    }
    printf("%5d items: ten profile writes per item, values unchanged, no comparison %9.2f ms\n", count, Now() - t);
    fflush(stdout);
}

} // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-order");

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HMENU bar = LoadMenuBar();
    g_mainWindow = CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, NULL, bar, NULL, NULL);

    printf("Closing the custom order dialog (every item's section saved, \"custom\" written):\n");
    for (int count : {100, 1000, 5000})
        BenchSize(count);
    printf("For scale:\n");
    BenchKeyByKey(100);
    BenchKeyByKey(1000);

    DestroyWindow(g_mainWindow);
    LeaveScratchFolder(&folder);
    return 0;
}
