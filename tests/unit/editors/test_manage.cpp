// The item manager through its dialog procedure, on a real hidden dialog made
// from its template, with the test's own Kivo.ini loaded into the catalogue.
#include "editor_support.h"
#include "file_holder.h"
#include "import_counter.h"
#include "recorder_support.h"
#include "shortcut_support.h"
#include "launcher/launch.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <string>
#include <vector>

#include "settings/backup.h"
#include "catalogue/catalogue.h"
#include "finding/find.h"
#include "catalogue/order.h"
#include "catalogue/icons.h"
#include "catalogue/records.h"
#include "editors/lists.h"
#include "editors/dropped.h"
#include "editors/manage_dialog.h"
#include "editors/session_end.h"
#include "resources/ids.h"

namespace {

const char INI[] = ".\\Kivo.ini";

// The notices the manager under test handed to the tray, oldest first.
std::vector<std::string> g_notices;

// Has the plain function type the dialog state's showNotice takes, so what it records must live in
// a global rather than in the fixture. The text is copied into a string, so the caller's buffer
// may go as soon as the call returns.
void RecordNotice(const char *text)
{
    g_notices.push_back(text);
}

class ManageTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        LoadAppIcon();
        // The notices are global and would otherwise carry over from the test before, where the
        // run tests compare the whole vector.
        g_notices.clear();
    }

    // Writes the settings file, loads it and opens the manager on it.
    void Open(const std::string &ini)
    {
        Load(ini);
        OpenLoaded();
    }
    void Load(const std::string &ini)
    {
        WriteFile("Kivo.ini", ini);
        LoadCatalogue(cat_, SETTINGS_FILE);
    }
    void OpenLoaded()
    {
        state_ = ManageDialog();
        state_.catalogue = cat_;
        state_.file = SETTINGS_FILE;
        state_.showNotice = RecordNotice;
        state_.mainWindow = main_;      // NULL unless the test started one (Start)
        ASSERT_TRUE(EditorTest::Open(IDD_MANAGE, ManageDialogProc, &state_) != NULL);
        items_ = GetDlgItem(dlg_, IDC_ITEMS);
        tags_ = GetDlgItem(dlg_, IDC_TAGS);
        envs_ = GetDlgItem(dlg_, IDC_ENVS);
    }

    // The result is negative when no row has the name, which is how the delete tests recognise a
    // row that has gone.
    int RowOf(const char *name) { return FindRow(items_, name); }

    // Runs action, answering every box it shows over the dialog with answer;
    // gives the number of boxes.
    int Answering(int answer, const std::function<void()> &action) { return BoxesDuring(dlg_, action, answer); }

    // Delivers what the dialog posted to itself (a question after a click).
    static void Pump()
    {
        // Peeking with PM_REMOVE empties the queue and then stops, where GetMessage would block on
        // an empty one. A NULL window takes messages for every window of this thread, so the
        // dialog's own posts are included.
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // A row clicked, and what the click makes the dialog do, answered with answer.
    int SelectAnswering(int row, int answer)
    {
        // Both steps run inside the counted action. The click only posts the question; the box
        // appears while the pump dispatches it, and pumping after Answering had returned would
        // leave that box with nobody to answer it.
        return Answering(answer, [&] {
            Select(row);
            Pump();
        });
    }
    // Exactly one question is required, so a second box, such as one about unsaved edits or a
    // failed write, fails the test that deletes.
    void DeleteConfirmed() { EXPECT_EQ(Answering(IDYES, [&] { Click(IDC_DELETE); }), 1); }
    // A key pressed on a list, as the list control hands it to the dialog.
    static void PressKey(HWND list, WPARAM key) { SendMessageA(list, WM_KEYDOWN, key, 0); }

    void Select(int row) { ClickRow(items_, row); }

    // Reports a finished label edit to the dialog. An empty text still counts as an edit: on a
    // filled row it takes the row away, while on the blank row of the item list it makes an item
    // with an empty name.
    void EndEdit(HWND list, int row, const char *text) { SendEndEdit(dlg_, list, row, LVIF_TEXT, text); }

    // Types into the blank row of a form list.
    void AddRow(HWND list, const char *text) { EndEdit(list, RowCount(list) - 1, text); }

    // The buffer starts empty, so a control that does not exist reads as an empty text rather than
    // as garbage. Text beyond 4095 bytes would be cut here.
    std::string Text(int id)
    {
        char buf[4096] = "";
        GetDlgItemTextA(dlg_, id, buf, sizeof buf);
        return buf;
    }

    // The index equals the stored show value for a mode the list offers; -1 means that nothing is
    // selected.
    int ShowSelection() { return (int)SendDlgItemMessageA(dlg_, IDC_SHOW, CB_GETCURSEL, 0, 0); }

    // Key names of a section, in file order.
    static std::vector<std::string> Keys(const char *section)
    {
        // The section comes back as strings that each end in a NUL, and n leaves out the final
        // extra NUL. For cmd=a and tag=x that is 12 bytes: i goes 0, 6, 12 and the loop ends after
        // two entries. An absent section gives n = 0 and an empty vector.
        std::vector<char> buf(32768);
        DWORD n = GetPrivateProfileSectionA(section, buf.data(), (DWORD)buf.size(), INI);
        std::vector<std::string> keys;
        for (DWORD i = 0; i < n;) {
            std::string entry = buf.data() + i;
            i += (DWORD)entry.size() + 1;
            // The first equals sign ends the key, so an entry such as env=A=1 yields env. Without
            // any equals sign find gives npos and the whole entry is taken as the key.
            keys.push_back(entry.substr(0, entry.find('=')));
        }
        return keys;
    }

    // The open dialog works on this object through the pointer it was given, so it has to live as
    // long as the dialog does. Tests read form and iconSpec straight from it to see what the
    // dialog holds beyond its controls.
    ManageDialog state_;
    HWND items_ = NULL, tags_ = NULL, envs_ = NULL;
};

// Three items that differ in what they carry: Alpha has tags, Beta has parameters, Gamma has a
// command alone. They take rows 0 to 2 in file order with the blank row at 3, so an untouched list
// counts four rows.
const char THREE[] =
    "[Alpha]\r\ncmd=alpha.exe\r\ntag=a|b\r\n"
    "[Beta]\r\ncmd=beta.exe\r\nline=-x\r\n"
    "[Gamma]\r\ncmd=gamma.exe\r\n";

// ---- Opening -----------------------------------------------------------------

