// Guards the benchmark of opening the item manager (bench_manage_open.cpp),
// not a behaviour: its bare dialog must make exactly the platform calls the
// manager makes to open, fill its lists, show and paint, or its ratios
// compare unlike work.
#include "test_support.h"
#include "import_counter.h"
#include "bench_bare.h"

#include <commctrl.h>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editors/lists.h"
#include "editors/manage_dialog.h"
#include "resources/ids.h"

namespace {

// The calls of an opening, as the benchmark's bare dialog must make them;
// each counter has a tag of its own, as several share a signature.
struct OpenCalls : CallSet<OpenCalls> {
    ImportCounter<decltype(&SendMessageA), 1> send{"user32.dll", "SendMessageA"};
    ImportCounter<decltype(&SendDlgItemMessageA), 2> sendItem{"user32.dll", "SendDlgItemMessageA"};
    ImportCounter<decltype(&DefSubclassProc), 3> subclassed{"comctl32.dll", "DefSubclassProc"};
    ImportCounter<decltype(&SetWindowSubclass), 4> subclass{"comctl32.dll", "SetWindowSubclass"};
    ImportCounter<decltype(&GetDlgItem), 5> controls{"user32.dll", "GetDlgItem"};
    ImportCounter<decltype(&GetParent), 6> parents{"user32.dll", "GetParent"};
    ImportCounter<decltype(&GetPropA), 7> property{"user32.dll", "GetPropA"};
    ImportCounter<decltype(&SetPropA), 8> kept{"user32.dll", "SetPropA"};
    ImportCounter<decltype(&SetWindowLongA), 9> setLong{"user32.dll", "SetWindowLongA"};
    ImportCounter<decltype(&GetWindowLongA), 10> getLong{"user32.dll", "GetWindowLongA"};
    ImportCounter<decltype(&GetClientRect), 11> client{"user32.dll", "GetClientRect"};
    ImportCounter<decltype(&InvalidateRect), 12> invalidate{"user32.dll", "InvalidateRect"};
    ImportCounter<decltype(&CreateDialogParamA), 13> dialogs{"user32.dll", "CreateDialogParamA"};
    ImportCounter<decltype(&ShowWindow), 14> show{"user32.dll", "ShowWindow"};
    ImportCounter<decltype(&UpdateWindow), 15> draws{"user32.dll", "UpdateWindow"};
    ImportCounter<decltype(&ImageList_Create), 16> imageLists{"comctl32.dll", "ImageList_Create"};
    ImportCounter<decltype(&ImageList_ReplaceIcon), 17> icons{"comctl32.dll", "ImageList_ReplaceIcon"};
    ImportCounter<decltype(&ImageList_GetIconSize), 18> iconSize{"comctl32.dll", "ImageList_GetIconSize"};
    ImportCounter<decltype(&MulDiv), 19> scaled{"kernel32.dll", "MulDiv"};
    ImportCounter<decltype(&CharNextA), 20> charNext{"user32.dll", "CharNextA"};
    ImportCounter<decltype(&IsDBCSLeadByte), 21> leadBytes{"kernel32.dll", "IsDBCSLeadByte"};
    ImportCounter<decltype(&GetDC), 22> screens{"user32.dll", "GetDC"};
    ImportCounter<decltype(&ReleaseDC), 23> released{"user32.dll", "ReleaseDC"};
    ImportCounter<decltype(&GetDeviceCaps), 24> caps{"gdi32.dll", "GetDeviceCaps"};
    ImportCounter<decltype(&GetModuleHandleA), 25> modules{"kernel32.dll", "GetModuleHandleA"};
    ImportCounter<decltype(&GetProcAddress), 26> lookups{"kernel32.dll", "GetProcAddress"};
    ImportCounter<decltype(&LoadLibraryA), 27> libraries{"kernel32.dll", "LoadLibraryA"};
    ImportCounter<decltype(&LoadImageA), 28> images{"user32.dll", "LoadImageA"};
    ImportCounter<decltype(&GetWindowRect), 29> frame{"user32.dll", "GetWindowRect"};
    ImportCounter<decltype(&SetWindowPos), 30> place{"user32.dll", "SetWindowPos"};
    auto All() const
    {
        return std::tie(send, sendItem, subclassed, subclass, controls,
                        parents, property, kept, setLong, getLong,
                        client, invalidate, dialogs, show, draws,
                        imageLists, icons, iconSize, scaled, charNext,
                        leadBytes, screens, released, caps, modules,
                        lookups, libraries, images, frame, place);
    }
};
enum { SENT = 0, ICONS_ADDED = 16, CHARACTER_STEPS = 19 };

// One opening's calls and the rows it left in the item list.
struct Opening {
    std::vector<int> calls;
    std::vector<std::string> rows;
    int images = 0;             // rows with an image
};

// Opens a dialog of the manager's template with proc, as the benchmark does,
// counting the calls; reads its item list, then destroys it.
Opening Open(DLGPROC proc, LPARAM param)
{
    Opening opening;
    HWND dlg;
    {
        OpenCalls calls;
        EXPECT_TRUE(calls.Hooked());
        dlg = BareManageOpen(proc, param);
        opening.calls = calls.Counts();
    }
    EXPECT_TRUE(dlg);
    HWND items = GetDlgItem(dlg, IDC_ITEMS);
    for (int row = 0; row < RowCount(items); row++) {
        char text[ROW_SIZE];
        GetRowText(items, row, text);
        opening.rows.push_back(text);
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageA(items, LVM_GETITEMA, 0, (LPARAM)&item);
        opening.images += item.iImage >= 0;
    }
    BareManageClose(dlg);
    return opening;
}

Opening OpenManager()
{
    ManageDialog state = KivoManageState();
    return Open(ManageDialogProc, (LPARAM)&state);
}

Opening OpenBare()
{
    BareManage state = {&g_catalogue, false, 0};
    return Open(BareManageProc, (LPARAM)&state);
}

class ManageOpenBenchmark : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&classes);
        LoadAppIcon();
    }
    void TearDown() override
    {
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
};

