// Times the save made when the custom order dialog closes, for catalogues of
// several sizes: with nothing changed, after one item was made custom, and
// after the last custom item was moved to the top, which renumbers every
// custom item; each next to a bare loop of the profile calls the save makes,
// run in turn with Kivo's. For scale, the same sections written key by key
// blindly. The dialog needs a display: without one the benchmark fails.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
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

enum Change { NOTHING, ONE_MADE_CUSTOM, RENUMBERED };

// Opens the dialog on the catalogue of the file and makes the change.
HWND OpenAndChange(Change change)
{
    HWND dlg = OpenOrderDialog();
    int custom = CustomRows(dlg);
    if (custom == 0)
        Fail("the custom order dialog shows no custom items");
    if (change == ONE_MADE_CUSTOM) {
        LVITEMA state = {};
        state.state = state.stateMask = LVIS_SELECTED;
        SendMessageA(GetDlgItem(dlg, IDC_ITEMS), LVM_SETITEMSTATE, 0, (LPARAM)&state);
        SendMessageA(dlg, WM_COMMAND, IDC_TO_CUSTOM, 0);
        if (CustomRows(dlg) != custom + 1)
            Fail("no item was made custom");
    } else if (change == RENUMBERED) {
        // The last custom row has the focus after opening.
        SendMessageA(dlg, WM_COMMAND, IDC_MOVE_TOP, 0);
    }
    return dlg;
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

// The ranks the file gives each section, in plan order.
std::vector<int> Ranks(const LoadPlan &plan)
{
    std::vector<int> ranks;
    for (const std::string &section : plan.sections)
        ranks.push_back((int)GetPrivateProfileIntA(section.c_str(), "custom", 0, FILE_NAME));
    return ranks;
}

// The save's profile calls made bare: the section names, each section's key
// names and a read of each listed key, the ranks that changed written (last,
// as the dialog saves its custom rows last), the custom tag order read.
double BareClose(const LoadPlan &plan, const std::vector<int> &before, const std::vector<int> &after)
{
    static std::vector<char> names(SECTION_NAMES_SIZE);
    char value[VALUE_SIZE], list[4096];
    double t = Now();
    GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, FILE_NAME);
    for (int pass = 0; pass < 2; pass++) {
        for (size_t s = 0; s < plan.sections.size(); s++) {
            bool changed = before[s] != after[s];
            if (changed != (pass == 1))
                continue;
            const char *section = plan.sections[s].c_str();
            GetPrivateProfileStringA(section, NULL, "", list, sizeof list, FILE_NAME);
            for (const KeyRead &k : plan.reads[s])
                GetPrivateProfileStringA(section, k.key, "\n#", value, VALUE_SIZE, FILE_NAME);
            if (changed) {
                wsprintfA(value, "%d", after[s]);
                WritePrivateProfileStringA(section, "custom", after[s] ? value : NULL, FILE_NAME);
            }
        }
    }
    GetPrivateProfileStringA(APP_SECTION, "custom", "\n#", value, VALUE_SIZE, FILE_NAME);
    return Now() - t;
}

void BenchSize(int count, int rounds)
{
    WriteSettings(count);
    AgeFile(FILE_NAME);
    ReloadCatalogue(&g_catalogue, GetMenu(g_mainWindow), FILE_NAME);
    // The first close may bring stored values to the form a save writes
    // (none here); the figures are for the closes after it.
    TimedClose(OpenOrderDialog());
    const std::string start = ReadWholeFile(FILE_NAME);
    const LoadPlan plan = PlanLoad(FILE_NAME, &g_catalogue);
    const std::vector<int> before = Ranks(plan);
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

    printf("%d items\n", count);
    static const char *const names[] = {"close, nothing changed", "close, one item made custom",
                                        "close, custom items renumbered"};
    for (Change change : {NOTHING, ONE_MADE_CUSTOM, RENUMBERED}) {
        // One close untimed for the ranks it writes, which the bare loop writes too.
        restore();
        TimedClose(OpenAndChange(change));
        const std::vector<int> after = Ranks(plan);
        int written = 0;
        for (size_t i = 0; i < before.size(); i++)
            written += before[i] != after[i];
        if ((change == NOTHING) != (written == 0))
            Fail(change == NOTHING ? "closing with nothing changed wrote ranks" : "the change wrote no rank");
        Paired p = Alternate(
            rounds,
            [&] {
                restore();
                return TimedClose(OpenAndChange(change));
            },
            [&] {
                restore();
                return BareClose(plan, before, after);
            });
        char what[96];
        wsprintfA(what, "%s (%d ranks written)", names[change], written);
        PrintPaired(what, p);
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
    HMENU bar = LoadMenuBar();
    g_mainWindow = CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, NULL, bar, NULL, NULL);

    printf("Closing the custom order dialog (every item's section saved, \"custom\" written):\n");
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