TEST_F(ManageTest, OpensWithAllItemsThenBlankRowAndAnEmptyForm)
{
    // The [Kivo] section holds settings and must not turn up as a row. Alpha, Plain and Shell are
    // therefore records 0, 1 and 2, the indices the checks below use.
    Load("[Kivo]\r\nmenu=0\r\n"
         "[Alpha]\r\ncmd=alpha.exe\r\n"
         "[Plain]\r\n"
         "[Shell]\r\nicon=shell32.dll,3\r\nenv=A=1\r\ntag=x\r\nshow=3\r\n");
    cat_->items[0]->hicon = NULL;      // an icon that could not be resolved
    OpenLoaded();

    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Plain", "Shell", ""}));
    // Each item row carries the address of its catalogue record, and the blank row carries 0. That
    // value is what separates the row for a new item from a real one, even from an item whose name
    // is empty.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(GetRowRecord(items_, i), (LPARAM)cat_->items[i]) << i;
    EXPECT_EQ(GetRowRecord(items_, 3), 0);
    EXPECT_EQ(FocusedRow(items_), 3) << "rows take the focus as they are inserted";
    EXPECT_EQ(SendMessageA(items_, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // Pictures: only items with an icon have one.
    ASSERT_EQ(cat_->items[1]->hicon, AppIcon());
    HIMAGELIST images = (HIMAGELIST)SendMessageA(items_, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    ASSERT_TRUE(images != NULL);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    // Alpha lost its icon above and adds no picture, Plain shares the application icon, and Shell
    // adds one if its library icon could be loaded. That makes two images, or one where shell32
    // gave none.
    EXPECT_EQ(ImageList_GetImageCount(images), cat_->items[2]->hicon ? 2 : 1);
    LVITEMA row = {};
    row.mask = LVIF_IMAGE;
    for (int i = 0; i < 4; i++) {
        row.iItem = i;
        SendMessageA(items_, LVM_GETITEMA, 0, (LPARAM)&row);
        // A row without an icon must have a negative image index. Index 0 is the first picture in
        // the list, so an index left at zero would show Plain's icon beside Alpha and the blank
        // row.
        EXPECT_EQ(row.iImage >= 0, i == 1 || (i == 2 && cat_->items[2]->hicon)) << "row " << i;
    }

    // The form is empty although Wine reported the focused inserts.
    EXPECT_EQ(Text(IDC_CMD), "");
    EXPECT_EQ(Text(IDC_LINE), "");
    EXPECT_EQ(Text(IDC_PATH), "");
    EXPECT_EQ(ShowSelection(), -1);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, IDC_ITEM_ICON, STM_GETICON, 0, 0), 0);
    EXPECT_EQ(RowCount(tags_), 0);
    EXPECT_EQ(RowCount(envs_), 0);
    EXPECT_EQ(state_.iconSpec, "");
}

// Many items sharing a few icons: each icon is in the image list once, and the
// list starts at its first row with the focus on the blank row.
TEST_F(ManageTest, ABigCatalogueOpensAtTheFirstRowWithEachIconOnce)
{
    // Even items have no icon key and odd ones name the same library icon, so 300 rows share very
    // few distinct handles. Adding a picture per row would give an image count far above the size
    // of the set built below.
    std::string ini;
    for (int i = 0; i < 300; i++)
        ini += "[item" + std::to_string(i) + "]\r\n" + (i % 2 ? "icon=shell32.dll,3\r\n" : "");
    Load(ini);
    std::set<HICON> icons;
    // The slots fill from the front, so the first NULL ends the catalogue; the bound covers a
    // catalogue with no free slot left.
    for (int i = 0; i < ITEM_SLOTS && cat_->items[i]; i++)
        if (cat_->items[i]->hicon)
            icons.insert(cat_->items[i]->hicon);
    ASSERT_FALSE(icons.empty());
    OpenLoaded();
    // As the user sees it: shown, the list taking the keyboard.
    ShowWindow(dlg_, SW_SHOWNA);
    SetFocus(items_);
    UpdateWindow(items_);
    // 300 items and the blank row make 301 rows, and the blank row has index 300. The focus sits
    // there while the top row is still 0, so setting the focus must not scroll the list.
    ASSERT_EQ(RowCount(items_), 301);
    EXPECT_EQ(SendMessageA(items_, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(FocusedRow(items_), 300);
    EXPECT_EQ(SendMessageA(items_, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(items_, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    EXPECT_EQ(ImageList_GetImageCount(images), (int)icons.size());
    LVITEMA first = {}, second = {};
    first.mask = second.mask = LVIF_IMAGE;
    // Rows 1 and 299 are both odd, so they come from the same icon spec and must point at the same
    // image.
    first.iItem = 1;
    second.iItem = 299;
    SendMessageA(items_, LVM_GETITEMA, 0, (LPARAM)&first);
    SendMessageA(items_, LVM_GETITEMA, 0, (LPARAM)&second);
    EXPECT_EQ(first.iImage, second.iImage) << "one icon, one image";
    EXPECT_EQ(Text(IDC_CMD), "");
}

TEST_F(ManageTest, OffersTheShowModesAndSetsUpTheLists)
{
    Open("");
    HWND show = GetDlgItem(dlg_, IDC_SHOW);
    ASSERT_EQ(SendMessageA(show, CB_GETCOUNT, 0, 0), SHOW_MODE_COUNT);
    for (int i = 0; i < SHOW_MODE_COUNT; i++) {
        char name[64] = "";
        SendMessageA(show, CB_GETLBTEXT, i, (LPARAM)name);
        EXPECT_STREQ(name, SHOW_MODE_NAMES[i]);
    }
    RECT itemArea;
    GetClientRect(items_, &itemArea);
    struct { HWND list; int width; const char *heading; } lists[] = {
        {tags_, 77, "标签"}, {envs_, 324, "环境变量"}, {items_, (int)itemArea.right, ""}};
    for (auto &l : lists) {
        EXPECT_EQ(SendMessageA(l.list, LVM_GETCOLUMNWIDTH, 0, 0), l.width);
        char heading[64] = "";
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT;
        col.pszText = heading;
        col.cchTextMax = sizeof heading;
        SendMessageA(l.list, LVM_GETCOLUMNA, 0, (LPARAM)&col);
        EXPECT_STREQ(heading, l.heading);
        EXPECT_EQ(SendMessageA(l.list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        LONG style = GetWindowLongA(l.list, GWL_STYLE);
        EXPECT_EQ(style & (LVS_TYPEMASK | LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_SINGLESEL),
                  LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS);
        EXPECT_EQ((style & LVS_NOCOLUMNHEADER) != 0, l.list == items_);
        EXPECT_TRUE(GetWindowLongA(l.list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    }
    EXPECT_TRUE(GetWindowLongA(dlg_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg_, IDC_LINE_LABEL)));
    char caption[32] = "";
    GetWindowTextA(dlg_, caption, sizeof caption);
    EXPECT_STREQ(caption, "管理");
}

// The controls sit where the template puts them (dialog units to pixels).
TEST_F(ManageTest, ControlsSitWhereTheTemplatePutsThem)
{
    Open("");
    struct { int id; int x, y, w, h; const char *text; } controls[] = {
        {IDC_DELETE, 6, 3, 24, 13, "×"}, {IDC_SAVE, 33, 3, 24, 13, "√"},
        {IDC_ITEMS, 3, 19, 56, 110, ""}, {IDC_TAGS, 203, 3, 56, 61, ""},
        {IDC_ENVS, 62, 67, 197, 62, ""}, {IDC_ITEM_ICON, 101, 3, 12, 13, NULL},
        {IDC_SHOW, 114, 3, 85, 12, NULL}, {IDC_RUN, 63, 3, 36, 13, "运行(&R)"},
        {IDC_PICK_CMD, 62, 19, 36, 13, "命令(&C)..."}, {IDC_LINE_LABEL, 62, 35, 36, 13, "参数(&L)"},
        {IDC_PICK_PATH, 62, 51, 36, 13, "目录(&P)..."}, {IDC_CMD, 100, 19, 100, 13, ""},
        {IDC_LINE, 100, 35, 100, 13, ""}, {IDC_PATH, 100, 51, 100, 13, ""},
    };
    for (auto &c : controls) {
        HWND ctl = GetDlgItem(dlg_, c.id);
        ASSERT_TRUE(ctl != NULL) << c.id;
        RECT want = {c.x, c.y, c.w, c.h};       // position and size, each in pixels
        MapDialogRect(dlg_, &want);
        RECT got;
        GetWindowRect(ctl, &got);
        MapWindowPoints(NULL, dlg_, (POINT *)&got, 2);
        EXPECT_EQ(got.left, want.left) << c.id;
        EXPECT_EQ(got.top, want.top) << c.id;
        if (c.id != IDC_SHOW) {    // a drop-down list sizes itself
            EXPECT_EQ(got.right - got.left, want.right) << c.id;
            EXPECT_EQ(got.bottom - got.top, want.bottom) << c.id;
        }
        if (c.text) {
            EXPECT_EQ(Text(c.id), c.text) << c.id;
        }
    }
    LONG icon = GetWindowLongA(GetDlgItem(dlg_, IDC_ITEM_ICON), GWL_STYLE);
    EXPECT_EQ(icon & SS_TYPEMASK, SS_ICON);
    EXPECT_TRUE(icon & SS_SUNKEN);
    EXPECT_TRUE(icon & SS_NOTIFY);
    EXPECT_TRUE(icon & SS_CENTERIMAGE) << "the control would take the icon's size and clip it by its border";
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dlg_, IDC_SHOW), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg_, IDC_LINE), GWL_STYLE) & ES_AUTOHSCROLL);
}

// ---- Loading the form ---------------------------------------------------------

TEST_F(ManageTest, SelectingAnItemLoadsItIntoTheForm)
{
    // The bar separates entries, and the equals signs after the first belong to the value: A=1 and
    // B=%PATH% become two rows. The variable is shown as written, since a save of an expanded form
    // would replace it in the file.
    Open("[Full]\r\ncmd=full.exe\r\nline=-a -b\r\npath=C:\\work\r\nenv=A=1|B=%PATH%\r\n"
         "tag=东京|未分类\r\nicon=shell32.dll,3\r\nshow=3\r\n"
         "[Bare]\r\n");
    Item *full = cat_->items[0];
    Select(RowOf("Full"));
    EXPECT_EQ(Text(IDC_CMD), "full.exe");
    EXPECT_EQ(Text(IDC_LINE), "-a -b");
    EXPECT_EQ(Text(IDC_PATH), "C:\\work");
    EXPECT_EQ(ShowSelection(), 3);
    EXPECT_EQ(RowTexts(tags_), (std::vector<std::string>{"东京", "未分类", ""}));
    EXPECT_EQ(RowTexts(envs_), (std::vector<std::string>{"A=1", "B=%PATH%", ""}));
    // The form shows the very handle the record owns or shares, not a second load of the same
    // picture.
    EXPECT_EQ((HICON)SendDlgItemMessageA(dlg_, IDC_ITEM_ICON, STM_GETICON, 0, 0), full->hicon);
    EXPECT_EQ(state_.iconSpec, "shell32.dll,3");

    // A row of a form list has no record and leaves the form alone.
    SetRowState(tags_, 0, LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(Text(IDC_CMD), "full.exe");

    Select(RowOf("Bare"));
    EXPECT_EQ(Text(IDC_CMD), "");
    EXPECT_EQ(Text(IDC_LINE), "");
    // An item without a show key comes up with mode 5, not with an empty selection. No selection
    // is kept for a stored value that is out of range.
    EXPECT_EQ(ShowSelection(), 5);
    EXPECT_EQ(RowTexts(tags_), std::vector<std::string>{""});
    EXPECT_EQ(RowTexts(envs_), std::vector<std::string>{""});
    EXPECT_EQ(state_.iconSpec, "");

    // The blank row leaves the form as it was.
    Select(RowCount(items_) - 1);
    EXPECT_EQ(ShowSelection(), 5);
    EXPECT_EQ(RowTexts(tags_), std::vector<std::string>{""});
}

// ---- Saving ------------------------------------------------------------------------

TEST_F(ManageTest, NewItemFromTheBlankRowSavesJustTheFormKeys)
{
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    // Naming the blank row makes a record for it and adds a new blank row below, so the list grows
    // from four rows to five and the new item has index 3.
    EndEdit(items_, RowCount(items_) - 1, "新项目");
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "新项目", ""}));
    EXPECT_EQ(ReadFile("Kivo.ini"), before) << "a new item exists only in the dialog until saved";

    // The new row is the selected and focused one, and the form shows it.
    int row = RowOf("新项目");
    EXPECT_EQ(FocusedRow(items_), row);
    // The whole state is compared, so the row must be both selected and focused. The count after
    // it makes sure no earlier row stayed selected, which would make a following delete take more
    // than the new item.
    EXPECT_EQ(RowState(items_, row), (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(SendMessageA(items_, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // The form belongs to the new record before anything was saved; this pointer is what a save
    // uses to find out whose fields it is writing.
    EXPECT_EQ(state_.form, (Item *)GetRowRecord(items_, row));
    EXPECT_EQ(ShowSelection(), 5);
    EXPECT_EQ(Text(IDC_CMD), "");
    EXPECT_EQ(RowTexts(tags_), std::vector<std::string>{""});
    EXPECT_EQ(RowTexts(envs_), std::vector<std::string>{""});
    SetDlgItemTextA(dlg_, IDC_CMD, "notepad.exe");
    SetDlgItemTextA(dlg_, IDC_LINE, "readme.txt");
    // Mode 5 is also what an item gets with no key, so choosing it writes no show key, as the key
    // list below shows.
    SendDlgItemMessageA(dlg_, IDC_SHOW, CB_SETCURSEL, 5, 0);
    AddRow(tags_, "工具");
    AddRow(tags_, "东京");
    AddRow(envs_, "A=1");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);

    // The order is fixed by the save and not by the typing: the tags were added before the
    // environment here, yet env comes first. Empty path and icon and the default mode leave no key
    // behind.
    EXPECT_EQ(Keys("新项目"), (std::vector<std::string>{"cmd", "line", "env", "tag"}));
    EXPECT_EQ(Key("新项目", "cmd"), "notepad.exe");
    EXPECT_EQ(Key("新项目", "line"), "readme.txt");
    EXPECT_EQ(Key("新项目", "tag"), "工具|东京");
    EXPECT_EQ(Key("新项目", "env"), "A=1");
    Item *item = (Item *)GetRowRecord(items_, RowOf("新项目"));
    ASSERT_TRUE(item && item->name);
    EXPECT_STREQ(item->name, "新项目");
    EXPECT_EQ(item->show, 5);
    EXPECT_EQ(Keys("Alpha"), (std::vector<std::string>{"cmd", "tag"}));
}

TEST_F(ManageTest, SaveFillsTheRecordFromTheForm)
{
    // The keys time, last and extra have no control in the form. They are here to show that a save
    // changes the form's keys inside the section and does not rewrite the section from the form
    // alone.
    Open("[Alpha]\r\ncmd=alpha.exe\r\nline=-q\r\nicon=shell32.dll,5\r\ntime=4\r\nlast=100\r\nextra=kept\r\n");
    Item *alpha = cat_->items[0];
    Select(0);
    SetDlgItemTextA(dlg_, IDC_CMD, "other.exe");
    SetDlgItemTextA(dlg_, IDC_LINE, "");
    SetDlgItemTextA(dlg_, IDC_PATH, "C:\\dir");
    // Setting the selection by message sends no change notification to the dialog, so the save has
    // to read the combo box itself to find 12.
    SendDlgItemMessageA(dlg_, IDC_SHOW, CB_SETCURSEL, 12, 0);
    Click(IDC_SAVE);

    EXPECT_STREQ(alpha->cmd, "other.exe");
    // The record uses NULL for an absent value, the same as a load without the key, and the file
    // check below finds the key gone rather than present and empty.
    EXPECT_EQ(alpha->line, nullptr) << "an empty edit is an absent value";
    EXPECT_STREQ(alpha->path, "C:\\dir");
    EXPECT_EQ(alpha->show, 12);
    EXPECT_STREQ(alpha->icon, "shell32.dll,5");
    // The spec's buffer belongs to the dialog state and changes with the next selection or choice
    // of icon. A record that pointed into it would change along with it or be left with a dead
    // pointer.
    EXPECT_NE(alpha->icon, state_.iconSpec.c_str()) << "the record owns its copy";
    EXPECT_EQ(alpha->hicon, (HICON)SendDlgItemMessageA(dlg_, IDC_ITEM_ICON, STM_GETICON, 0, 0));
    EXPECT_EQ(Key("Alpha", "cmd"), "other.exe");
    EXPECT_EQ(Key("Alpha", "line"), "<absent>");
    EXPECT_EQ(Key("Alpha", "path"), "C:\\dir");
    EXPECT_EQ(Key("Alpha", "show"), "12");
    EXPECT_EQ(Key("Alpha", "icon"), "shell32.dll,5");
    EXPECT_EQ(Key("Alpha", "time"), "4");
    EXPECT_EQ(Key("Alpha", "extra"), "kept");
}

// A Load while the manager is open replaces the records it lists; saving one
// of them must not roll back the counters launches recorded since.
TEST_F(ManageTest, SavingARecordAReloadReplacedKeepsTheNewerCounters)
{
    Open("[Alpha]\r\ncmd=alpha.exe\r\ntime=4\r\nlast=100\r\n");
    Select(0);
    WritePrivateProfileStringA("Alpha", "time", "9", SETTINGS_FILE);
    WritePrivateProfileStringA("Alpha", "last", "500", SETTINGS_FILE);
    // The dialog keeps listing the old record, which still says 4 and 100 while the file and the
    // newly loaded record say 9 and 500. Writing the old counters with the edited command would
    // lose five launches.
    ClearCatalogue(cat_);
    LoadCatalogue(cat_, SETTINGS_FILE);
    SetDlgItemTextA(dlg_, IDC_CMD, "other.exe");
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Alpha", "cmd"), "other.exe");
    EXPECT_EQ(Key("Alpha", "time"), "9");
    EXPECT_EQ(Key("Alpha", "last"), "500");
}

TEST_F(ManageTest, RemovingAllTagsRemovesTheTagKey)
{
    Open(THREE);
    Select(RowOf("Alpha"));
    ASSERT_EQ(RowTexts(tags_), (std::vector<std::string>{"a", "b", ""}));
    // Both edits go to row 0: removing a moves b up into its place, and the second edit removes
    // that. The blank row is left as the only one.
    EndEdit(tags_, 0, "");
    EndEdit(tags_, 0, "");
    ASSERT_EQ(RowTexts(tags_), std::vector<std::string>{""});
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Alpha", "tag"), "<absent>");
    EXPECT_EQ(Key("Alpha", "cmd"), "alpha.exe");
}

TEST_F(ManageTest, SeparatorTypedIntoATagIsRefused)
{
    Open(THREE);
    Select(RowOf("Alpha"));
    // The bar separates tags in the file, so this one entry would come back as two tags after the
    // next load. The refused text adds no row.
    AddRow(tags_, "c|d");
    // A value in the settings file ends at the line end, so the rest of this tag would become a
    // line of its own. The refusal must also leave the row as it was, with a still in it.
    EndEdit(tags_, 0, "x\r\ny");
    EXPECT_EQ(RowTexts(tags_), (std::vector<std::string>{"a", "b", ""}));
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Alpha", "tag"), "a|b");
}

// The mode was not chosen in the dialog, so a save leaves it as the file has it.
TEST_F(ManageTest, OutOfRangeShowLoadsWithoutSelectionAndSaveKeepsIt)
{
    // One value lies above the offered modes and one below zero. Either would be a bad index for
    // the combo box, so the form shows no selection, and a save with no selection must not write a
    // mode of its own.
    for (const char *stored : {"20", "-3"}) {
        SCOPED_TRACE(stored);
        Open(std::string("[Odd]\r\ncmd=odd.exe\r\nshow=") + stored + "\r\n");
        Select(0);
        EXPECT_EQ(ShowSelection(), -1);
        SetDlgItemTextA(dlg_, IDC_LINE, "-x");
        Click(IDC_SAVE);
        EXPECT_EQ(Key("Odd", "line"), "-x");
        EXPECT_EQ(Key("Odd", "show"), stored);
        // The record keeps the odd value too; were it replaced by the default, a later save could
        // write that over the file's number.
        EXPECT_EQ(cat_->items[0]->show, atoi(stored));
        // Each pass needs a dialog of its own and an emptied catalogue, so that items[0] is the
        // record just loaded. The handle is set to NULL so that nothing uses the destroyed window.
        DestroyWindow(dlg_);
        dlg_ = NULL;
        ClearCatalogue(cat_);
    }
}

TEST_F(ManageTest, RenamedRowSavesUnderTheNewNameAndLeavesTheOldSection)
{
    Open(THREE);
    Select(RowOf("Beta"));
    EndEdit(items_, RowOf("Beta"), "Delta");
    ASSERT_EQ(RowOf("Delta"), 1);
    EXPECT_EQ(FocusedRow(items_), 1);
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Delta", "cmd"), "beta.exe");
    EXPECT_EQ(Key("Delta", "line"), "-x");
    EXPECT_EQ(Keys("Beta"), (std::vector<std::string>{"cmd", "line"})) << "the old section stays";
    // The catalogue follows the file: the old section's record in its place,
    // the renamed row's record as a section added after them.
    EXPECT_STREQ(cat_->items[1]->name, "Beta");
    EXPECT_EQ(ItemNamed("Delta"), (Item *)GetRowRecord(items_, RowOf("Delta")));
}

TEST_F(ManageTest, ClearingAnItemRowRemovesOnlyTheRow)
{
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    // Emptying the name takes the row out of the list without a question and without touching the
    // file, unlike ×, which asks and removes the section as well.
    EndEdit(items_, RowOf("Beta"), "");
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Gamma", ""}));
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
}

TEST_F(ManageTest, ItemWithEmptyOrBlankNameIsNeverSaved)
{
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    // The same steps run for an empty name and for one of spaces. Each pass deletes its row at the
    // end, so the second one starts again from three items and the blank row.
    for (const char *name : {"", "  "}) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        EndEdit(items_, RowCount(items_) - 1, name);
        // The new row stands directly above the blank one: with five rows after the edit it has
        // index 3, and the last index, 4, is the blank row.
        int row = RowCount(items_) - 2;
        ASSERT_TRUE(GetRowRecord(items_, row) != 0);
        // The new item is already the form's item, so selecting its row again must not ask about
        // it, although it was not saved.
        ASSERT_EQ(SelectAnswering(row, IDYES), 0);
        SetDlgItemTextA(dlg_, IDC_CMD, "x.exe");
        EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 1) << "a refused name is told";
        EXPECT_EQ(ReadFile("Kivo.ini"), before);
        DeleteConfirmed();      // a never saved item: only the row goes
        EXPECT_EQ(ReadFile("Kivo.ini"), before);
    }
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Beta", "Gamma", ""}));
}

TEST_F(ManageTest, LongEditTextIsCutAtACharacterBoundary)
{
    Open(THREE);
    Select(RowOf("Gamma"));
    std::string cmd = std::string(1022, 'c') + "东京";     // 东 would straddle the 1023rd byte
    SetDlgItemTextA(dlg_, IDC_CMD, cmd.c_str());
    Click(IDC_SAVE);
    // Each of the two characters takes two bytes in code page 936, so 1026 bytes were typed.
    // Cutting at 1023 would keep the lead byte of the first character alone, and a lone lead byte
    // joins with whatever follows it; the whole character is dropped and 1022 bytes remain.
    EXPECT_EQ(Key("Gamma", "cmd"), std::string(1022, 'c'));
}

// ---- Deleting --------------------------------------------------------------------

TEST_F(ManageTest, DeleteWithBlankRowAndTwoItemsSelectedRemovesBothSections)
{
    Open(THREE);
    SetRowState(items_, RowOf("Alpha"), LVIS_SELECTED);
    SetRowState(items_, RowOf("Gamma"), LVIS_SELECTED);
    SetRowState(items_, RowCount(items_) - 1, LVIS_SELECTED | LVIS_FOCUSED);
    DeleteConfirmed();
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Beta", ""}));
    EXPECT_EQ(SectionNames(), std::vector<std::string>{"Beta"});
    EXPECT_EQ(Keys("Beta"), (std::vector<std::string>{"cmd", "line"}));
    EXPECT_STREQ(cat_->items[0]->name, "Beta") << "the deleted items left the catalogue";
    EXPECT_EQ(cat_->items[1], nullptr);
}

// A launch from a menu built before the delete must not bring the section
// back as a stub of counters.
TEST_F(ManageTest, LaunchOfADeletedItemWritesNothing)
{
    Open(THREE);
    Item *alpha = ItemNamed("Alpha");
    ASSERT_TRUE(alpha != NULL);
    Select(RowOf("Alpha"));
    DeleteConfirmed();
    EXPECT_EQ(ItemNamed("Alpha"), nullptr);
    std::string before = ReadFile("Kivo.ini");
    RecordLaunch(alpha, 1700000000, ".\\Kivo.ini");
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Beta", "Gamma"}));
    // The others still count.
    RecordLaunch(ItemNamed("Beta"), 1700000000, ".\\Kivo.ini");
    EXPECT_EQ(Key("Beta", "last"), "1700000000");
}

TEST_F(ManageTest, SaveAfterDeletingTheLoadedItemWritesNothingIntoAnother)
{
    Open(THREE);
    Select(RowOf("Alpha"));
    SetDlgItemTextA(dlg_, IDC_CMD, "changed.exe");
    // The form holds an unsaved command at this point. The single expected box is the delete
    // question, so deleting the item must not also ask whether to save its edits.
    DeleteConfirmed();
    std::string before = ReadFile("Kivo.ini");
    // After the delete the form still shows what was typed but belongs to no item. The save has to
    // stop with the message instead of writing changed.exe to the row that moved up into Alpha's
    // place, which is Beta.
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 1);
    EXPECT_EQ(g_box.text, "请先在左边选择或新建一个项目。");
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_EQ(Key("Beta", "cmd"), "beta.exe");
}

// ---- Nothing typed is lost without a word ---------------------------------------

const char NO_ITEM[] = "请先在左边选择或新建一个项目。";

// √ with a form that belongs to no item says so over the dialog, and writes nothing.
TEST_F(ManageTest, SaveWithNoItemSaysSo)
{
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    SetDlgItemTextA(dlg_, IDC_CMD, "typed.exe");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 1) << "nothing selected";
    EXPECT_EQ(g_box.text, NO_ITEM);

    Select(RowCount(items_) - 1);
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 1) << "the blank row";
    EXPECT_EQ(g_box.text, NO_ITEM);

    // The form of an item stays while the blank row is selected; √ there still saves nothing.
    Select(RowOf("Alpha"));
    SetDlgItemTextA(dlg_, IDC_CMD, "edited.exe");
    Select(RowCount(items_) - 1);
    // The form's item and the selected row differ here: the fields still show Alpha's edits while
    // the blank row is selected. The selection decides, so the click gives the message and writes
    // nothing.
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 1);
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    // Back on its row the edits are still there, and √ saves them.
    EXPECT_EQ(SelectAnswering(RowOf("Alpha"), IDCANCEL), 0);
    // The selection just made counted no box, and it pumped the queue, so a question posted by the
    // earlier move to the blank row would have been counted too. Going to the blank row and back
    // is not leaving the item.
    EXPECT_EQ(Text(IDC_CMD), "edited.exe");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    EXPECT_EQ(Key("Alpha", "cmd"), "edited.exe");
}

