// The menu layout editor, driven through its dialog procedure on the real template.
#include "editor_support.h"
#include "file_holder.h"

#include "settings/profile.h"
#include "menus/menu_entry.h"
#include "editors/layout_dialog.h"
#include "menus/menu_bar.h"

namespace {

// What the test button's popup showed while it was open, and where.
struct Tracked {
    HWND window;
    HMENU menu;
    RECT rect;
    std::vector<Entry> entries;
};
Tracked g_tracked;

// Notes the popup open in the menu's modal loop.
void NoteTracked(HWND popup)
{
    g_tracked.window = popup;
    g_tracked.menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
    g_tracked.entries = ReadMenu(g_tracked.menu);
    GetWindowRect(popup, &g_tracked.rect);
}

const char *const PLAIN = "项目";
const char *const CUSTOM = "自定义项目";
const char *const HBAR = "水平分隔条";
const char *const ALL_TAGS = "所有标签";

// Three plain items by recency, two custom ones, tags x and 未分类 (plain)
// and y (custom, named in "custom" of the application section).
const char *const CATALOGUE_INI =
    "[P1]\r\ncmd=p1.exe\r\ntag=x\r\nlast=300\r\n"
    "[P2]\r\ncmd=p2.exe\r\ntag=x|y\r\nlast=200\r\n"
    "[P3]\r\ncmd=p3.exe\r\nlast=100\r\n"
    "[C1]\r\ncmd=c1.exe\r\ncustom=1\r\ntag=y\r\n"
    "[C2]\r\ncmd=c2.exe\r\ncustom=2\r\n";

const char INI[] = ".\\Kivo.ini";

} // namespace

class LayoutEditorTest : public EditorTest {
protected:
    HWND OpenOn(const std::string &layout, const std::string &rest = "")
    {
        Start("[Kivo]\r\nmenu=" + layout + "\r\ncustom=y\r\n" + rest);
        state_ = LayoutDialog{cat_, main_, SETTINGS_FILE, std::string()};
        Open(IDD_LAYOUT, LayoutDialogProc, &state_);
        return Rows();
    }
    HWND Rows() { return List(IDC_LAYOUT_ROWS); }
    std::string Composed()
    {
        char layout[LAYOUT_SIZE];
        ComposeLayout(Rows(), layout);
        return layout;
    }
    // Clicks the test button; the popup is noted and closed from its own loop.
    HMENU ClickTest()
    {
        g_tracked = Tracked();
        DriveWindow([&] { Click(IDC_TEST); }, OpenPopupMenu, [](HWND popup) {
            NoteTracked(popup);
            EndMenu();
            return true;
        }, 50);
        return g_tracked.menu;
    }
    LayoutDialog state_ = {};
};

