// Times the find window with 5,000 items (three in four with Chinese names,
// each with two tags), each step until the window is drawn: opening it (every name and
// tag made ready for matching, every row listed, the rows in view drawn and
// their icons added to the image list) and each keystroke of "jsb" (the text
// matched, the list filled again and drawn).
// The bare window is made from the same template and makes exactly the calls
// Kivo's makes, with the rows and the matching's character checks worked out
// beforehand: on opening, two conversions and a lower-casing per name and
// tag and one GBK conversion per non-ASCII character, two columns and two
// style settings, one LVM_INSERTITEMA and one LVM_SETITEMTEXTA per row, the
// selection, the placement; on each keystroke the text read and folded, one
// IsCharAlphaNumericW per character class the matching asks for, and the same
// fill; on each drawing one ImageList_ReplaceIcon per row first drawn and the
// custom-draw answers (one per stage, one GetSysColor per cell). The unit test
// KeysTest.FindBenchmarksBareWindowMakesKivosCalls compares the counts of 27
// functions step by step. Kivo's own share is its matching and its state.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/find.h"
#include "catalogue/joined.h"
#include "editors/find_dialog.h"
#include "editors/lists.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

#include "bench_bare.h"

namespace {

const int kItems = 5000;
const char kQuery[] = "jsb";

const char *const kNames[] = {"记事本", "计算器", "微信", "Notepad", "画图", "命令提示符", "行程单", "Paint"};

void WriteSettings(const char *file)
{
    std::string text = "[Kivo]\r\nhotkey=\r\nmenu=0\r\n";
    char buf[512];
    for (int i = 0; i < kItems; i++) {
        int n = wsprintfA(buf, "[%s %05d]\r\ncmd=C:\\windows\\system32\\notepad.exe\r\ntag=工具%d|kind%d\r\nlast=%d\r\n",
                          kNames[i % 8], i, i % 50, i % 10, 1700000000 + (i * 7919) % 31536000);
        text.append(buf, n);
    }
    WriteWholeFile(file, text);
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
    WriteSettings(SETTINGS_FILE);
    ReloadCatalogue(cat, bar, SETTINGS_FILE);
    std::vector<FindCandidate> candidates = PrepareCandidates(cat);
    if ((int)candidates.size() != kItems)
        Fail("the items did not load");
    BareFindPlan plan = PlanFind(candidates, kQuery);

    printf("Find window, %d items, typing \"%s\"\n", kItems, kQuery);
    PrintPairedHeader();
    const int rounds = 7;
    FindDialog state = {cat, NULL, {}, {}, NULL, {}};
    BareFind bare = {&plan, 0, NULL, {}};
    const size_t typed = strlen(kQuery);
    std::vector<Paired> steps(typed + 1);
    // One window at a time: Kivo's closes when another takes the keyboard.
    auto type = [&](bool kivo) {
        std::vector<double> times;
        double t0 = Now();
        bare.step = 0;
        HWND window = kivo ? CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL,
                                                FindDialogProc, (LPARAM)&state)
                           : BareFindOpen(&bare);
        UpdateWindow(window);
        times.push_back(Now() - t0);
        HWND text = GetDlgItem(window, IDC_FIND_TEXT), list = GetDlgItem(window, IDC_FIND_LIST);
        if (!IsWindowVisible(window) || RowCount(list) != kItems)
            Fail("the find window did not list every item");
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
    LeaveScratchFolder(&folder);
    return 0;
}