// Selecting another row or closing while the form holds unsaved edits asks:
// 是 saves them, 否 drops them, 取消 stays with them.
struct LeaveCase : Case {
    // Chooses between two ways out that must behave alike: closing asks within the close itself,
    // while a selection posts its question and needs the queue pumped.
    bool close;              // else another row is selected
    int answer;
    bool saved;
    bool stays;              // the form keeps the edits, on its item's row
};

// ManageTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// deriving from TestWithParam as well would bring in a second Test base.
class LeaveTest : public ManageTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, UnsavedEditsAreAskedAbout)
{
    const LeaveCase &c = GetParam();
    Open(THREE);
    // The dialog is created hidden. It is shown here because the closing cases are told apart by
    // whether it is still visible afterwards.
    ShowWindow(dlg_, SW_SHOWNA);
    Item *alpha = cat_->items[0];
    Select(RowOf("Alpha"));
    SetDlgItemTextA(dlg_, IDC_CMD, "changed.exe");
    // One edit is in a text field and one in a list, so both kinds have to be compared, and both
    // must follow the same answer.
    AddRow(tags_, "新");
    int boxes = Answering(c.answer, [&] {
        if (c.close) {
            Close();
        } else {
            Select(RowOf("Beta"));
            Pump();
        }
    });
    ASSERT_EQ(boxes, 1);
    // The question must name the item being left. By the time it appears the click has already
    // gone to Beta, so a question built from the selected row would name the wrong one.
    EXPECT_NE(g_box.texts[0].find("Alpha"), std::string::npos) << g_box.texts[0];
    EXPECT_EQ(Key("Alpha", "cmd"), c.saved ? "changed.exe" : "alpha.exe");
    EXPECT_EQ(Key("Alpha", "tag"), c.saved ? "a|b|新" : "a|b");
    EXPECT_STREQ(alpha->cmd, c.saved ? "changed.exe" : "alpha.exe");
    if (c.close) {
        // The comparison with FALSE turns the BOOL into a bool, since a visible window may be
        // reported by any nonzero value.
        EXPECT_EQ(IsWindowVisible(dlg_) != FALSE, c.stays);
    } else if (c.stays) {
        // Cancel has to undo a selection the list has already made: Alpha gets back both focus and
        // selection and Beta loses both. Otherwise the form would show one item while a save or a
        // delete went by another row.
        EXPECT_EQ(state_.form, alpha);
        EXPECT_EQ(FocusedRow(items_), RowOf("Alpha"));
        EXPECT_EQ(RowState(items_, RowOf("Alpha")), (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
        EXPECT_EQ(RowState(items_, RowOf("Beta")), 0u);
    } else {
        EXPECT_EQ(state_.form, cat_->items[1]);
        EXPECT_EQ(Text(IDC_CMD), "beta.exe");
    }
    if (c.stays) {
        EXPECT_EQ(Text(IDC_CMD), "changed.exe");
        EXPECT_EQ(RowTexts(tags_), (std::vector<std::string>{"a", "b", "新", ""}));
    }
}

// After the name come close, answer, saved and stays. Of the three answers one saves, one drops
// the edits and one stays; saved and stays are never true together, and the no cases have both
// false.
INSTANTIATE_TEST_SUITE_P(Answers, LeaveTest, ::testing::Values(
    LeaveCase{"SwitchYesSaves", false, IDYES, true, false},
    LeaveCase{"SwitchNoDrops", false, IDNO, false, false},
    LeaveCase{"SwitchCancelStays", false, IDCANCEL, false, true},
    LeaveCase{"CloseYesSaves", true, IDYES, true, false},
    LeaveCase{"CloseNoDrops", true, IDNO, false, false},
    LeaveCase{"CloseCancelStays", true, IDCANCEL, false, true}), CaseName());

// An unchanged form, or one whose edits √ saved, is left without a question.
TEST_F(ManageTest, UnchangedFormIsLeftWithoutAQuestion)
{
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    Select(RowOf("Alpha"));
    // Cancel is the answer that would hold the form on Alpha, so a question that should not come
    // fails twice: in the count, and in the text check that expects Beta.
    EXPECT_EQ(SelectAnswering(RowOf("Beta"), IDCANCEL), 0);
    EXPECT_EQ(Text(IDC_CMD), "beta.exe");
    SetDlgItemTextA(dlg_, IDC_LINE, "-y");
    Click(IDC_SAVE);
    // The form was edited after it was loaded, but the save made the edited values the new ones to
    // compare with. A comparison with the values from the load would ask here.
    EXPECT_EQ(SelectAnswering(RowOf("Gamma"), IDCANCEL), 0);
    EXPECT_EQ(Text(IDC_CMD), "gamma.exe");
    // Edits put back as they were are no change either.
    SetDlgItemTextA(dlg_, IDC_CMD, "other.exe");
    SetDlgItemTextA(dlg_, IDC_CMD, "gamma.exe");
    // The form is compared with its item by content. A flag set by the first edit would still be
    // set after the old text was put back, and closing would ask about nothing.
    EXPECT_EQ(Answering(IDCANCEL, [&] { Close(); }), 0);
    EXPECT_FALSE(IsWindowVisible(dlg_));
}

// A name typed in and never saved is an unsaved item: closing asks about it.
TEST_F(ManageTest, ClosingWithANewUnsavedItemAsks)
{
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    AddRow(items_, "新项目");
    SetDlgItemTextA(dlg_, IDC_CMD, "new.exe");
    EXPECT_EQ(Answering(IDYES, [&] { Close(); }), 1);
    EXPECT_NE(g_box.text.find("新项目"), std::string::npos) << g_box.text;
    // Answering yes saves the item as √ would: a section that did not exist when the question came
    // now holds its command.
    EXPECT_EQ(Key("新项目", "cmd"), "new.exe");
    EXPECT_FALSE(IsWindowVisible(dlg_));
}

// × and Delete on the item list ask first, naming the item or how many, with
// 否 as the default.
struct DeleteAsk : Case {
    // Both ways to delete go through the same checks, so the key cannot skip the question or have
    // another default button.
    bool key;                // Delete on the list, else ×
    int answer;
};

class DeleteAskTest : public ManageTest, public ::testing::WithParamInterface<DeleteAsk> {};

TEST_P(DeleteAskTest, AsksBeforeItDeletes)
{
    const DeleteAsk &c = GetParam();
    Open(THREE);
    auto remove = [&] {
        if (c.key)
            PressKey(items_, VK_DELETE);
        else
            Click(IDC_DELETE);
    };
    Select(RowOf("Beta"));
    ASSERT_EQ(Answering(c.answer, remove), 1);
    EXPECT_EQ(g_box.text, "删除“Beta”吗？\r\n\r\n它的设置将从 Kivo.ini 中删除。");
    EXPECT_EQ(g_box.defaults[0], IDNO);
    bool yes = c.answer == IDYES;
    EXPECT_EQ(RowOf("Beta") < 0, yes);
    EXPECT_EQ(Key("Beta", "cmd"), yes ? "<absent>" : "beta.exe");

    SetRowState(items_, RowOf("Alpha"), LVIS_SELECTED);
    SetRowState(items_, RowOf("Gamma"), LVIS_SELECTED);
    ASSERT_EQ(Answering(c.answer, remove), 1);
    EXPECT_EQ(g_box.text, "删除选中的 " + std::string(yes ? "2" : "3") + " 个项目吗？\r\n\r\n它们的设置将从 Kivo.ini 中删除。");
    EXPECT_EQ(g_box.defaults[0], IDNO);
    EXPECT_EQ(RowCount(items_), yes ? 1 : 4);
    EXPECT_EQ(SectionNames().size(), yes ? 0u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Ways, DeleteAskTest, ::testing::Values(
    DeleteAsk{"ButtonYes", false, IDYES}, DeleteAsk{"ButtonNo", false, IDNO},
    DeleteAsk{"KeyYes", true, IDYES}, DeleteAsk{"KeyNo", true, IDNO}), CaseName());

TEST_F(ManageTest, DeleteWithOnlyTheBlankRowSelectedAsksNothing)
{
    Open(THREE);
    Select(RowCount(items_) - 1);
    // The blank row has no record, so there is nothing to confirm. Yes is given as the answer, so
    // that a box shown by mistake would go on to delete and the row count could show it.
    EXPECT_EQ(Answering(IDYES, [&] { Click(IDC_DELETE); }), 0);
    EXPECT_EQ(RowCount(items_), 4);
}

// Delete on the tag or environment list removes the selected rows (never the
// blank row); √ saves that like any other change of the form.
struct FormListDelete : Case {
    // The control id of the list under test; key is where its rows are saved, and after is the
    // value once the rows were removed.
    int list;
    const char *key;
    const char *after;
};

class FormListDeleteTest : public ManageTest, public ::testing::WithParamInterface<FormListDelete> {};

TEST_P(FormListDeleteTest, DeleteKeyRemovesTheSelectedRows)
{
    const FormListDelete &c = GetParam();
    Open("[Alpha]\r\ncmd=alpha.exe\r\ntag=a|b|c\r\nenv=A=1|B=2|C=3\r\n");
    Select(0);
    HWND list = GetDlgItem(dlg_, c.list);
    ASSERT_EQ(RowCount(list), 4);
    std::string before = ReadFile("Kivo.ini");
    // Row -1 addresses all rows at once, so this clears whatever loading the form left selected.
    // The next three lines then pick rows 0, 2 and the blank row 3, leaving the middle one out.
    SetRowState(list, -1, 0);
    SetRowState(list, 0, LVIS_SELECTED);
    SetRowState(list, 2, LVIS_SELECTED);
    SetRowState(list, 3, LVIS_SELECTED | LVIS_FOCUSED);
    PressKey(list, VK_DELETE);
    // Four rows with three selected leave two: the middle entry and the blank row, which is kept
    // although it was selected and focused.
    EXPECT_EQ(RowCount(list), 2);
    // Delete on a form list must not reach the item list, where the selected item would be
    // removed.
    EXPECT_EQ(GetRowRecord(items_, 0), (LPARAM)cat_->items[0]);
    std::vector<std::string> rows = RowTexts(list);
    EXPECT_EQ(rows.back(), "") << "the blank row stays";
    EXPECT_EQ(ReadFile("Kivo.ini"), before) << "a change of the form only";
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Alpha", c.key), c.after);
}

// The delete alone is a change of the form: closing asks about it, and 是
// saves it.
TEST_P(FormListDeleteTest, ADeleteAloneIsAskedAboutAtTheClose)
{
    const FormListDelete &c = GetParam();
    Open("[Alpha]\r\ncmd=alpha.exe\r\ntag=a|b|c\r\nenv=A=1|B=2|C=3\r\n");
    ShowWindow(dlg_, SW_SHOWNA);
    Select(0);
    HWND list = GetDlgItem(dlg_, c.list);
    SetRowState(list, -1, 0);
    SetRowState(list, 0, LVIS_SELECTED);
    SetRowState(list, 2, LVIS_SELECTED | LVIS_FOCUSED);
    PressKey(list, VK_DELETE);
    ASSERT_EQ(RowCount(list), 2);
    EXPECT_EQ(Answering(IDYES, [&] { Close(); }), 1) << "closing asked nothing";
    EXPECT_NE(g_box.text.find("Alpha"), std::string::npos) << g_box.text;
    EXPECT_EQ(Key("Alpha", c.key), c.after);
    EXPECT_FALSE(IsWindowVisible(dlg_));
}

INSTANTIATE_TEST_SUITE_P(Lists, FormListDeleteTest, ::testing::Values(
    FormListDelete{"Tags", IDC_TAGS, "tag", "b"}, FormListDelete{"Environment", IDC_ENVS, "env", "B=2"}),
    CaseName());

// ---- Icon spec ------------------------------------------------------------------------

struct SpecCase : Case {
    // The file and index as the icon picker gives them, with the text that goes into the icon key.
    // No dialog is involved, so these cases run without the manager's fixture.
    const char *file;
    int index;
    const char *spec;
};

class IconSpecTest : public ::testing::TestWithParam<SpecCase> {};

TEST_P(IconSpecTest, ComposesFileAndIndex)
{
    EXPECT_EQ(ComposeIconSpec(GetParam().file, GetParam().index), GetParam().spec);
}

// The index follows after a comma unless it is zero, where the file name alone already means the
// first icon. A negative index keeps its sign, because it names a resource by id rather than by
// position.
const SpecCase SPEC_CASES[] = {
    {"IndexZeroIsTheFileAlone", "C:\\Windows\\system32\\shell32.dll", 0, "C:\\Windows\\system32\\shell32.dll"},
    {"IndexFiveGetsComma", "C:\\Windows\\system32\\shell32.dll", 5, "C:\\Windows\\system32\\shell32.dll,5"},
    {"ResourceIdIsNegative", "x.dll", -3, "x.dll,-3"},
    {"DoubleByteName", "C:\\东京\\工具.exe", 2, "C:\\东京\\工具.exe,2"},
};

INSTANTIATE_TEST_SUITE_P(Specs, IconSpecTest, ::testing::ValuesIn(SPEC_CASES), CaseName());

// The icon picker's chosen path back in the system code page.
struct ChosenPathCase : Case {
    const WCHAR *path;
    const char *ansi;       // NULL: refused
};

class ChosenPathTest : public ::testing::TestWithParam<ChosenPathCase> {};

TEST_P(ChosenPathTest, IsTakenOnlyWhenSpelledExactly)
{
    // In a double-byte code page a character takes up to two bytes, so MAX_PATH characters can
    // need twice as many.
    char out[MAX_PATH * 2];
    bool taken = WidePathToAnsi(GetParam().path, out, sizeof out);
    ASSERT_EQ(taken, GetParam().ansi != NULL);
    // The buffer is read only after success; after a refusal nothing is assumed about what it
    // holds.
    if (taken) {
        EXPECT_STREQ(out, GetParam().ansi);
    }
}

// The conversion to the code page may replace a character by one that looks similar. For a path
// that names another file, so a name is refused unless each character has an exact spelling; the
// two Chinese names do and must pass.
const ChosenPathCase CHOSEN_PATH_CASES[] = {
    {"Ascii", L"C:\\Windows\\system32\\shell32.dll", "C:\\Windows\\system32\\shell32.dll"},
    {"DoubleByte", L"C:\\东京\\工具.exe", "C:\\东京\\工具.exe"},
    {"CapitalAccentedLetterThatBestFitsToLowerCase", L"C:\\\u00C0\\a.ico", NULL},
    {"SuperscriptThatBestFitsToADigit", L"C:\\icons\\\u00B2.ico", NULL},
    {"CharacterWithNoSpellingAtAll", L"C:\\\u0E01.ico", NULL},
};

INSTANTIATE_TEST_SUITE_P(Picker, ChosenPathTest, ::testing::ValuesIn(CHOSEN_PATH_CASES), CaseName());

TEST(ChosenPath, LongerThanTheBufferIsRefused)
{
    // The path has 3 + 260 + 4 characters, and with two bytes for each of the 260 that is 527
    // bytes before the terminator. The buffer holds 520, so the function must refuse rather than
    // give back a path cut short.
    std::wstring path = L"C:\\" + std::wstring(MAX_PATH, L'东') + L".ico";
    char out[MAX_PATH * 2];
    EXPECT_FALSE(WidePathToAnsi(path.c_str(), out, sizeof out));
}

// Spaces on the outside make a name count as blank even with letters between them, because a
// section would not keep them and the item would be found under a different name. Spaces inside a
// name are kept and allowed.
TEST(BlankName, NamesNoSectionCanHoldAsTheyAreAreBlank)
{
    EXPECT_TRUE(IsBlankName(NULL));
    EXPECT_TRUE(IsBlankName(""));
    EXPECT_TRUE(IsBlankName(" \t "));
    EXPECT_TRUE(IsBlankName(" a "));
    EXPECT_FALSE(IsBlankName("a b"));
    EXPECT_FALSE(IsBlankName("未分类"));
}

// ---- The end of the session ------------------------------------------------------

class SessionEndTest : public ManageTest {
protected:
    // A log-off as the system tells a window of it: WM_QUERYENDSESSION, then
    // WM_ENDSESSION with the answer. Gives the answer.
    static bool EndSession(HWND wnd)
    {
        bool may = SendMessageA(wnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE;
        SendMessageA(wnd, WM_ENDSESSION, may, ENDSESSION_LOGOFF);
        return may;
    }
    SessionHolds holds_;
};

// Unsaved edits in the form hold the end, naming 管理, and the close box's
// question comes forward once the system has its answer; after the answer
// the end is let go, and the next one passes unless 取消 kept the edits.
struct HeldEnd : Case {
    int answer;
    bool saved, stays;
};

class HeldEndTest : public SessionEndTest, public ::testing::WithParamInterface<HeldEnd> {};

TEST_P(HeldEndTest, UnsavedEditsHoldTheEndAndAreAskedAbout)
{
    const HeldEnd &c = GetParam();
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    Select(RowOf("Alpha"));
    SetDlgItemTextA(dlg_, IDC_CMD, "changed.exe");
    bool may = true;
    EXPECT_EQ(Answering(c.answer, [&] {
        may = EndSession(dlg_);
        EXPECT_EQ(SessionHolds::held.size(), 1u) << "the end was not held before the question";
        EXPECT_TRUE(SessionHolds::released.empty());
        Pump();
    }), 1);
    EXPECT_FALSE(may);
    ASSERT_EQ(SessionHolds::held.size(), 1u);
    EXPECT_EQ(SessionHolds::held[0].first, dlg_);
    EXPECT_TRUE(SessionHolds::Names(0, "管理"));
    EXPECT_NE(g_box.text.find("Alpha"), std::string::npos) << g_box.text;
    EXPECT_EQ(SessionHolds::released, std::vector<HWND>{dlg_});
    EXPECT_EQ(Key("Alpha", "cmd"), c.saved ? "changed.exe" : "alpha.exe");
    EXPECT_EQ(IsWindowVisible(dlg_) != FALSE, c.stays);

    // The next end: held again only for the edits 取消 kept.
    EXPECT_EQ(Answering(IDCANCEL, [&] { EXPECT_EQ(EndSession(dlg_), !c.stays); Pump(); }), c.stays ? 1 : 0);
    EXPECT_EQ(SessionHolds::held.size(), c.stays ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, HeldEndTest, ::testing::Values(
    HeldEnd{"YesSavesAndCloses", IDYES, true, false},
    HeldEnd{"NoDropsAndCloses", IDNO, false, false},
    HeldEnd{"CancelKeepsTheEdits", IDCANCEL, false, true}), CaseName());

TEST_F(SessionEndTest, AnUnchangedFormLetsTheSessionEnd)
{
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    Select(RowOf("Beta"));
    std::string before = ReadFile("Kivo.ini");
    EXPECT_EQ(Answering(IDYES, [&] { EXPECT_TRUE(EndSession(dlg_)); Pump(); }), 0);
    EXPECT_TRUE(SessionHolds::held.empty());
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
}

// The end arriving while the close box's question is up holds the end too
// and brings that question forward; its answer lets the end go.
TEST_F(SessionEndTest, AnEndDuringTheCloseQuestionWaitsForItsAnswer)
{
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    Select(RowOf("Alpha"));
    SetDlgItemTextA(dlg_, IDC_CMD, "changed.exe");
    bool may = true;
    g_box = BoxWatch{dlg_, IDYES, std::string(), 0, {}, {}};
    DriveWindow([&] { Close(); },
                [&] { return FindThreadWindow([&](HWND wnd) { return IsShownDialog(wnd) && GetWindow(wnd, GW_OWNER) == dlg_; }); },
                [&](HWND box) {
                    may = EndSession(dlg_);
                    Pump();
                    EXPECT_EQ(g_box.seen, 0) << "a second question";
                    AnswerBox(box);
                    return true;
                });
    EXPECT_FALSE(may);
    EXPECT_EQ(SessionHolds::held.size(), 1u);
    EXPECT_EQ(SessionHolds::released, std::vector<HWND>{dlg_});
    EXPECT_EQ(Key("Alpha", "cmd"), "changed.exe");
    EXPECT_FALSE(IsWindowVisible(dlg_));
}

// ---- Dropped files ------------------------------------------------------------------

class DropTest : public ManageTest {
protected:
    HDROP MakeDrop(int id, const std::vector<std::string> &paths) { return DropOn(dlg_, id, paths); }
    HDROP MakeDrop(int id, const char *path) { return MakeDrop(id, std::vector<std::string>{path}); }
    // The drop as the shell delivers it, and its save waited for.
    void Drop(HDROP drop)
    {
        SendMessageA(dlg_, WM_DROPFILES, (WPARAM)drop, 0);
        Settle();
    }
};

TEST_F(DropTest, FileDroppedOnParametersFieldGoesThere)
{
    Open(THREE);
    HDROP drop = MakeDrop(IDC_LINE, "C:\\docs\\东京.txt");
    Drop(drop);
    EXPECT_EQ(Text(IDC_LINE), "C:\\docs\\东京.txt");
    // GlobalFlags gives this value for a handle that no longer names a block, which shows that the
    // dialog finished the drop.
    EXPECT_EQ(GlobalFlags(drop), (UINT)GMEM_INVALID_HANDLE) << "the drop handle was not released";

    // With no item selected the field is filled all the same: a drop on a field is an edit of the
    // form and needs no record.
    Drop(MakeDrop(IDC_CMD, "Z:\\tmp\\a.exe"));
    EXPECT_EQ(Text(IDC_CMD), "Z:\\tmp\\a.exe");
}

TEST_F(DropTest, FileDroppedOnAFormListOrButtonDoesNothing)
{
    Open(THREE);
    // These controls lie inside the dialog and so receive the message, but take no files. A drop
    // there must not fall through to the item list or to a text field.
    for (int id : {IDC_TAGS, IDC_ENVS, IDC_RUN, IDC_ITEM_ICON}) {
        SCOPED_TRACE(id);
        HDROP drop = MakeDrop(id, "C:\\docs\\a.txt");
        Drop(drop);
        EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Beta", "Gamma", ""}));
        EXPECT_EQ(RowCount(tags_), 0);
        EXPECT_EQ(Text(IDC_LINE), "");
        EXPECT_EQ(Text(IDC_CMD), "");
        // The handle has to be released on the way out that does nothing as well, or each ignored
        // drop would leak its block.
        EXPECT_EQ(GlobalFlags(drop), (UINT)GMEM_INVALID_HANDLE) << "the drop handle was not released";
    }
}

// The item column takes the list's width, beside the scroll bar once the
// rows need one, and never asks for a horizontal one; rows dropped in,
// typed in and deleted fit it again.
TEST_F(DropTest, ItemColumnTakesTheListsWidthAsRowsComeAndGo)
{
    Open(THREE);
    auto column = [&] { return (int)SendMessageA(items_, LVM_GETCOLUMNWIDTH, 0, 0); };
    auto client = [&] {
        RECT area;
        GetClientRect(items_, &area);
        return (int)area.right;
    };
    auto scrollBars = [&] { return GetWindowLongA(items_, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL); };
    const int whole = client();
    EXPECT_EQ(column(), whole);
    EXPECT_GT(whole, 77) << "the list is wider than the column once was";
    EXPECT_EQ(scrollBars(), 0);

    std::vector<std::string> paths;
    for (int i = 0; i < 30; i++) {
        std::string name = "程序" + std::to_string(i) + ".exe";
        WriteFile(name.c_str(), "x");
        paths.push_back(dir_ + "\\" + name);
    }
    EXPECT_EQ(Answering(IDOK, [&] { Drop(MakeDrop(IDC_ITEMS, paths)); }), 0);
    ASSERT_EQ(scrollBars(), WS_VSCROLL) << "30 more rows need the vertical scroll bar, and only it";
    EXPECT_LT(client(), whole);
    EXPECT_EQ(column(), client());

    SetRowState(items_, -1, LVIS_SELECTED, LVIS_SELECTED);
    DeleteConfirmed();
    ASSERT_EQ(RowCount(items_), 1);
    EXPECT_EQ(scrollBars(), 0);
    EXPECT_EQ(column(), whole);
    EndEdit(items_, 0, "新项目");
    EXPECT_EQ(column(), whole);
}

TEST_F(DropTest, PathLongerThanTheFieldBufferIsIgnored)
{
    Open(THREE);
    // The path has 1103 bytes, more than the field can take. Typed text of that length is cut on
    // saving, but a path cut short would name another file, so the drop leaves the field empty
    // instead.
    std::string path = "C:\\" + std::string(1100, 'p');
    Drop(MakeDrop(IDC_LINE, path.c_str()));
    EXPECT_EQ(Text(IDC_LINE), "");
}

// Dropped onto the item list, a path of 1,024 bytes or more is left out and
// counted in the notice: cut to the buffer it would name another file. One
// of 1,023 bytes is taken whole.
TEST_F(DropTest, ItemPathsTooLongToTakeWholeAreLeftOutAndCounted)
{
    Open(THREE);
    std::string fits = "C:\\" + std::string(1013, 'd') + "\\短.txt";
    std::string over = "C:\\" + std::string(1014, 'd') + "\\长.txt";
    std::string longer = "C:\\" + std::string(2000, 'd') + "\\远.txt";
    ASSERT_EQ(fits.size(), 1023u);
    ASSERT_EQ(over.size(), 1024u);
    EXPECT_EQ(Answering(IDOK, [&] { Drop(MakeDrop(IDC_ITEMS, {over, fits, longer})); }), 1);
    EXPECT_NE(g_box.text.find("2 个拖入的路径超过 1023 个字节，没有添加"), std::string::npos) << g_box.text;
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "短", ""}));
    EXPECT_EQ(Key("短", "cmd"), fits);
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "短"}));
}