TEST_F(LayoutEditorTest, OpensOnStoredLayoutWithOneLabelledRowPerCodeInOrder)
{
    HWND rows = OpenOn("0000074");
    ASSERT_TRUE(dlg_);
    std::vector<std::string> want = {PLAIN, PLAIN, PLAIN, PLAIN, PLAIN, HBAR, ALL_TAGS};
    EXPECT_EQ(RowTexts(rows), want);
    EXPECT_EQ(Composed(), "0000074");
    // The replay leaves the focus on the last row and selects nothing.
    EXPECT_EQ(FocusedRow(rows), 6);
    EXPECT_EQ(SendMessageA(rows, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(LayoutEditorTest, EveryCodeHasItsLabel)
{
    HWND rows = OpenOn("0123456789");
    std::vector<std::string> want = {PLAIN, CUSTOM, "标签", "自定义标签", ALL_TAGS, "", "",
                                     HBAR, "垂直分隔条", "垂直分隔"};
    EXPECT_EQ(RowTexts(rows), want);
    EXPECT_EQ(Composed(), "0123456789");
}

TEST_F(LayoutEditorTest, StoredNonDigitsAreDroppedAndFiveSixKeptAsEmptyRows)
{
    HWND rows = OpenOn("0a5 6x\xb1\xea" "9");   // a GBK character among the codes
    std::vector<std::string> want = {PLAIN, "", "", "垂直分隔"};
    EXPECT_EQ(RowTexts(rows), want);
    // Rows as they opened leave the stored value alone, in the file and in
    // memory; a change writes the codes only.
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "0a5 6x\xb1\xea" "9");
    EXPECT_STREQ(cat_->layout, "0a5 6x\xb1\xea" "9");
    Click(IDC_ADD_1);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "05691");
    EXPECT_STREQ(cat_->layout, "05691");
}

TEST_F(LayoutEditorTest, AddWithNoFocusedRowGoesToTheTopFocusedAndNotSelected)
{
    HWND rows = OpenOn("77");
    SetRowState(rows, -1, 0, LVIS_FOCUSED);
    ASSERT_EQ(FocusedRow(rows), -1);
    Click(IDC_ADD_0);
    EXPECT_EQ(Composed(), "077");
    EXPECT_EQ(RowState(rows, 0), (UINT)LVIS_FOCUSED);
}

TEST_F(LayoutEditorTest, AddsToAnEmptyListAndLinesUpInOrderClicked)
{
    HWND rows = OpenOn("");
    ASSERT_EQ(RowCount(rows), 0);
    for (int id : {IDC_ADD_4, IDC_ADD_0, IDC_ADD_8, IDC_ADD_9, IDC_ADD_1})
        Click(id);
    EXPECT_EQ(Composed(), "40891");
}

TEST_F(LayoutEditorTest, CommandsForFiveAndSixAddEmptyRows)
{
    HWND rows = OpenOn("7");
    Click(IDC_ADD_5);
    Click(IDC_ADD_6);
    EXPECT_EQ(Composed(), "756");
    std::vector<std::string> want = {HBAR, "", ""};
    EXPECT_EQ(RowTexts(rows), want);
}

// What the user clicked just before clicking two add buttons (0: nothing).
struct Before : Case {
    int button;
};

class AddsAfterFocusedRow : public LayoutEditorTest, public ::testing::WithParamInterface<Before> {};

TEST_P(AddsAfterFocusedRow, TwoAddsLineUpBelowTheFocusedRowInOrderClicked)
{
    HWND rows = OpenOn("7894", CATALOGUE_INI);
    ClickRow(rows, 1);
    if (GetParam().button == IDC_TEST)
        ASSERT_TRUE(ClickTest());
    else if (GetParam().button)
        Click(GetParam().button);
    int focused = FocusedRow(rows);
    std::string want = Composed();
    want.insert(focused + 1, "23");

    Click(IDC_ADD_2);
    Click(IDC_ADD_3);
    EXPECT_EQ(Composed(), want);
    EXPECT_EQ(FocusedRow(rows), focused + 2);
    EXPECT_EQ(RowState(rows, focused + 1) & LVIS_SELECTED, 0u);
    EXPECT_EQ(RowState(rows, focused + 2) & LVIS_SELECTED, 0u);
}

INSTANTIATE_TEST_SUITE_P(Editor, AddsAfterFocusedRow,
    ::testing::Values(Before{"Nothing", 0}, Before{"Test", IDC_TEST}, Before{"Save", IDC_SAVE},
                      Before{"Up", IDC_MOVE_UP}, Before{"Down", IDC_MOVE_DOWN},
                      Before{"Top", IDC_MOVE_TOP}, Before{"Bottom", IDC_MOVE_BOTTOM},
                      Before{"Delete", IDC_DELETE}),
    CaseName());

TEST_F(LayoutEditorTest, MoveButtonsMoveTheFocusedRowAndDeleteRemovesTheSelected)
{
    HWND rows = OpenOn("01234");
    ClickRow(rows, 2);
    Click(IDC_MOVE_TOP);
    EXPECT_EQ(Composed(), "20134");
    Click(IDC_MOVE_BOTTOM);
    EXPECT_EQ(Composed(), "01342");
    Click(IDC_MOVE_UP);
    EXPECT_EQ(Composed(), "01324");
    SetRowState(rows, 0, LVIS_SELECTED, LVIS_SELECTED);
    Click(IDC_DELETE);
    EXPECT_EQ(Composed(), "134");
}

TEST_F(LayoutEditorTest, SavingAnEmptyListWritesAnEmptyMenuAndEmptiesTheLauncherMenu)
{
    HWND rows = OpenOn("0174", CATALOGUE_INI);
    ASSERT_EQ(GetMenuItemCount(Launcher()), 4);
    SetRowState(rows, -1, LVIS_SELECTED, LVIS_SELECTED);
    Click(IDC_DELETE);
    ASSERT_EQ(RowCount(rows), 0);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "");
    EXPECT_STREQ(cat_->layout, "");
    EXPECT_EQ(GetMenuItemCount(Launcher()), 0);
    EXPECT_EQ(GetMenuItemCount(Bar()), 3);
    EXPECT_EQ(GetSubMenu(Bar(), BAR_TAGS), CurrentTagMenu(Bar()));
}

