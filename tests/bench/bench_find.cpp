// Times the find window with 5,000 items: opening it until it is drawn (the
// items made ready for matching, every row listed, the icons of the rows in
// view added to an image list) and each
// keystroke of a short query (match, then fill the list again), next to a
// bare program that fills the same list-view with the same rows, tags and
// icons, made in turn with Kivo's in the same process.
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
#include "menus/menu_bar.h"
#include "resources/ids.h"

#include "bench_support.h"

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

// The bare program's rows: what Kivo lists for one text.
struct Row {
    const char *name;
    std::string tags;
    int image;
};

std::vector<Row> RowsFor(const std::vector<FindCandidate> &candidates, const char *query)
{
    std::vector<Row> rows;
    for (size_t i : FindCandidates(candidates, query)) {
        const Item *item = candidates[i].item;
        std::string tags;
        for (const std::string &t : SplitJoined(item->tag))
            tags += (tags.empty() ? "" : " ") + t;
        rows.push_back(Row{item->name, tags, (int)i});
    }
    return rows;
}

// The same list-view calls Kivo's fill makes, without matching.
void BareFill(HWND list, const std::vector<Row> &rows)
{
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t r = 0; r < rows.size(); r++) {
        LVITEMA lv = {};
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        lv.iItem = (int)r;
        lv.pszText = (char *)rows[r].name;
        lv.iImage = I_IMAGECALLBACK;
        lv.lParam = rows[r].image;
        SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&lv);
        LVITEMA sub = {};
        sub.iSubItem = 1;
        sub.pszText = (char *)rows[r].tags.c_str();
        SendMessageA(list, LVM_SETITEMTEXTA, r, (LPARAM)&sub);
    }
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, (LPARAM)&state);
    SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
}

// The bare window adds each icon when its row is first drawn, as Kivo does.
HIMAGELIST g_bareIcons;
std::vector<int> g_bareImages;
const std::vector<FindCandidate> *g_bareCandidates;

INT_PTR CALLBACK BareProc(HWND, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_NOTIFY && ((NMHDR *)lp)->code == LVN_GETDISPINFOA) {
        NMLVDISPINFOA *info = (NMLVDISPINFOA *)lp;
        size_t i = (size_t)info->item.lParam;
        if (g_bareImages[i] < 0) {
            const Item *item = (*g_bareCandidates)[i].item;
            g_bareImages[i] = ImageList_AddIcon(g_bareIcons, item->hicon ? item->hicon : AppIcon());
        }
        info->item.iImage = g_bareImages[i];
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

HWND OpenBare(const std::vector<FindCandidate> &candidates, const std::vector<Row> &rows)
{
    HWND window = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL, BareProc, 0);
    HWND list = GetDlgItem(window, IDC_FIND_LIST);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&column);
    if (g_bareIcons)
        ImageList_Destroy(g_bareIcons);
    g_bareIcons = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 32, 32);
    g_bareImages.assign(candidates.size(), -1);
    g_bareCandidates = &candidates;
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)g_bareIcons);
    BareFill(list, rows);
    ShowWindow(window, SW_SHOW);
    return window;
}

}  // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-find");
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    LoadMainAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    WriteSettings(SETTINGS_FILE);
    ReloadCatalogue(cat, bar, SETTINGS_FILE);
    std::vector<FindCandidate> candidates = PrepareCandidates(cat);
    if ((int)candidates.size() != kItems)
        Fail("the items did not load");
    // Each step's rows as Kivo lists them, for the bare side.
    std::vector<std::vector<Row>> steps;
    for (size_t n = 0; n <= strlen(kQuery); n++)
        steps.push_back(RowsFor(candidates, std::string(kQuery, n).c_str()));

    printf("Find window, %d items, typing \"%s\"\n", kItems, kQuery);
    PrintPairedHeader();
    const int rounds = 7;
    HINSTANCE instance = GetModuleHandleA(NULL);
    FindDialog state = {cat, NULL, {}, {}, NULL, {}};
    HWND kivoWindow = NULL, bareWindow = NULL;
    std::vector<Paired> keys(strlen(kQuery));

    Paired open = Alternate(
        rounds,
        [&] {
            double t0 = Now();
            kivoWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_FIND), NULL, FindDialogProc, (LPARAM)&state);
            UpdateWindow(kivoWindow);
            double t = Now() - t0;
            if (!kivoWindow || state.shown.size() != (size_t)kItems)
                Fail("the find window did not list every item");
            DestroyWindow(kivoWindow);
            kivoWindow = NULL;
            return t;
        },
        [&] {
            double t0 = Now();
            bareWindow = OpenBare(candidates, steps[0]);
            UpdateWindow(bareWindow);
            double t = Now() - t0;
            DestroyWindow(bareWindow);
            bareWindow = NULL;
            return t;
        });
    PrintPaired("open", open);

    // Each round types the query into a newly opened window of each.
    for (int r = 0; r < rounds; r++) {
        if (kivoWindow)
            DestroyWindow(kivoWindow);
        if (bareWindow)
            DestroyWindow(bareWindow);
        // The bare window first: Kivo's closes when another window takes the
        // keyboard, so it opens last and both stay on screen.
        bareWindow = OpenBare(candidates, steps[0]);
        HWND bareList = GetDlgItem(bareWindow, IDC_FIND_LIST);
        kivoWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_FIND), NULL, FindDialogProc, (LPARAM)&state);
        if (!IsWindowVisible(kivoWindow) || !IsWindowVisible(bareWindow))
            Fail("a window closed before the keystrokes");
        HWND text = GetDlgItem(kivoWindow, IDC_FIND_TEXT);
        for (size_t k = 0; k < strlen(kQuery); k++) {
            double t0 = Now();
            SendMessageA(text, WM_CHAR, (unsigned char)kQuery[k], 1);
            keys[k].kivo.push_back(Now() - t0);
            if (state.shown.size() != steps[k + 1].size())
                Fail("a keystroke listed other rows than the query gives");
            t0 = Now();
            BareFill(bareList, steps[k + 1]);
            keys[k].bare.push_back(Now() - t0);
        }
    }
    for (size_t k = 0; k < keys.size(); k++) {
        char what[64];
        wsprintfA(what, "keystroke %d \"%c\" (%d rows)", (int)k + 1, kQuery[k], (int)steps[k + 1].size());
        PrintPaired(what, keys[k]);
    }
    DestroyWindow(kivoWindow);
    DestroyWindow(bareWindow);
    ImageList_Destroy(g_bareIcons);
    LeaveScratchFolder(&folder);
    return 0;
}