// The show command the shell's link interface reads from a shortcut: Wine 8
// reads every shortcut as SW_SHOWNORMAL, whatever it holds.
int LinkShowCommand(const std::string &lnk)
{
    // Stays at -1 unless all steps succeed, which the caller checks for. Asking the shell gives an
    // expected value that fits the platform the test runs on, instead of a fixed one that some
    // platforms would not report.
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    int show = -1;
    IShellLinkA *link = NULL;
    IPersistFile *file = NULL;
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            if (SUCCEEDED(file->Load(wide, STGM_READ)))
                link->GetShowCmd(&show);
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return show;
}

// What one dropped path must become; "" for an absent value.
struct DroppedItem {
    // The show mode is text here because it is compared with what the file holds, and an empty
    // string can then stand for an absent key as in the other fields.
    std::string path, name, cmd, line, dir, show, icon;
};

class ItemDropTest : public DropTest {
protected:
    // Sets up one path for each naming and quoting case: a folder name with a space, a folder with
    // a dot, two files of the same name in different folders, and a file whose name differs from
    // an existing item by letter case. The programs are copies of the test itself, so they are
    // real executables to load an icon from.
    void SetUp() override
    {
        DropTest::SetUp();
        GetModuleFileNameA(NULL, self_, MAX_PATH);
        CreateDirectoryA((dir_ + "\\a b").c_str(), NULL);
        CreateDirectoryA((dir_ + "\\其他").c_str(), NULL);
        CreateDirectoryA((dir_ + "\\文件夹.d").c_str(), NULL);
        program_ = dir_ + "\\a b\\工具.exe";
        CopyFileA(self_, program_.c_str(), FALSE);
        CopyFileA(self_, (dir_ + "\\Beta.exe").c_str(), FALSE);
        CopyFileA(self_, (dir_ + "\\其他\\Beta.exe").c_str(), FALSE);
        WriteFile("网站.url", "[InternetShortcut]\r\nURL=http://kivo.example.org/\r\n");
        WriteFile("alpha.TXT", "x");
        char system[MAX_PATH];
        GetSystemDirectoryA(system, MAX_PATH);
        library_ = std::string(system) + "\\shell32.dll";
    }
    // Turns the table's empty string into the text Key gives for a key that is not there.
    static std::string Absent(const std::string &value) { return value.empty() ? "<absent>" : value; }
    char self_[MAX_PATH];
    std::string program_, library_;
};

