// Times opening the item manager on catalogues of 100, 1,500 and 5,000 items
// (their icons from 30 files' indexes, a tenth with the app icon): creating
// the dialog from its template, filling its lists, showing and painting it.
// Next to it, run in turn, a bare dialog of the same template whose
// initialisation makes the same calls (BareManageProc in bench_bare.h,
// counted against the manager's by guard_manage_open.cpp): its state kept
// and read, the editor mark, the scale kept on the dialog (a property and a
// subclass), the show modes, the three lists' columns and styles at that
// scale, one image list with each distinct icon once, the rows' names copied
// by whole characters and inserted with redrawing off, the blank row
// focused, the first row in view, the item column fitted to the list's width.
// For scale, the rows inserted as the manager once did: each focused, its
// icon added again, painted after each. The dialog needs a display.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "editors/manage_dialog.h"
#include "resources/ids.h"

#include "bench_bare.h"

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

// Opens, shows and paints a dialog of the manager's template; gives the ms.
double TimeOpen(DLGPROC proc, LPARAM param)
{
    double start = Now();
    HWND dlg = BareManageOpen(proc, param);
    if (!dlg)
        Fail("the manager's template did not open");
    double took = Now() - start;
    BareManageClose(dlg);
    return took;
}

double OpenManager()
{
    ManageDialog state = KivoManageState();
    return TimeOpen(ManageDialogProc, (LPARAM)&state);
}

double OpenBare(bool asBefore)
{
    BareManage state = {&g_catalogue, asBefore, 0};
    return TimeOpen(BareManageProc, (LPARAM)&state);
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
