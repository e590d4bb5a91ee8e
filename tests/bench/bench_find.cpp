// Times the find window at 1,000 and 10,000 items (three in four with Chinese
// names, each with two tags) and 2,000 Start menu shortcuts, each step until
// the window is drawn: opening it (every name, file name and tag made ready
// for matching, the list told how many rows there are, the rows in view
// drawn and their icons added to the image list) and each keystroke of
// "weixin" (the text matched in whole and partial pinyin, with one slip from
// the fourth letter on, the list told the new number of rows, the rows in
// view drawn). The list holds no rows of its own, so a keystroke costs about
// the same at any size but for the matching.
// The bare window is made from the same template and makes exactly the calls
// Kivo's makes, with the rows worked out beforehand: on opening, the display
// scale kept on the window (the awareness and the system's DPI asked, a
// property), the conversions the preparation makes (recorded and made again
// with the same arguments), two columns at that scale (the scroll bar's width
// for it, the list's style read) and two style settings, the image list of
// icons of that scale's size, the text limit, the text box's subclass, the
// bottom line, the row count, the selection, the placement (the DPI of the
// pointer's monitor asked, the window's read before and after), the input
// method's mode; on each keystroke the text read, the row count, the
// selection, the list invalidated; on each drawing the texts and icons the
// list asks for (one ImageList_ReplaceIcon per row first drawn, after the
// look-ups of the shared icons Kivo makes to find it at that size, each
// asking for the current folder) and the custom-draw answers (the selection
// asked once per row, two GetSysColor per cell); at the end the subclass
// and the properties removed. The unit test
// KeysTest.FindBenchmarksBareWindowMakesKivosCalls compares the counts of 35
// functions step by step (the functions of newer systems are looked up at
// run time, the same ones on both sides). Kivo's own share is its matching
// and its state.
// Last, the matching alone: each text of "weixin" matched against the
// 10,000 items and 2,000 shortcuts, as a keystroke does (no window).
// Figures of a run: tests/bench/README.md.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/dpi.h"
#include "finding/find.h"
#include "catalogue/joined.h"
#include "editors/find_dialog.h"
#include "editors/lists.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

#include "bench_bare.h"