TEST_F(ManageOpenBenchmark, BareDialogMakesTheManagersCalls)
{
    // 40 items, Chinese names and Latin ones, their icons from a few files;
    // a tenth name a file that gives none, a tenth have the app icon.
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    // Three icons of shell32.dll and the first of two programs.
    const char *files[] = {"shell32.dll,", "C:\\windows\\system32\\notepad.exe,", "shell32.dll,", "cmd.exe,"};
    for (int i = 0; i < 40; i++) {
        ini += "[" + std::string(i % 2 ? "项目 " : "item ") + std::to_string(i) + "]\r\n";
        if (i % 10 == 0)
            ini += "icon=nothing-here.dll,0\r\n";
        else if (i % 10 != 5)
            ini += std::string("icon=") + files[i % 4] + (i % 2 ? "0" : std::to_string(i % 3)) + "\r\n";
    }
    WriteFile("Kivo.ini", ini);
    ASSERT_TRUE(LoadCatalogue(&g_catalogue, SETTINGS_FILE));
    ASSERT_TRUE(g_catalogue.items[39]);
    std::set<HICON> distinct;
    for (int i = 0; i < 40; i++)
        if (g_catalogue.items[i]->hicon)
            distinct.insert(g_catalogue.items[i]->hicon);

    // What either does the first time only (functions looked up, libraries
    // loaded) is done before counting, on dialogs never shown: destroying a
    // shown one takes Wine two seconds.
    {
        ManageDialog state = KivoManageState();
        BareManage bareState = {&g_catalogue, false, 0};
        for (auto [proc, param] : {std::pair<DLGPROC, LPARAM>{ManageDialogProc, (LPARAM)&state},
                                   std::pair<DLGPROC, LPARAM>{BareManageProc, (LPARAM)&bareState}}) {
            HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, proc, param);
            ASSERT_TRUE(dlg);
            DestroyWindow(dlg);
        }
    }
    // Unit test programs run side by side on one desktop, and another
    // program's window may send either dialog messages of its own while it
    // opens: the two are compared from one attempt where they agree, and a
    // difference counts only when every attempt shows it.
    Opening kivo, bare;
    for (int attempt = 0; attempt < 5; attempt++) {
        kivo = OpenManager();
        bare = OpenBare();
        if (kivo.calls == bare.calls && kivo.rows == bare.rows)
            break;
    }
    EXPECT_EQ(bare.calls, kivo.calls);
    EXPECT_EQ(bare.rows, kivo.rows);
    EXPECT_EQ(bare.images, kivo.images);

    ASSERT_EQ(kivo.rows.size(), 41u) << "a row per item and the blank row";
    EXPECT_EQ(kivo.rows.back(), "");
    EXPECT_EQ(kivo.images, 36) << "the items that name no file giving an icon have no image";
    EXPECT_GT(distinct.size(), 3u);
    EXPECT_EQ(kivo.calls[ICONS_ADDED], (int)distinct.size()) << "each distinct icon added once";
    EXPECT_GT(kivo.calls[SENT], 80) << "two messages per row inserted";
    EXPECT_GT(kivo.calls[CHARACTER_STEPS], 200) << "the rows' names walked by characters";
}

}  // namespace