TEST_F(LayoutEditorTest, SaveReplacesTheLauncherMenuAtOnceAndKeepsOtherKeys)
{
    OpenOn("7", CATALOGUE_INI);
    Click(IDC_ADD_1);
    Click(IDC_ADD_0);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "710");
    EXPECT_EQ(Key("Kivo", "custom"), "y");
    std::vector<Entry> launcher = ReadMenu(Launcher());
    ASSERT_EQ(launcher.size(), 3u);
    EXPECT_TRUE(launcher[0].type & MFT_SEPARATOR);
    EXPECT_EQ(launcher[1].text, "C1");
    EXPECT_EQ(launcher[2].text, "P1");
}

TEST_F(LayoutEditorTest, ThePreviewShowsTheEntriesTheLauncherMenuShowsAfterSaving)
{
    HWND rows = OpenOn("", CATALOGUE_INI);
    for (char code : std::string("80123497312000"))
        Click(IDC_ADD_BASE + code);
    HMENU tagMenu = CurrentTagMenu(Bar());
    HMENU preview = ClickTest();
    ASSERT_TRUE(preview) << "no popup was tracked";
    // Tracked at the client area's top-left corner.
    POINT origin = {0, 0};
    MapWindowPoints(dlg_, NULL, &origin, 1);
    EXPECT_EQ(g_tracked.rect.left, origin.x);
    EXPECT_EQ(g_tracked.rect.top, origin.y);
    EXPECT_EQ(RowCount(rows), 14);
    // Freed once closed, sparing the tag menu its all-tags entry opens.
    EXPECT_FALSE(IsMenu(preview));
    EXPECT_TRUE(IsMenu(tagMenu));
    EXPECT_EQ(GetMenuItemCount(tagMenu), 3);

    Click(IDC_SAVE);
    std::vector<Entry> shown = g_tracked.entries;
    std::vector<Entry> launcher = ReadMenu(Launcher());
    ASSERT_EQ(shown.size(), launcher.size());
    ASSERT_EQ(shown.size(), 10u);
    int allTags = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].type, launcher[i].type);
        EXPECT_EQ(shown[i].text, launcher[i].text);
        EXPECT_EQ(shown[i].data, launcher[i].data);
        EXPECT_EQ(shown[i].submenu, launcher[i].submenu);
        if (shown[i].submenu) {
            // Each all-tags entry has a record of its own that only gives the icon.
            allTags++;
            EXPECT_EQ(shown[i].submenu, tagMenu);
            EXPECT_EQ(shown[i].text, "标签");
        } else {
            EXPECT_EQ(shown[i].id, launcher[i].id);
        }
    }
    EXPECT_EQ(allTags, 1);
}

namespace {
UINT_PTR g_command;
WNDPROC g_mainProc;

LRESULT CALLBACK RecordCommand(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND)
        g_command = wp;
    return CallWindowProcA(g_mainProc, wnd, msg, wp, lp);
}
} // namespace