namespace {

const int kShortcuts = 2000;
const char kQuery[] = "weixin";
const int kNow = (int)time(NULL);

const char *const kNames[] = {"记事本", "计算器", "微信", "Notepad", "画图", "命令提示符", "行程单", "Paint"};

void WriteSettings(const char *file, int items)
{
    std::string text = "[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n";
    char buf[512];
    for (int i = 0; i < items; i++) {
        int n = wsprintfA(buf, "[%s %05d]\r\ncmd=C:\\windows\\system32\\notepad.exe\r\ntag=工具%d|kind%d\r\ntime=%d\r\nlast=%d\r\n",
                          kNames[i % 8], i, i % 50, i % 10, i % 7, 1700000000 + (i * 7919) % 31536000);
        text.append(buf, n);
    }
    WriteWholeFile(file, text);
}

// Shortcuts as a reading of the Start menu gives them, without files: the
// keystrokes never touch them.
std::shared_ptr<const StartMenu> MakeShortcuts()
{
    const char *const names[] = {"微软拼音", "网易云音乐", "Visual Studio Code", "腾讯会议", "WPS Office", "卸载程序"};
    std::shared_ptr<StartMenu> menu = std::make_shared<StartMenu>();
    char name[64], cmd[MAX_PATH];
    for (int i = 0; i < kShortcuts; i++) {
        StartMenuShortcut s;
        wsprintfA(name, "%s %04d", names[i % 6], i);
        wsprintfA(cmd, "\"C:\\Program Files\\App %d\\app%d.exe\"", i, i);
        s.name = name;
        s.path = std::string("C:\\ProgramData\\Start Menu\\Programs\\") + name + ".lnk";
        s.folder = i % 3 ? "工具" : "";
        s.cmd = cmd;
        s.icon = "C:\\windows\\system32\\notepad.exe";
        PrepareShortcut(&s);
        menu->push_back(std::move(s));
    }
    return menu;
}

void Measure(Catalogue *cat, HMENU bar, int items, std::shared_ptr<const StartMenu> shortcuts)
{
    ClearCatalogue(cat);
    WriteSettings(SETTINGS_FILE, items);
    ReloadCatalogue(cat, bar, SETTINGS_FILE);
    BareFindPlan plan = PlanFind(cat, shortcuts, kNow, kQuery, SmallIconSize(SystemDpi()));
    if (plan.rows[0].size() != (size_t)items + kShortcuts)
        Fail("the items and shortcuts did not load");

    printf("Find window, %d items and %d shortcuts, typing \"%s\"\n", items, kShortcuts, kQuery);
    PrintPairedHeader();
    const int rounds = 7;
    FindDialog state = {};
    state.catalogue = cat;
    state.startMenu = shortcuts;
    BareFind bare = {&plan, 0, NULL, {}, false};
    const size_t typed = strlen(kQuery);
    std::vector<Paired> steps(typed + 1);
    // One window at a time: Kivo's closes when another takes the keyboard.
    auto type = [&](bool kivo) {
        std::vector<double> times;
        double t0 = Now();
        HWND window = kivo ? CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL,
                                                FindDialogProc, (LPARAM)&state)
                           : BareFindOpen(&bare);
        UpdateWindow(window);
        times.push_back(Now() - t0);
        HWND text = GetDlgItem(window, IDC_FIND_TEXT), list = GetDlgItem(window, IDC_FIND_LIST);
        if (!IsWindowVisible(window) || RowCount(list) != (int)plan.rows[0].size())
            Fail("the find window did not list every item and shortcut");
        for (size_t k = 0; k < typed; k++) {
            t0 = Now();
            SendMessageA(text, WM_CHAR, (unsigned char)kQuery[k], 1);
            UpdateWindow(window);
            times.push_back(Now() - t0);
            if (RowCount(list) != (int)plan.rows[k + 1].size() || !IsWindowVisible(window))
                Fail("a keystroke listed other rows than the text gives");
        }
        DestroyWindow(window);
        return times;
    };
    for (int r = 0; r < rounds; r++) {
        for (bool kivo : {r % 2 == 0, r % 2 != 0}) {
            std::vector<double> times = type(kivo);
            for (size_t k = 0; k <= typed; k++)
                (kivo ? steps[k].kivo : steps[k].bare).push_back(times[k]);
        }
    }
    PrintPaired("open", steps[0]);
    for (size_t k = 1; k <= typed; k++) {
        char what[64];
        wsprintfA(what, "keystroke %d \"%c\" (%d rows)", (int)k, kQuery[k - 1], (int)plan.rows[k].size());
        PrintPaired(what, steps[k]);
    }
}

// Each text of the query matched alone, as a keystroke matches it.
void MeasureMatching(const Catalogue *cat, std::shared_ptr<const StartMenu> shortcuts)
{
    FindIndex index = PrepareFind(cat, shortcuts, kNow);
    printf("Matching alone, %d candidates (min / median ms, 21 rounds)\n", (int)index.candidates.size());
    for (size_t n = 1; n <= strlen(kQuery); n++) {
        std::string typed(kQuery, n);
        std::vector<double> times;
        size_t found = 0;
        for (int r = 0; r < 21; r++) {
            double t0 = Now();
            found = FindCandidates(index, typed.c_str()).size();
            times.push_back(Now() - t0);
        }
        printf("  %-50s %9.3f / %9.3f  (%d found)\n", ("\"" + typed + "\"").c_str(), Min(times), Median(times),
               (int)found);
    }
    fflush(stdout);
}

}  // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-find");
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    LoadAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    std::shared_ptr<const StartMenu> shortcuts = MakeShortcuts();
    for (int items : {1000, 10000})
        Measure(cat, bar, items, shortcuts);
    MeasureMatching(cat, shortcuts);
    LeaveScratchFolder(&folder);
    return 0;
}
