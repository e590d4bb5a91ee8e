// Times closing the custom order dialog (its close box: the save, then the
// dialog ends), for catalogues of 100, 1,000 and 5,000 items of which every
// 25th is custom (N = 4, 40, 200 custom items), each next to a bare dialog of
// the same template holding the same rows, closed in turn with Kivo's
// (BareOrderDialogClose):
// - closing with nothing changed. Each side: the closing mark set, the tag
//   rows' texts and every row's record read once (each rank the records
//   keep, which tells that none differs), no call on the file.
// - closing after the last custom item was moved to the top, which renumbers
//   all N custom items. Each side: every row's record read once, the file's
//   section names read and folded, then one
//   change (BareChange: the file checked for writing and read whole, a new
//   copy written and dated, its section names and last section read, the
//   copy flushed and read whole, the file read again and the copy moved over
//   it) whose writes run on a worker thread while the dialog, shut to input,
//   runs its messages: each of the N ranks gets one GetPrivateProfileStringA
//   (does the key hold it already) and one WritePrivateProfileStringA (every
//   write rewrites the whole copy); from half a second on a progress bar
//   shown and set every 100 ms. The figure runs until the dialog has ended,
//   the file holding the ranks. Beside it, for reference: the same ranks
//   patched by hand into the file's bytes, read once, and written, flushed
//   and moved (BarePatch).
// The dialogs are opened and changed outside the figures. The call counts
// are checked by the unit tests (CloseMakesTheCallsOfTheBenchmarksBareSide).
// For scale, the same sections written key by key blindly. The dialogs need
// a display: without one the benchmark fails.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <algorithm>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/order.h"
#include "catalogue/records.h"
#include "editors/lists.h"
#include "editors/order_dialog.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

#include "bench_bare.h"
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

std::string ReadWholeFile(const char *file)
{
    std::string text;
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    char buf[65536];
    DWORD got;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &got, NULL) && got)
        text.append(buf, got);
    CloseHandle(h);
    return text;
}

HWND g_mainWindow;
OrderDialog g_order = {&g_catalogue, FILE_NAME, {}, std::string()};

HWND OpenOrderDialog()
{
    HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, OrderDialogProc, (LPARAM)&g_order);
    if (!dlg)
        Fail("the custom order dialog could not be created (is there a display?)");
    return dlg;
}

int CustomRows(HWND dlg)
{
    return (int)SendMessageA(GetDlgItem(dlg, IDC_CUSTOM_ITEMS), LVM_GETITEMCOUNT, 0, 0);
}

enum Change { NOTHING, MOVED_TO_TOP };

// Opens the dialog on the catalogue of the file and makes the change.
HWND OpenAndChange(Change change)
{
    HWND dlg = OpenOrderDialog();
    if (CustomRows(dlg) == 0)
        Fail("the custom order dialog shows no custom items");
    // The last custom row has the focus after opening.
    if (change == MOVED_TO_TOP)
        SendMessageA(dlg, WM_COMMAND, IDC_MOVE_TOP, 0);
    return dlg;
}

// Closes dlg the way the close box does, runs its messages (as its modal
// loop would) until the close is over, and returns the milliseconds taken.
double TimedClose(HWND dlg)
{
    double t = Now();
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    while (IsEditorClosing(dlg)) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    double ms = Now() - t;
    DestroyWindow(dlg);
    return ms;
}

// Opens the bare dialog on the rows Kivo's dialog shows after the change,
// closes it as Kivo's close would go and returns the milliseconds taken.
double TimedBareClose(Change change, const std::vector<RankWrite> &writes)
{
    HWND kivo = OpenAndChange(change);
    HWND bare = OpenBareOrderDialog(kivo);
    if (!bare)
        Fail("the bare order dialog could not be created");
    DestroyWindow(kivo);
    *BareOrderCloseNext() = {writes, FILE_NAME};
    return TimedClose(bare);
}

// The ranks the file gives each item section, by section.
std::vector<RankWrite> Ranks(const Catalogue *cat)
{
    std::vector<RankWrite> ranks;
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        const char *section = cat->items[i]->name;
        ranks.push_back({section, (int)GetPrivateProfileIntA(section, "custom", 0, FILE_NAME)});
    }
    return ranks;
}

// The ranks that differ between before and after, in the dialog's save order:
// the custom rows top to bottom, which is the new rank's order.
std::vector<RankWrite> Changed(const std::vector<RankWrite> &before, const std::vector<RankWrite> &after)
{
    std::vector<RankWrite> changed;
    for (size_t i = 0; i < before.size(); i++) {
        if (before[i].rank != after[i].rank)
            changed.push_back(after[i]);
    }
    std::sort(changed.begin(), changed.end(), [](const RankWrite &a, const RankWrite &b) { return a.rank < b.rank; });
    return changed;
}

void BenchSize(int count, int rounds)
{
    WriteSettings(count);
    AgeFile(FILE_NAME);
    ReloadCatalogue(&g_catalogue, GetMenu(g_mainWindow), FILE_NAME);
    // The first close may bring stored values to the form a save writes
    // (none here) and makes the backup; the figures are for the closes after it.
    TimedClose(OpenOrderDialog());
    const std::string start = ReadWholeFile(FILE_NAME);
    const std::vector<RankWrite> before = Ranks(&g_catalogue);
    std::vector<std::pair<Item *, int>> records;
    for (int i = 0; g_catalogue.items[i]; i++)
        records.push_back({g_catalogue.items[i], g_catalogue.items[i]->custom});
    // The file and the records as the reload left them; cheaper than a reload.
    auto restore = [&] {
        WriteWholeFile(FILE_NAME, start);
        AgeFile(FILE_NAME);
        for (auto &r : records)
            r.first->custom = r.second;
        SortItems(&g_catalogue);
    };

    printf("%d items, %d custom\n", count, (count + 24) / 25);
    for (Change change : {NOTHING, MOVED_TO_TOP}) {
        // One close untimed for the ranks it writes, which the bare loop writes too.
        restore();
        TimedClose(OpenAndChange(change));
        const std::vector<RankWrite> writes = Changed(before, Ranks(&g_catalogue));
        if ((change == NOTHING) != writes.empty())
            Fail(change == NOTHING ? "closing with nothing changed wrote ranks" : "the move wrote no rank");
        Paired p = Alternate(
            rounds,
            [&] {
                restore();
                return TimedClose(OpenAndChange(change));
            },
            [&] {
                restore();
                return TimedBareClose(change, writes);
            });
        char what[96];
        if (change == NOTHING)
            wsprintfA(what, "close, nothing changed");
        else
            wsprintfA(what, "close, one moved to the top (%d ranks written)", (int)writes.size());
        PrintPaired(what, p);
        if (change == NOTHING)
            continue;
        std::vector<double> patched;
        std::vector<PatchWrite> patch;
        for (const RankWrite &w : writes)
            patch.push_back({w.section, "custom", std::to_string(w.rank)});
        for (int i = 0; i < rounds; i++) {
            restore();
            patched.push_back(BarePatch(patch));
        }
        PrintReference("the same ranks patched by hand", patched);
    }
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
    g_mainWindow = CreateHiddenMainWindow();

    printf("Closing the custom order dialog (the ranks that changed written):\n");
    PrintPairedHeader();
    BenchSize(100, 7);
    BenchSize(1000, 5);
    BenchSize(5000, 3);
    printf("For scale:\n");
    BenchKeyByKey(100);
    BenchKeyByKey(1000);

    DestroyWindow(g_mainWindow);
    LeaveScratchFolder(&folder);
    return 0;
}