TEST_F(LayoutEditorTest, AnEntryChosenInThePreviewGoesToTheMainWindowAsItsItemCommand)
{
    HWND rows = OpenOn("", CATALOGUE_INI);
    Click(IDC_ADD_1);
    Click(IDC_ADD_0);
    g_command = 0;
    g_mainProc = (WNDPROC)SetWindowLongPtrA(main_, GWLP_WNDPROC, (LONG_PTR)RecordCommand);
    g_tracked = Tracked();
    // Picks the popup's second entry by keyboard.
    DriveWindow([&] { Click(IDC_TEST); }, OpenPopupMenu, [](HWND popup) {
        NoteTracked(popup);
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN})
            PostMessageA(popup, WM_KEYDOWN, key, 0);
        return true;
    }, 50);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    SetWindowLongPtrA(main_, GWLP_WNDPROC, (LONG_PTR)g_mainProc);

    ASSERT_TRUE(g_tracked.menu) << "no popup was tracked";
    EXPECT_EQ(ItemFromCommand(g_command), ItemNamed("P1"));
    // The preview leaves the stored layout and the launcher menu alone.
    EXPECT_EQ(Composed(), "10");
    EXPECT_EQ(RowCount(rows), 2);
    EXPECT_EQ(Key("Kivo", "menu"), "");
    EXPECT_EQ(GetMenuItemCount(Launcher()), 0);
}

TEST_F(LayoutEditorTest, RefusesAddsBeyondWhatALayoutStringHolds)
{
    HWND rows = OpenOn(std::string(LAYOUT_SIZE - 1, '7'));
    ASSERT_EQ(RowCount(rows), LAYOUT_SIZE - 1);
    Click(IDC_ADD_0);
    EXPECT_EQ(RowCount(rows), LAYOUT_SIZE - 1);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), std::string(LAYOUT_SIZE - 1, '7'));
    // Room again after a delete.
    ClickRow(rows, 0);
    Click(IDC_DELETE);
    Click(IDC_ADD_0);
    EXPECT_EQ(RowCount(rows), LAYOUT_SIZE - 1);
    EXPECT_NE(Composed().find('0'), std::string::npos);
}

// 全部项目 adds, after the focused row, a 项目 row for every plain item the
// 项目 rows do not take yet; custom items are left to 自定义项目 rows.
struct FillCase : Case {
    const char *layout;         // the rows at opening
    int focus;                  // the row clicked first, -1 for the last one
    const char *after;          // the rows after 全部项目
};

class FillAllItems : public LayoutEditorTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillAllItems, AddsARowForEveryItemNotShownYet)
{
    const FillCase &c = GetParam();
    HWND rows = OpenOn(c.layout, CATALOGUE_INI);
    if (c.focus >= 0)
        ClickRow(rows, c.focus);
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_ADD_ALL_ITEMS); }), 0);
    EXPECT_EQ(Composed(), c.after);
    // Further adds line up after the last row added, as after any add.
    int focused = FocusedRow(rows);
    ASSERT_GE(focused, 0);
    EXPECT_EQ(Composed()[focused], '0');
    EXPECT_EQ(SendMessageA(rows, LVM_GETSELECTEDCOUNT, 0, 0), c.focus >= 0 ? 1 : 0);

    // Saved, the menu shows every plain item; a second click has nothing to add.
    Click(IDC_SAVE);
    std::vector<std::string> plain;
    for (const std::string &entry : DescribeMenu(Launcher(), CurrentTagMenu(Bar()))) {
        size_t at = entry.find('P');       // after any column flags
        if (at != std::string::npos)
            plain.push_back(entry.substr(at));
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_ADD_ALL_ITEMS); }), 1);
    EXPECT_EQ(g_box.text, "每个项目都已经有一行“项目”，没有要添加的行。");
    EXPECT_EQ(Composed(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Editor, FillAllItems, ::testing::Values(
    FillCase{"NoRows", "", -1, "000"},
    FillCase{"AfterTheFocusedRow", "7094", 1, "700094"},
    FillCase{"AtTheEnd", "1734", -1, "1734000"},
    FillCase{"CustomRowsLeaveThePlainItemsOut", "11", 0, "1000" "1"},
    FillCase{"SomeItemRowsThere", "0880", 3, "0880" "0"}), CaseName());

TEST_F(LayoutEditorTest, FillingAFullListAddsWhatFitsAndSaysHowManyAreLeft)
{
    HWND rows = OpenOn(std::string(LAYOUT_SIZE - 3, '7'), CATALOGUE_INI);
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_ADD_ALL_ITEMS); }), 1);
    EXPECT_EQ(RowCount(rows), LAYOUT_SIZE - 1);
    EXPECT_EQ(Composed(), std::string(LAYOUT_SIZE - 3, '7') + "00");
    EXPECT_NE(g_box.text.find("只添加了 2 行"), std::string::npos) << g_box.text;
    EXPECT_NE(g_box.text.find("还有 1 个项目"), std::string::npos) << g_box.text;
}