// Each dropped path becomes an item, saved at once: a shortcut is read into
// the form's fields, anything else is its own command; names already in use
// get a number.
TEST_F(ItemDropTest, DroppedPathsBecomeSavedItems)
{
    std::string lnk = dir_ + "\\编辑器.lnk";
    MakeShortcut(lnk, program_, "-a \"b c\"", dir_, SW_SHOWMAXIMIZED, library_, 3);
    int show = LinkShowCommand(lnk);
    // If the shortcut could not be read, its expected mode is unknown. If it read as the default,
    // no show key would be written and the row could not tell a mode that was taken over from one
    // that was ignored.
    ASSERT_NE(show, -1);
    ASSERT_NE(show, SHOW_DEFAULT) << "a shortcut that reads as the default tells nothing";
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    // The order is that of the drop. Both Beta.exe files meet the existing Beta: the first becomes
    // Beta (2), and the next finds that taken by the same drop and becomes Beta (3). The folder
    // keeps its .d, as a folder has no extension to remove. The shortcut's target is put in quotes
    // because parameters follow it, while a plain path stands as it is.
    const DroppedItem want[] = {
        {program_, "工具", program_, "", "", "", ""},
        {dir_ + "\\文件夹.d", "文件夹.d", dir_ + "\\文件夹.d", "", "", "", ""},
        {lnk, "编辑器", "\"" + program_ + "\"", "-a \"b c\"", dir_, std::to_string(show), library_ + ",3"},
        {dir_ + "\\网站.url", "网站", dir_ + "\\网站.url", "", "", "", ""},
        {dir_ + "\\alpha.TXT", "alpha (2)", dir_ + "\\alpha.TXT", "", "", "", ""},
        {dir_ + "\\Beta.exe", "Beta (2)", dir_ + "\\Beta.exe", "", "", "", ""},
        {dir_ + "\\其他\\Beta.exe", "Beta (3)", dir_ + "\\其他\\Beta.exe", "", "", "", ""},
    };
    std::vector<std::string> paths;
    for (const DroppedItem &w : want)
        paths.push_back(w.path);
    HDROP drop = MakeDrop(IDC_ITEMS, paths);
    // Seven paths and no box: saving what was dropped succeeds silently and asks nothing about
    // names already in use.
    EXPECT_EQ(Answering(IDOK, [&] { Drop(drop); }), 0);
    EXPECT_EQ(GlobalFlags(drop), (UINT)GMEM_INVALID_HANDLE) << "the drop handle was not released";

    std::vector<std::string> rows = {"Alpha", "Beta", "Gamma"};
    for (const DroppedItem &w : want)
        rows.push_back(w.name);
    rows.push_back("");
    EXPECT_EQ(RowTexts(items_), rows);
    for (const DroppedItem &w : want) {
        SCOPED_TRACE(w.path);
        const char *name = w.name.c_str();
        EXPECT_EQ(Key(name, "cmd"), w.cmd);
        EXPECT_EQ(Key(name, "line"), Absent(w.line));
        EXPECT_EQ(Key(name, "path"), Absent(w.dir));
        EXPECT_EQ(Key(name, "show"), Absent(w.show));
        EXPECT_EQ(Key(name, "icon"), Absent(w.icon));
        Item *item = (Item *)GetRowRecord(items_, RowOf(name));
        ASSERT_TRUE(item && item->name);
        EXPECT_STREQ(item->name, name);
        EXPECT_STREQ(item->cmd, w.cmd.c_str());
    }
    // The drop adds several sections, and the backup must still hold the file from before the
    // first of them. A backup renewed for each item would hold a half-finished drop.
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), before) << "the backup rule holds for drops too";
    Item *tool = (Item *)GetRowRecord(items_, RowOf("工具"));
    EXPECT_NE(tool->hicon, nullptr);
    // The handles themselves are compared, which works because loading the same spec again gives
    // the same handle. The dropped item thus looks as it will after the next load.
    EXPECT_EQ(tool->hicon, LoadItemIcon(program_.c_str())) << "the icon a load gives it";
    Item *linked = (Item *)GetRowRecord(items_, RowOf("编辑器"));
    EXPECT_EQ(linked->show, show);
    EXPECT_NE(linked->hicon, nullptr);
    EXPECT_EQ(linked->hicon, LoadItemIcon((library_ + ",3").c_str()));

    // A dropped item is an item like the others: selecting it shows it, unchanged.
    EXPECT_EQ(SelectAnswering(RowOf("编辑器"), IDCANCEL), 0);
    EXPECT_EQ(Text(IDC_LINE), "-a \"b c\"");
    EXPECT_EQ(ShowSelection(), show);
    // The form of a dropped item matches its record, so it can be saved again without a message.
    EXPECT_EQ(Answering(IDCANCEL, [&] { Click(IDC_SAVE); }), 0);
}