TEST_F(LayoutEditorTest, FillingWithoutItemsSaysThereAreNone)
{
    OpenOn("7");
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_ADD_ALL_ITEMS); }), 1);
    EXPECT_EQ(g_box.text, "还没有项目：请先在“管理”中添加项目。");
    EXPECT_EQ(Composed(), "7");
}

// 测试 on rows that give an empty menu opens nothing: a box says what is missing.
struct EmptyPreviewCase : Case {
    const char *layout, *items;
    EmptyMenuCause missing;
    const char *says;
};

class EmptyPreview : public LayoutEditorTest, public ::testing::WithParamInterface<EmptyPreviewCase> {};

TEST_P(EmptyPreview, SaysWhatIsMissingInABox)
{
    const EmptyPreviewCase &c = GetParam();
    OpenOn(c.layout, c.items);
    bool popup = false;
    int boxes = BoxesDuring(dlg_, [&] {
        DriveWindow([&] { Click(IDC_TEST); }, OpenPopupMenu, [&](HWND) {
            popup = true;
            EndMenu();
            return true;
        }, 50);
    });
    EXPECT_FALSE(popup) << "an empty menu was opened";
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(g_box.text, EmptyPreviewText(c.missing));
    EXPECT_NE(g_box.text.find(c.says), std::string::npos) << g_box.text;
}

INSTANTIATE_TEST_SUITE_P(Editor, EmptyPreview, ::testing::Values(
    EmptyPreviewCase{"NoItems", "0019", "", EMPTY_NO_ITEMS, "还没有项目"},
    EmptyPreviewCase{"NoRows", "", CATALOGUE_INI, EMPTY_NO_LAYOUT, "还没有行"},
    EmptyPreviewCase{"CustomRowsWithoutCustomItems", "118", "[P]\r\ncmd=p.exe\r\n", EMPTY_SHOWS_NO_ITEM,
                     "没有一行显示项目"}), CaseName());

TEST_F(LayoutEditorTest, EnterAndEscapeLeaveItOpenAndClosingDropsUnsavedRows)
{
    OpenOn("0");
    ShowWindow(dlg_, SW_SHOWNA);
    Click(IDOK);
    Click(IDCANCEL);
    EXPECT_TRUE(IsWindowVisible(dlg_));
    Click(IDC_ADD_7);
    Close();
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key("Kivo", "menu"), "0");
    EXPECT_STREQ(cat_->layout, "0");
}

// A button notifying anything but its click (as BS_NOTIFY buttons do) adds nothing.
TEST_F(LayoutEditorTest, OnlyAClickOnAnAddButtonAddsARow)
{
    HWND rows = OpenOn("");
    HWND button = GetDlgItem(dlg_, IDC_ADD_7);
    for (WORD code : {BN_DOUBLECLICKED, BN_SETFOCUS, BN_KILLFOCUS})
        SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(IDC_ADD_7, code), (LPARAM)button);
    EXPECT_EQ(RowCount(rows), 0);
    SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(IDC_ADD_7, BN_CLICKED), (LPARAM)button);
    EXPECT_EQ(Composed(), "7");
}

TEST_F(LayoutEditorTest, ShowLayoutDialogRunsModalWithoutOwnerUntilClosed)
{
    Start("[Kivo]\r\nmenu=077\r\n");
    struct {
        HWND dlg, owner;
        int rows;
    } seen = {NULL, NULL, 0};
    DriveWindow([&] { ShowLayoutDialog(cat_, main_); }, [] { return DialogWith(IDC_LAYOUT_ROWS); }, [&](HWND dlg) {
        seen = {dlg, GetWindow(dlg, GW_OWNER), RowCount(GetDlgItem(dlg, IDC_LAYOUT_ROWS))};
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        return true;
    }, 100);
    ASSERT_TRUE(seen.dlg);
    EXPECT_EQ(seen.owner, (HWND)NULL);
    EXPECT_EQ(seen.rows, 3);
    EXPECT_FALSE(IsWindow(seen.dlg));
}

// ---- Against the file as it is -------------------------------------------

TEST_P(StaleEditorTest, SavingTheLayoutUnchangedWritesNothing)
{
    LoadStale();
    LayoutDialog state = {cat_, main_, SETTINGS_FILE, std::string()};
    ASSERT_TRUE(Open(IDD_LAYOUT, LayoutDialogProc, &state));
    Click(IDC_SAVE);
    EXPECT_EQ(ReadFile(INI), FILE_NOW);
}

INSTANTIATE_TEST_SUITE_P(Loads, StaleEditorTest, ::testing::ValuesIn(kStaleLoads), CaseName());

class LayoutSaveTest : public FailedSaveTest {};

// After a save the file holds what it wrote: rows put back as they opened
// are a change again.
TEST_F(LayoutSaveTest, RowsPutBackAfterASaveAreWrittenAgain)
{
    Start("[Kivo]\r\nmenu=0\r\n");
    LayoutDialog state = {cat_, main_, SETTINGS_FILE, std::string()};
    ASSERT_TRUE(Open(IDD_LAYOUT, LayoutDialogProc, &state));
    Click(IDC_ADD_7);
    Click(IDC_SAVE);
    ASSERT_EQ(Key("Kivo", "menu"), "07");
    SetRowState(List(IDC_LAYOUT_ROWS), 1, LVIS_SELECTED, LVIS_SELECTED);
    Click(IDC_DELETE);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "0");
}

TEST_F(LayoutSaveTest, FailsWhileHeldAndKeepsTheRowsAndTheMenuUntilASaveWorks)
{
    Start(START);
    LayoutDialog state = {cat_, main_, SETTINGS_FILE, std::string()};
    ASSERT_TRUE(Open(IDD_LAYOUT, LayoutDialogProc, &state));
    HMENU launcher = Launcher();
    int entries = GetMenuItemCount(launcher);
    Click(IDC_ADD_7);
    SaveFails([&] { Click(IDC_SAVE); });
    EXPECT_EQ(RowCount(List(IDC_LAYOUT_ROWS)), 2);
    EXPECT_STREQ(cat_->layout, "0");
    EXPECT_EQ(Launcher(), launcher);
    SaveWorks([&] { Click(IDC_SAVE); });
    EXPECT_EQ(Key("Kivo", "menu"), "07");
    EXPECT_STREQ(cat_->layout, "07");
    EXPECT_EQ(GetMenuItemCount(Launcher()), entries + 1);
}

// Rows saved unchanged write nothing, and the menu keeps following the file's
// newer layout that a Load brought.
TEST_F(LayoutSaveTest, UnchangedSaveAfterALoadKeepsTheLoadedLayout)
{
    Start(START);
    LayoutDialog state = {cat_, main_, SETTINGS_FILE, std::string()};
    ASSERT_TRUE(Open(IDD_LAYOUT, LayoutDialogProc, &state));
    WriteProfileText("Kivo", "menu", "07", SETTINGS_FILE);
    ASSERT_TRUE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Kivo", "menu"), "07");
    EXPECT_STREQ(cat_->layout, "07");
    EXPECT_EQ(GetMenuItemCount(Launcher()), 2);
}