// A save the file refuses is told once; the dropped items stay in the list,
// unsaved, for √ to save once the file can be written.
TEST_F(ItemDropTest, DropOntoAHeldFileKeepsTheItemsForLater)
{
    Open(THREE);
    std::string before = ReadFile("Kivo.ini");
    {
        // The file is held within this block alone; the closing brace releases it, and the save at
        // the end of the test can go through.
        Holder holder(INI);
        ASSERT_TRUE(holder.Holding());
        HDROP drop = MakeDrop(IDC_ITEMS, {program_, dir_ + "\\网站.url"});
        // Two paths fail to be saved but one box tells it, so a large drop onto a held file does
        // not make the user dismiss a box for each path.
        EXPECT_EQ(Answering(IDOK, [&] { Drop(drop); }), 1);
        EXPECT_NE(g_box.text.find(FullPath(SETTINGS_FILE)), std::string::npos) << g_box.text;
    }
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "工具", "网站", ""}));
    EXPECT_EQ(Answering(IDNO, [&] { Select(RowOf("网站")); Pump(); }), 0);
    EXPECT_EQ(Text(IDC_CMD), dir_ + "\\网站.url");
    // The record kept what the drop gave it, so selecting its row and saving is enough. Nothing
    // has to be dropped or typed again.
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    EXPECT_EQ(Key("网站", "cmd"), dir_ + "\\网站.url");
}

// A drop of many files is one change for the whole drop (one move of the copy
// over Kivo.ini), written while the dialog is shut to input and its progress
// shows; the rows are there at once, the records named once the file holds them.
TEST_F(ItemDropTest, ADropOfManyFilesIsOneChangeShowingItsProgress)
{
    Open(THREE);
    ShowWindow(dlg_, SW_SHOWNA);
    state_.progressAfterMs = 0;
    std::vector<std::string> paths;
    for (int i = 0; i < 200; i++) {
        paths.push_back(dir_ + "\\文件" + std::to_string(i) + ".txt");
        WriteFile(paths.back().c_str(), "x");
    }
    // The backup of the run's first change is left out of the count.
    BackUpBeforeChange(SETTINGS_FILE, time(NULL));
    ImportCounter<decltype(&MoveFileExA)> moves{"kernel32.dll", "MoveFileExA"};
    ASSERT_TRUE(moves.Hooked());
    int barPos = -1;
    bool shut = false, named = true;
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        SendMessageA(dlg_, WM_DROPFILES, (WPARAM)MakeDrop(IDC_ITEMS, paths), 0);
        EXPECT_TRUE(RunMessagesUntil([&] { return (barPos = ShownBarPosition(dlg_)) >= 1; })) << "no progress";
        shut = !IsWindowEnabled(dlg_);
        named = ((Item *)GetRowRecord(items_, RowOf("文件199")))->name != NULL;
    }
    Settle();
    EXPECT_EQ(barPos, 1);
    EXPECT_TRUE(shut) << "the dialog took input during the save";
    EXPECT_FALSE(named) << "a record was named before Kivo.ini held it";
    EXPECT_EQ(moves.Count(), 1) << "not one change for the drop";
    EXPECT_EQ(RowCount(items_), 3 + 200 + 1);
    for (int i = 0; i < 200; i++) {
        std::string name = "文件" + std::to_string(i);
        ASSERT_EQ(Key(name.c_str(), "cmd"), paths[i]) << name;
        Item *item = (Item *)GetRowRecord(items_, RowOf(name.c_str()));
        ASSERT_TRUE(item && item->name) << name;
        EXPECT_STREQ(item->name, name.c_str());
    }
    EXPECT_TRUE(IsWindowEnabled(dlg_));
    EXPECT_EQ(ShownBarPosition(dlg_), -1) << "the bar stayed";
}

// Unless told otherwise, a drop's save shows its bar once it has run half a
// second: the bar's timer waits that long before its first tick.
TEST_F(ItemDropTest, TheProgressOfADropShowsAfterHalfASecondByDefault)
{
    Open(THREE);
    FirstTimerWait timer(dlg_);
    ASSERT_TRUE(timer.Hooked());
    Drop(MakeDrop(IDC_ITEMS, {program_}));
    EXPECT_EQ(timer.Wait(), 500u);
    EXPECT_EQ(Key("工具", "cmd"), program_);
}

// The names a drop may not take come from the whole list of sections, also
// past the 64 KB the list's first read holds: here sections written by hand
// since the dialog opened, so no row holds their names.
TEST_F(ItemDropTest, ANameFarDownAHugeFileIsTakenAlready)
{
    Open(THREE);
    std::string ini = THREE;
    for (int i = 0; i < 3000; i++)
        ini += "[a section with a long name, number " + std::to_string(i) + "]\r\n";
    ini += "[工具]\r\ncmd=old.exe\r\n";
    ASSERT_GT(ini.size(), (size_t)SECTION_NAMES_SIZE);
    WriteFile("Kivo.ini", ini);
    HDROP drop = MakeDrop(IDC_ITEMS, {program_});
    EXPECT_EQ(Answering(IDOK, [&] { Drop(drop); }), 0);
    EXPECT_GE(RowOf("工具 (2)"), 0) << "the dropped item took the name of a section";
    EXPECT_EQ(Key("工具", "cmd"), "old.exe");
    EXPECT_EQ(Key("工具 (2)", "cmd"), program_);
}

// ---- What is saved shows at once ----------------------------------------------------

// The manager on a catalogue loaded as at start, into a main window's menus.
class MenusAtOnceTest : public DropTest {
protected:
    void OpenOnMenus(const std::string &ini)
    {
        Start(ini);
        OpenLoaded();
    }
    std::vector<std::string> LauncherEntries() { return DescribeMenu(Launcher(), CurrentTagMenu(Bar())); }
    std::vector<std::string> TagMenuTexts()
    {
        std::vector<std::string> texts;
        for (const Entry &e : ReadMenu(CurrentTagMenu(Bar())))
            texts.push_back(e.text);
        return texts;
    }
    std::vector<std::string> FindWindowList()
    {
        std::vector<std::string> names;
        for (Item *item : FindItems(PrepareFind(cat_, nullptr, (int)time(NULL)), ""))
            names.push_back(item->name);
        return names;
    }
    void TypeNewItem(const char *name, const char *cmd, const char *tag)
    {
        EndEdit(items_, RowCount(items_) - 1, name);
        SetDlgItemTextA(dlg_, IDC_CMD, cmd);
        if (tag)
            AddRow(tags_, tag);
        EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    }
};

// Items typed in and saved, dropped, and deleted are in the launcher menu,
// the tag menu and the find window at once, without 载入 and without reading
// the file again: a section added by hand since the load stays out until 载入.
TEST_F(MenusAtOnceTest, SavedDroppedAndDeletedItemsShowAtOnce)
{
    OpenOnMenus("[Kivo]\r\nmenu=00004\r\ncustom=新标签\r\n[Alpha]\r\ncmd=a.exe\r\ntag=x\r\n");
    WritePrivateProfileStringA("ByHand", "cmd", "h.exe", INI);
    ASSERT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "ALL"}));
    HMENU oldLauncher = Launcher(), oldTags = CurrentTagMenu(Bar());

    TypeNewItem("Typed", "t.exe", "新标签");
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "Typed", "ALL"}));
    EXPECT_EQ(TagMenuTexts(), (std::vector<std::string>{"x", "新标签"}));
    Tag **tag = FindByName(cat_->tags, TAG_SLOTS, "新标签");
    ASSERT_TRUE(tag && *tag);
    EXPECT_NE((*tag)->custom, 0) << "ranked by the custom tag order the load read";
    EXPECT_EQ(FindWindowList(), (std::vector<std::string>{"Alpha", "Typed"}));
    // The menus replaced may be on screen: they go only when none is open.
    EXPECT_TRUE(IsMenu(oldLauncher));
    EXPECT_TRUE(IsMenu(oldTags));
    ReleaseRetiredMenus();
    EXPECT_FALSE(IsMenu(oldLauncher));
    EXPECT_FALSE(IsMenu(oldTags));

    WriteFile("dropped.txt", "x");
    EXPECT_EQ(Answering(IDOK, [&] { Drop(MakeDrop(IDC_ITEMS, (dir_ + "\\dropped.txt").c_str())); }), 0);
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "Typed", "dropped", "ALL"}));
    EXPECT_EQ(FindWindowList(), (std::vector<std::string>{"Alpha", "Typed", "dropped"}));

    Select(RowOf("Typed"));
    DeleteConfirmed();
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "dropped", "ALL"}));
    EXPECT_EQ(TagMenuTexts(), (std::vector<std::string>{"x", "未分类"}));
    EXPECT_EQ(FindWindowList(), (std::vector<std::string>{"Alpha", "dropped"}));

    // A row renamed in place is saved under its new name; the old section
    // stays in the file, and so in the menus.
    EXPECT_EQ(SelectAnswering(RowOf("dropped"), IDCANCEL), 0);
    EndEdit(items_, RowOf("dropped"), "改名");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "dropped", "改名", "ALL"}));

    // The menus are what a load of the file gives, but for the hand edit,
    // which waits for 载入 (its section came before the drop's).
    EXPECT_EQ(ItemNamed("ByHand"), nullptr);
    ASSERT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Alpha", "ByHand", "dropped", "改名", "ALL"}));
}

// A 载入 while the manager is open makes new records of the same sections;
// a save after it, a rename onto another item and a launch in between leave
// one record per section, in the menus once.
TEST_F(MenusAtOnceTest, ALoadOrALaunchBetweenSavesLeavesOneRecordPerSection)
{
    OpenOnMenus("[Kivo]\r\nmenu=00000\r\n[Alpha]\r\ncmd=a.exe\r\n[Beta]\r\ncmd=b.exe\r\n");
    TypeNewItem("Typed", "t.exe", NULL);
    ASSERT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
    Item *reloaded = ItemNamed("Typed");
    ASSERT_NE(reloaded, (Item *)GetRowRecord(items_, RowOf("Typed")));
    reloaded->last = 1700000000;         // launched since, from the new menus
    WritePrivateProfileStringA("Typed", "last", "1700000000", INI);
    RefreshAfterLaunch(cat_, Bar(), reloaded);

    SetDlgItemTextA(dlg_, IDC_CMD, "t2.exe");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Typed", "Alpha", "Beta"}));
    EXPECT_STREQ(ItemNamed("Typed")->cmd, "t2.exe");
    EXPECT_EQ(ItemNamed("Typed")->last, 1700000000) << "the launch since is kept";

    // Beta renamed in place to Alpha and saved: the form went into Alpha's
    // section, one item, and Beta's section stays.
    EXPECT_EQ(SelectAnswering(RowOf("Beta"), IDCANCEL), 0);
    EndEdit(items_, RowOf("Beta"), "alpha");
    EXPECT_EQ(Answering(IDOK, [&] { Click(IDC_SAVE); }), 0);
    std::vector<std::string> entries = LauncherEntries();
    EXPECT_EQ(entries, (std::vector<std::string>{"Typed", "alpha", "Beta"}));
    EXPECT_STREQ(ItemNamed("alpha")->cmd, "b.exe");
    ASSERT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
    EXPECT_EQ(LauncherEntries(), (std::vector<std::string>{"Typed", "Alpha", "Beta"})) << "as the file has them";
    EXPECT_STREQ(ItemNamed("Alpha")->cmd, "b.exe");
}

struct NameCase : Case {
    const char *path;
    const char *base;
};

class DroppedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DroppedNameTest, NameIsTheFileNameWithoutItsExtension)
{
    EXPECT_EQ(DroppedItemName(GetParam().path), GetParam().base);
}

// The extension starts at the last dot of the file name itself, so a dot in a folder does not
// count and a leading dot starts a name. A trailing separator is ignored first. Two cases use a
// character whose second byte is 0x5C: a search byte by byte would take that for a separator, so
// the path has to be walked character by character. A name that ends up blank is replaced, as it
// could not be saved.
const NameCase NAME_CASES[] = {
    {"Program", "C:\\tools\\app.exe", "app"},
    {"TwoDots", "C:\\docs\\report.v2.txt", "report.v2"},
    {"NoExtension", "C:\\docs\\README", "README"},
    {"DotFile", "C:\\docs\\.profile", ".profile"},
    {"DotInTheFolderOnly", "C:\\my.docs\\notes", "notes"},
    {"TrailingSeparator", "C:\\docs\\工具\\", "工具"},
    {"DriveRoot", "C:\\", "C:"},
    {"TrailByteIsABackslash", "C:\\\xB1\x5C\\x.exe", "x"},      // 癨 ends in 0x5C
    {"NameOfATrailByteBackslash", "C:\\a\\\xB1\x5C.txt", "\xB1\x5C"},
    {"BlankNameIsReplaced", "C:\\a\\ .txt", "新项目"},
};

INSTANTIATE_TEST_SUITE_P(Paths, DroppedNameTest, ::testing::ValuesIn(NAME_CASES), CaseName());

TEST(UniqueName, TakenNamesGetTheFirstFreeNumber)
{
    EXPECT_EQ(UniqueItemName("a", {}), "a");
    EXPECT_EQ(UniqueItemName("a", {"b"}), "a");
    EXPECT_EQ(UniqueItemName("a", {"A"}), "a (2)") << "section names match without regard to case";
    // Numbers are tried from 2 upwards, and a (3) is taken although it is spelled with a capital,
    // so 4 is the first free one.
    EXPECT_EQ(UniqueItemName("a", {"a", "a (2)", "A (3)"}), "a (4)");
    EXPECT_EQ(UniqueItemName("Kivo", {"Kivo"}), "Kivo (2)");
}

// ---- Running -------------------------------------------------------------------------------

TEST_F(ManageTest, RunLaunchesTheFormWithoutSaving)
{
    Open(THREE);
    char here[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, here);
    std::string exe = std::string(here) + "\\rec.exe";
    // A fatal failure inside PlaceRecorder would leave that function alone; this wrapper makes it
    // end the test, which could not start a program that is not there.
    ASSERT_NO_FATAL_FAILURE(PlaceRecorder(exe));

    Select(RowOf("Beta"));
    std::string before = ReadFile("Kivo.ini");
    SetDlgItemTextA(dlg_, IDC_CMD, exe.c_str());
    SetDlgItemTextA(dlg_, IDC_LINE, "one two");
    SendDlgItemMessageA(dlg_, IDC_SHOW, CB_SETCURSEL, 3, 0);
    AddRow(envs_, "KIVO_A=1");
    AddRow(envs_, "KIVO_B=2");
    Click(IDC_RUN);

    // The started program leaves a record of how it was called, so the checks below see what
    // arrived in the new process and not what the dialog meant to send.
    Record rec = ReadRecord(exe);
    ASSERT_TRUE(rec.found) << "the program was not started";
    EXPECT_EQ(rec.commandLine, exe + " one two");
    EXPECT_EQ(rec.show, 3u);
    // The child's environment holds many other entries in no useful order, so the two added ones
    // are looked up in a set.
    std::set<std::string> env(rec.env.begin(), rec.env.end());
    EXPECT_TRUE(env.count("KIVO_A=1"));
    EXPECT_TRUE(env.count("KIVO_B=2"));
    EXPECT_EQ(ReadFile("Kivo.ini"), before) << "running saves nothing";
    // Running uses the fields without storing them: the record keeps its old command, its counter
    // stays at zero, and the form's edits are still unsaved.
    EXPECT_STREQ(cat_->items[1]->cmd, "beta.exe");
    EXPECT_EQ(cat_->items[1]->time, 0);
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(ManageTest, RunThatCannotStartHandsTheNoticeToTheTrayAndSavesNothing)
{
    Open(THREE);
    Select(RowOf("Beta"));
    std::string before = ReadFile("Kivo.ini");
    SetDlgItemTextA(dlg_, IDC_CMD, (dir_ + "\\missing.exe").c_str());
    Click(IDC_RUN);
    // Nothing is counted, but the notice names the item the form shows, why
    // and what could not be opened.
    EXPECT_EQ(g_notices, std::vector<std::string>{"打开 Beta 失败！" + SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" +
                                                  dir_ + "\\missing.exe"});
    EXPECT_EQ(ReadFile("Kivo.ini"), before);

    // Before any item was loaded the form names none.
    DestroyWindow(dlg_);
    dlg_ = NULL;
    g_notices.clear();
    OpenLoaded();
    SetDlgItemTextA(dlg_, IDC_CMD, (dir_ + "\\missing.exe").c_str());
    Click(IDC_RUN);
    EXPECT_EQ(g_notices, std::vector<std::string>{"打开  失败！" + SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" +
                                                  dir_ + "\\missing.exe"});
}

// ---- The modal dialog --------------------------------------------------------------------------

TEST_F(ManageTest, ModalDialogIgnoresEnterAndEscapeAndClosesWithoutSaving)
{
    WriteFile("Kivo.ini", THREE);
    LoadCatalogue(cat_, SETTINGS_FILE);
    std::string before = ReadFile("Kivo.ini");
    // Once the dialog shows, presses Enter and Escape (as keys through the
    // modal loop, and as the commands they give), then closes it.
    HWND modal = NULL;
    bool pressed = false, aliveAfterKeys = false;
    DriveWindow([&] { ShowManageDialog(cat_, NULL, RecordNotice); },
                [] { return FindThreadWindow([](HWND wnd) { return IsShownDialog(wnd) && GetDlgItem(wnd, IDC_ITEMS); }); },
                [&](HWND dlg) {
                    modal = dlg;
                    if (!pressed) {
                        HWND focus = GetFocus() ? GetFocus() : dlg;
                        PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0);
                        PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0);
                        SendMessageA(dlg, WM_COMMAND, IDOK, 0);
                        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
                        pressed = true;
                        return false;     // the posted keys go through the modal loop before the next tick
                    }
                    aliveAfterKeys = IsWindowVisible(dlg);
                    SetDlgItemTextA(dlg, IDC_CMD, "unsaved.exe");
                    SendMessageA(dlg, WM_CLOSE, 0, 0);
                    return true;
                });
    EXPECT_TRUE(aliveAfterKeys) << "Enter or Escape ended the dialog";
    EXPECT_FALSE(IsWindow(modal));
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
}

}  // namespace

// ---- The icon picker -------------------------------------------------------------------------

namespace {

// Drives the platform's icon picker, when it opens, from inside its modal
// loop: picks the last icon of the list (or leaves the selection), then
// confirms or cancels.
struct PickerScript {
    // The first two fields tell the driver what to do, the last two are filled in by it. All of
    // them are globals because the driver is a plain function with no fixture to refer to.
    bool confirm;
    bool pickLast;
    bool seen;
    int count;
};
PickerScript g_picker;
HWND g_pickerOwner;

// The platform's dialog open over the dialog under test.
HWND OpenPicker()
{
    // The dialog under test may be visible too and belongs to the same thread, so it has to be
    // left out or the driver would press the buttons of the wrong dialog.
    return FindThreadWindow([](HWND wnd) { return wnd != g_pickerOwner && IsShownDialog(wnd); });
}

// Returning FALSE ends the enumeration, so the caller's variable receives the first list box found
// and stays NULL if there is none.
BOOL CALLBACK FindListBox(HWND wnd, LPARAM found)
{
    char cls[16] = "";
    GetClassNameA(wnd, cls, sizeof cls);
    if (_stricmp(cls, "ListBox") == 0) {
        *(HWND *)found = wnd;
        return FALSE;
    }
    return TRUE;
}

// The button command is posted, so this returns to the picker's loop before the picker ends.
// Without a list the count is 0 and no icon is picked, but the picker is still closed, as the test
// would otherwise hang in its loop.
bool DrivePicker(HWND picker)
{
    g_picker.seen = true;
    HWND list = NULL;
    EnumChildWindows(picker, FindListBox, (LPARAM)&list);
    g_picker.count = list ? (int)SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    if (list && g_picker.pickLast && g_picker.count > 0)
        SendMessageA(list, LB_SETCURSEL, g_picker.count - 1, 0);
    PostMessageA(picker, WM_COMMAND, g_picker.confirm ? IDOK : IDCANCEL, 0);
    return true;
}

}  // namespace

class IconPickerTest : public ManageTest {
protected:
    // Opens the picker with the icon control's click, as the user does.
    void Pick(bool confirm, bool pickLast)
    {
        // Each call starts with seen and count reset, so nothing remains from an earlier picker.
        // The owner must be set before the click, as OpenPicker compares against it.
        g_picker = {confirm, pickLast, false, 0};
        g_pickerOwner = dlg_;
        DriveWindow([&] {
            SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(IDC_ITEM_ICON, STN_CLICKED),
                         (LPARAM)GetDlgItem(dlg_, IDC_ITEM_ICON));
        }, OpenPicker, DrivePicker);
    }
    std::string Spec() { return state_.iconSpec.empty() ? "<none>" : state_.iconSpec; }
    HICON Shown() { return (HICON)SendDlgItemMessageA(dlg_, IDC_ITEM_ICON, STM_GETICON, 0, 0); }
};

// Cancelled, or failed to open at all (Wine 8's picker returns -1 at once):
// neither may count as a confirmation.
TEST_F(IconPickerTest, PickerNotConfirmedChangesNothing)
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    Open(std::string("[Self]\r\nicon=") + self + ",0\r\n");
    Select(0);
    HICON shown = Shown();
    Pick(false, true);
    // The ending ,0 is a trace: a confirmed choice of index 0 would be written without it. Finding
    // it unchanged shows that the spec was left alone and not composed again to the same icon.
    EXPECT_EQ(Spec(), std::string(self) + ",0");
    EXPECT_EQ(Shown(), shown);
}

// The picker as Windows shows it, played by a stand-in: it is handed the file
// and index to open on, and gives back what the user chose and how the dialog
// ended (1 OK, 0 cancelled).
struct PickerPlay {
    // The first two fields record what the dialog passed in, the others are what the picker is to
    // give back. The odd starting index makes it visible when the picker was not called.
    std::wstring openedOn;
    int openedIndex = -99;
    const WCHAR *chosen = L"";
    int chosenIndex = 0;
    int result = 1;
};
PickerPlay g_play;

// The file buffer and the index carry values both ways, so they are recorded before the choice
// overwrites them. The copy is limited to the size the caller gave, terminator included.
int WINAPI PlayPicker(HWND, PWSTR file, UINT size, int *index)
{
    g_play.openedOn = file;
    g_play.openedIndex = *index;
    lstrcpynW(file, g_play.chosen, (int)size);
    *index = g_play.chosenIndex;
    return g_play.result;
}

class IconChoiceTest : public IconPickerTest {
protected:
    void SetUp() override
    {
        IconPickerTest::SetUp();
        // If the replacement were not in place, the click would open the platform's own picker and
        // wait in its loop with nothing to drive it.
        ASSERT_TRUE(picker_.Hooked());
        GetModuleFileNameA(NULL, self_, MAX_PATH);
        MultiByteToWideChar(CP_ACP, 0, self_, -1, selfWide_, MAX_PATH);
        // The play is global, so the choice and the recorded values of the previous test are
        // cleared here.
        g_play = PickerPlay();
    }
    // The replaced picker returns at once, so a sent click is enough and the result can be checked
    // right after, with no driver inside a modal loop.
    void Choose(const WCHAR *file, int index, int result)
    {
        g_play.chosen = file;
        g_play.chosenIndex = index;
        g_play.result = result;
        SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(IDC_ITEM_ICON, STN_CLICKED),
                     (LPARAM)GetDlgItem(dlg_, IDC_ITEM_ICON));
    }
    // Being a member, the replacement is in place before SetUp runs and ends with the test. The
    // type is taken from the real function, so PlayPicker has to match its signature to compile.
    ImportStandIn<decltype(&PickIconDlg)> picker_{"shell32.dll", "PickIconDlg", PlayPicker};
    char self_[MAX_PATH];
    WCHAR selfWide_[MAX_PATH];
};

TEST_F(IconChoiceTest, ConfirmedChoiceIsShownAndSavedAsFileAndIndex)
{
    // The item starts with index 1, so a picker opened with an index of zero, or on another file,
    // would be noticed in the two checks on openedOn and openedIndex.
    Open(std::string("[Self]\r\ncmd=self.exe\r\nicon=") + self_ + ",1\r\n");
    Select(0);
    HICON before = Shown();
    Choose(L"C:\\Windows\\system32\\shell32.dll", 3, 1);
    EXPECT_EQ(g_play.openedOn, std::wstring(selfWide_)) << "the picker opens on the item's icon file";
    EXPECT_EQ(g_play.openedIndex, 1);
    EXPECT_EQ(Spec(), "C:\\Windows\\system32\\shell32.dll,3");
    // The new picture must show before saving, and the handle must differ from the old one. The
    // spec alone could change while the form kept the old icon.
    EXPECT_TRUE(Shown() != NULL && Shown() != before) << "the form still shows the old icon";
    Click(IDC_SAVE);
    EXPECT_EQ(Key("Self", "icon"), "C:\\Windows\\system32\\shell32.dll,3");
}

TEST_F(IconChoiceTest, SystemFileNamedThroughAVariableIsStoredExpanded)
{
    Open(std::string("[Self]\r\ncmd=self.exe\r\nicon=") + self_ + ",0\r\n");
    Select(0);
    // The picker may give back a path with a variable in it. The spec is expected with the
    // variable's value put in, which the test reads from its own environment because the system
    // directory is not the same on every machine.
    Choose(L"%SystemRoot%\\system32\\shell32.dll", 4, 1);
    char root[MAX_PATH] = "";
    ASSERT_TRUE(GetEnvironmentVariableA("SystemRoot", root, MAX_PATH) > 0);
    EXPECT_EQ(Spec(), std::string(root) + "\\system32\\shell32.dll,4");
}

struct RefusedChoice : Case {
    const WCHAR *file;
    int result;
    int boxes;      // a refused name is told; a cancel or a failed picker is not
};

class RefusedChoiceTest : public IconChoiceTest, public ::testing::WithParamInterface<RefusedChoice> {};

TEST_P(RefusedChoiceTest, LeavesTheIconAsItWas)
{
    const RefusedChoice &c = GetParam();
    Open(std::string("[Self]\r\ncmd=self.exe\r\nicon=") + self_ + ",0\r\n");
    Select(0);
    HICON before = Shown();
    // The index 2 differs from the item's 0, so a choice that got through in part would show up in
    // the spec or in the icon.
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Choose(c.file, 2, c.result); }), c.boxes);
    EXPECT_EQ(Spec(), std::string(self_) + ",0");
    EXPECT_EQ(Shown(), before);
}

// The results are 1 for a choice, 0 for a cancel and -1 for a picker that failed. The last is
// nonzero, so a simple truth test would take it for a confirmation. The refused name comes with
// result 1 and is the one case where the user did choose and has to be told.
INSTANTIATE_TEST_SUITE_P(Picker, RefusedChoiceTest, ::testing::Values(
    RefusedChoice{{"Cancelled"}, L"C:\\Windows\\system32\\shell32.dll", 0, 0},
    RefusedChoice{{"Failed"}, L"C:\\Windows\\system32\\shell32.dll", -1, 0},
    // Thai letters have no code page 936 spelling: stored, it would name another file.
    RefusedChoice{{"NameTheCodePageCannotSpell"}, L"C:\\\x0e01\x0e02.dll", 1, 1}),
    CaseName());

// ---- The command and folder pickers -------------------------------------------------------

namespace {

// Posting lets the driver return to the picker's loop before the picker closes.
bool CancelPicker(HWND picker)
{
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    return true;
}

// Types names into the file dialog and confirms each: first the folder, which
// the dialog browses into (and makes the current directory), then the file.
std::vector<std::string> g_typed;
size_t g_typedNext;
// Types one name per call and asks to be called again until the last is used. With the names tools
// and tool.exe the first call leaves the index at 1 and returns false, the second brings it to 2
// and returns true.
bool TypeAndConfirm(HWND picker)
{
    const std::string &name = g_typed[g_typedNext++];
    // The file name field is a combo box in some styles of the dialog and an edit in others. Both
    // ids are tried; the one that is not there fails without effect.
    SetDlgItemTextA(picker, cmb13, name.c_str());
    SetDlgItemTextA(picker, edt1, name.c_str());
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
    return g_typedNext == g_typed.size();
}

}  // namespace

// For the pickers that run a modal loop of their own. The current directory is watched along with
// the field, since browsing in a file dialog can change it.
class PickerTest : public ManageTest {
protected:
    // Clicks id and acts on the picker it opens, from inside its modal loop;
    // the action returns true when it is done with the picker.
    void Run(int id, bool (*action)(HWND))
    {
        bool shown = false;
        g_pickerOwner = dlg_;
        // Click does not return until the picker has closed, so the action runs from the driver.
        // The flag is set there to tell a picker that was cancelled from one that did not open:
        // both leave the field unchanged.
        DriveWindow([&] { Click(id); }, OpenPicker, [&](HWND picker) {
            shown = true;
            return action(picker);
        }, 50);
        ASSERT_TRUE(shown) << "the picker did not open";
    }
    std::string Cwd()
    {
        char buf[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, buf);
        return buf;
    }
};

TEST_F(PickerTest, CancellingTheCommandPickerChangesNothing)
{
    Open(THREE);
    Select(RowOf("Alpha"));
    std::string cwd = Cwd();
    Run(IDC_PICK_CMD, CancelPicker);
    EXPECT_EQ(Text(IDC_CMD), "alpha.exe");
    EXPECT_EQ(Cwd(), cwd);
}

TEST_F(PickerTest, ChosenCommandFillsTheFieldAndTheDirectoryComesBack)
{
    Open(THREE);
    Select(RowOf("Alpha"));
    CreateDirectoryA("tools", NULL);
    WriteFile("tools\\tool.exe", "MZ");
    std::string cwd = Cwd();
    g_typed = {"tools", "tool.exe"};
    // The typed names and this index are global, so the index is set back before the picker
    // starts.
    g_typedNext = 0;
    Run(IDC_PICK_CMD, TypeAndConfirm);
    EXPECT_EQ(g_typedNext, 2u);
    // The field gets a full path although relative names were typed, so the command does not
    // depend on the directory it is later run from.
    EXPECT_EQ(Text(IDC_CMD), cwd + "\\tools\\tool.exe");
    EXPECT_EQ(Cwd(), cwd) << "the settings file would move with the current directory";

    // A command that carries parameters is no valid initial name: the picker still opens.
    SetDlgItemTextA(dlg_, IDC_CMD, "\"C:\\x y\\a.exe\" -q");
    Run(IDC_PICK_CMD, CancelPicker);
    EXPECT_EQ(Text(IDC_CMD), "\"C:\\x y\\a.exe\" -q");
    EXPECT_EQ(Cwd(), cwd);
}

TEST_F(PickerTest, CancellingTheFolderPickerChangesNothing)
{
    Open(THREE);
    Select(RowOf("Beta"));
    SetDlgItemTextA(dlg_, IDC_PATH, "C:\\work");
    // The path was typed and not saved, so a cancel has to keep the text of the field, not go back
    // to the item's stored value.
    Run(IDC_PICK_PATH, CancelPicker);
    EXPECT_EQ(Text(IDC_PATH), "C:\\work");
}

// ---- Against the file as it is -------------------------------------------------------------

namespace {

// A changed value and a cleared one: a held file reads as empty, where a
// cleared key looks removed already.
struct FormEdit : Case {
    // Ties one control to the key it is saved under and to the record's member of the same value,
    // so one test body can check the form, the record and the file.
    int control;
    const char *key;
    char *Item::*field;
    const char *before;
    const char *typed;       // "" clears the field: the key goes away
};

class FailedFormSaveTest : public FailedSaveTest, public ::testing::WithParamInterface<FormEdit> {};

TEST_P(FailedFormSaveTest, ItemManager)
{
    const FormEdit &e = GetParam();
    Start(START);
    ManageDialog state = {};
    state.catalogue = cat_;
    state.file = SETTINGS_FILE;
    ASSERT_TRUE(Open(IDD_MANAGE, ManageDialogProc, &state));
    ClickRow(List(IDC_ITEMS), FindRow(List(IDC_ITEMS), "A"));
    // Makes sure the form belongs to A before the edit; otherwise the save would fail for want of
    // an item and not because of the file.
    ASSERT_EQ(state.form, ItemNamed("A"));
    SetDlgItemTextA(dlg_, e.control, e.typed);
    SaveFails([&] { Click(IDC_SAVE); });
    char text[64] = "?";
    GetDlgItemTextA(dlg_, e.control, text, sizeof text);
    // After the failed save the form still holds what was typed, so that the same click can be
    // tried again.
    EXPECT_STREQ(text, e.typed);
    // The record must stay as it was before the save. Had it taken the typed value, it would match
    // the form and the second save would find no change to write.
    EXPECT_STREQ(ItemNamed("A")->*e.field, e.before);
    // A member with no control in the form is checked too: a save that fails must not reset what
    // it does not show, and the last check finds the same value in the file.
    EXPECT_EQ(ItemNamed("A")->custom, 1);
    SaveWorks([&] { Click(IDC_SAVE); });
    // A cleared field is expected as a missing key, not as a key with an empty value.
    EXPECT_EQ(Key("A", e.key), *e.typed ? e.typed : "<absent>");
    EXPECT_EQ(Key("A", "custom"), "1");
}

INSTANTIATE_TEST_SUITE_P(Edits, FailedFormSaveTest,
    ::testing::Values(FormEdit{"ChangedCommand", IDC_CMD, "cmd", &Item::cmd, "a.exe", "new.exe"},
                      FormEdit{"ClearedParameters", IDC_LINE, "line", &Item::line, "-v", ""}), CaseName());

// Works on the same kind of held file as the form saves above, with the manager's state kept in
// the fixture so that several tests can open it alike.
class ManagerFileWritesTest : public FailedSaveTest {
protected:
    void OpenManager()
    {
        state_ = ManageDialog();
        state_.catalogue = cat_;
        state_.file = SETTINGS_FILE;
        ASSERT_TRUE(Open(IDD_MANAGE, ManageDialogProc, &state_));
    }
    void SelectItem(const char *name) { ClickRow(List(IDC_ITEMS), FindRow(List(IDC_ITEMS), name)); }
    ManageDialog state_;
};

// A delete that cannot reach the file is told like a failed save, and the row stays.
TEST_F(ManagerFileWritesTest, DeleteOfAHeldFileKeepsTheRow)
{
    Start(START);
    OpenManager();
    SelectItem("B");
    // The yes and the 1 account for the delete question, which comes before the write is tried and
    // so before the failure is told.
    SaveFails([&] { Click(IDC_DELETE); }, IDYES, 1);
    EXPECT_GE(FindRow(List(IDC_ITEMS), "B"), 0);
    // The mark stops launches from being counted. Set for an item whose section is still in the
    // file, it would silently end the counting of an item that was not deleted.
    EXPECT_FALSE(ItemNamed("B")->removed);
    SaveWorks([&] { Click(IDC_DELETE); }, 1);
    EXPECT_LT(FindRow(List(IDC_ITEMS), "B"), 0);
    EXPECT_EQ(Key("B", "cmd"), "<absent>");
}

// After a Load the menus launch new records of the same sections: a delete
// made in a dialog opened before reaches them too, so no launch counts it.
TEST_F(ManagerFileWritesTest, DeleteAfterALoadStopsTheCurrentRecordCounting)
{
    Start(START);
    OpenManager();
    ASSERT_TRUE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    Item *current = ItemNamed("B");
    ASSERT_TRUE(current != NULL);
    SelectItem("B");
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_DELETE); }, IDYES), 1);
    EXPECT_EQ(ItemNamed("B"), nullptr) << "the current record left the catalogue";
    std::string before = ReadFile(INI);
    RecordLaunch(current, 1700000000, SETTINGS_FILE);
    EXPECT_EQ(ReadFile(INI), before);
}

// √ on a record whose section has gone since (deleted by hand, then loaded)
// writes the whole item, never the changed keys alone.
TEST_F(ManagerFileWritesTest, SaveIntoAGoneSectionWritesTheWholeItem)
{
    Start(START);
    OpenManager();
    SelectItem("A");
    // A NULL key removes the whole section. The record in the dialog knows nothing of it and still
    // has all its values.
    WritePrivateProfileStringA("A", NULL, NULL, SETTINGS_FILE);
    SetDlgItemTextA(dlg_, IDC_LINE, "-w");
    Click(IDC_SAVE);
    // The command was not edited and the form did not show custom, yet both must be there. With
    // the changed parameters alone the section would hold an item that has no command.
    EXPECT_EQ(Key("A", "cmd"), "a.exe");
    EXPECT_EQ(Key("A", "line"), "-w");
    EXPECT_EQ(Key("A", "custom"), "1");
}

TEST_F(ManagerFileWritesTest, SaveWritesOnlyTheChangedKeys)
{
    // The record is loaded with tag x and without parameters or mode; the file then changes
    // underneath it, so the form and the file disagree in three keys the user does not touch.
    Start("[A]\r\ncmd=a.exe\r\ntag=x\r\n");
    // Edited by hand after the load.
    WriteFile("Kivo.ini", "[A]\r\ncmd=a.exe\r\ntag=y\r\nline=-v\r\nshow=3\r\n");
    ManageDialog state = {};
    state.catalogue = cat_;
    state.file = SETTINGS_FILE;
    ASSERT_TRUE(Open(IDD_MANAGE, ManageDialogProc, &state));
    ClickRow(List(IDC_ITEMS), 0);
    ASSERT_EQ(state.form, ItemNamed("A"));
    SetDlgItemTextA(dlg_, IDC_CMD, "new.exe");
    Click(IDC_SAVE);
    EXPECT_EQ(Key("A", "cmd"), "new.exe");
    // The form still says x, the same as its record, so the tag counts as unchanged and the file's
    // y stays. The empty parameters field likewise must not remove the line key added by hand.
    EXPECT_EQ(Key("A", "tag"), "y");
    EXPECT_EQ(Key("A", "line"), "-v");
    EXPECT_EQ(Key("A", "show"), "3");
    EXPECT_STREQ(ItemNamed("A")->cmd, "new.exe");
}

}  // namespace
