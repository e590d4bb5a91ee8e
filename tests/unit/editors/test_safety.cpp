// The user's catalogue is never lost: the backup before the first write of a
// run, a Load that cannot read Kivo.ini, editors that write only what the user
// changed, and saves that fail told to the user. Kivo.ini is held by a real
// child process (probe.exe hold) or made read-only.
#include "editor_support.h"
#include "file_holder.h"

#include "catalogue/backup.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"
#include "editors/layout_dialog.h"
#include "editors/manage_dialog.h"
#include "editors/order_dialog.h"
#include "editors/save_failure.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"

#include <functional>
#include <memory>
#include <string>

namespace {

const char INI[] = ".\\Kivo.ini";
const char BAK[] = ".\\Kivo.ini.bak";
const char START_INI[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n";

std::string SystemText(DWORD error)
{
    char text[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof text, NULL);
    std::string s = text;
    while (!s.empty() && (BYTE)s.back() <= ' ')
        s.pop_back();
    return s;
}

} // namespace

// ---- The backup ----------------------------------------------------------

struct WriteCase : Case {
    std::function<void()> write;     // one write of Kivo into Kivo.ini
};

class BackupTest : public EditorTest, public ::testing::WithParamInterface<WriteCase> {};

const char GOOD[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n";

TEST_P(BackupTest, FirstWriteOfTheRunCopiesTheFileAsItWasAndLaterWritesLeaveTheCopy)
{
    Start(GOOD);
    ASSERT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);
    GetParam().write();
    ASSERT_NE(ReadFile(INI), GOOD) << "the case wrote nothing";
    EXPECT_EQ(ReadFile(BAK), GOOD);
    WriteProfileText("A", "line", "-later", INI);
    GetParam().write();
    EXPECT_EQ(ReadFile(BAK), GOOD);
}

INSTANTIATE_TEST_SUITE_P(Writes, BackupTest, ::testing::Values(
    WriteCase{"LaunchCounters", [] {
        Item *item = MakeItem("A");
        RecordLaunch(item, 1000, SETTINGS_FILE);
    }},
    WriteCase{"SavedItem", [] {
        Item *item = MakeItem("B");
        item->cmd = _strdup("b.exe");
        SaveItem(item, SETTINGS_FILE);
    }},
    WriteCase{"KeysOfASection", [] {
        ProfileKey keys[] = {ProfileTextKey("cmd", "c.exe")};
        WriteProfileKeys("A", keys, 1, SETTINGS_FILE);
    }},
    WriteCase{"RemovedSection", [] { RemoveProfileSection("A", SETTINGS_FILE); }},
    WriteCase{"RemovedKey", [] { WriteProfileText("A", "time", NULL, SETTINGS_FILE); }}), CaseName());

TEST_F(EditorTest, NoBackupWhenThereIsNoFileYetNorForAWriteThatChangesNothing)
{
    WriteProfileText("A", "cmd", "a.exe", INI);
    WriteProfileText("A", "tag", "x", INI);
    EXPECT_EQ(Key("A", "tag"), "x");
    EXPECT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);

    char other[MAX_PATH];
    wsprintfA(other, "%s\\other.ini", dir_.c_str());
    WriteFile("other.ini", "[A]\r\ncmd=a.exe\r\n");
    WriteProfileText("A", "cmd", "a.exe", other);
    EXPECT_EQ(GetFileAttributesA((std::string(other) + ".bak").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file of zeros (power loss) or one the profile functions cannot read gives
// no sections: the backup already there is the user's catalogue.
TEST_F(EditorTest, AnUnreadableFileNeverReplacesAnExistingBackup)
{
    for (const std::string &bad : {std::string(4096, '\0'), std::string("\xff\xfe\0\0\0\0", 6)}) {
        WriteFile("Kivo.ini.bak", GOOD);
        WriteFile("Kivo.ini", bad);
        EXPECT_FALSE(LoadCatalogue(cat_, SETTINGS_FILE));
        WriteProfileText("A", "cmd", "a.exe", SETTINGS_FILE);
        EXPECT_EQ(ReadFile(BAK), GOOD);
        // The next folder is a fresh file of the run.
        SetCurrentDirectoryA(previous_);
        RemoveTree(dir_);
        TempDirTest::SetUp();
    }
}

TEST_F(EditorTest, AnUnreadableFileIsNotBackedUpEvenWhenThereIsNoBackup)
{
    const std::string zeros(512, '\0');
    WriteFile("Kivo.ini", zeros);
    EXPECT_FALSE(LoadCatalogue(cat_, SETTINGS_FILE));
    WriteProfileText("A", "cmd", "a.exe", SETTINGS_FILE);
    EXPECT_EQ(Key("A", "cmd"), "a.exe");
    EXPECT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);
}

// ---- A file that cannot be read ------------------------------------------

TEST(SafetyNotice, UnreadableNoticeNamesTheFullPathAndFitsTheBalloon)
{
    std::string full = FullPath(SETTINGS_FILE);
    EXPECT_EQ(UnreadableNotice(SETTINGS_FILE), "无法读取 " + full + "，菜单保持不变。");

    // A deep folder of double-byte names: the path is cut, the sentence is not.
    std::string deep = "C:\\";
    while (deep.size() < 400)
        deep += "\xb1\xea\xc7\xa9\\";
    deep += "Kivo.ini";
    std::string notice = UnreadableNotice(deep.c_str());
    EXPECT_LE(notice.size(), (size_t)NOTICE_SIZE - 1);
    const std::string tail = "，菜单保持不变。";
    ASSERT_GT(notice.size(), tail.size());
    EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail);
    std::string path = notice.substr(0, notice.size() - tail.size());
    size_t at = 0;
    while (at < path.size())
        at += IsDBCSLeadByteEx(936, (BYTE)path[at]) ? 2 : 1;
    EXPECT_EQ(at, path.size()) << "half a character";
    EXPECT_EQ(path.compare(0, strlen("无法读取 C:\\"), "无法读取 C:\\"), 0);
}

class HeldLoadTest : public EditorTest {};

TEST_F(HeldLoadTest, LoadKeepsTheCatalogueAndMenusWhileHeldAndReadsTheFileOnceReleased)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n[B]\r\ncmd=b.exe\r\n");
    Item *first = cat_->items[0], *second = cat_->items[1];
    HMENU launcher = Launcher();
    int entries = GetMenuItemCount(launcher);
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=07\r\n[C]\r\ncmd=c.exe\r\n");
    {
        Holder holder(INI);
        ASSERT_TRUE(holder.Holding());
        EXPECT_FALSE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
        EXPECT_EQ(cat_->items[0], first);
        EXPECT_EQ(cat_->items[1], second);
        EXPECT_EQ(cat_->items[2], (Item *)NULL);
        EXPECT_STREQ(cat_->layout, "0");
        EXPECT_EQ(Launcher(), launcher);
        EXPECT_EQ(GetMenuItemCount(Launcher()), entries);
    }
    EXPECT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
    ASSERT_TRUE(ItemNamed("C"));
    EXPECT_EQ(ItemNamed("A"), (Item *)NULL);
    EXPECT_STREQ(cat_->layout, "07");
    EXPECT_EQ(GetMenuItemCount(Launcher()), entries + 1);
}

// A missing or empty file is an empty catalogue, as before.
TEST_F(HeldLoadTest, AMissingOrEmptyFileStillEmptiesTheCatalogue)
{
    for (bool remove : {true, false}) {
        Start("[A]\r\ncmd=a.exe\r\n");
        if (remove)
            DeleteFileA(INI);
        else
            WriteFile("Kivo.ini", "");
        EXPECT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE)) << remove;
        EXPECT_EQ(cat_->items[0], (Item *)NULL) << remove;
        DestroyWindow(main_);
    }
}

// ---- Editors write only what the user changed ------------------------------

// A catalogue loaded while the file was held (empty), or before a hand edit
// (stale): closing or saving an editor unchanged keeps the file's values.
struct StaleCase : Case {
    bool held;     // else edited by hand after the load
};

class StaleEditorTest : public EditorTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    const std::string FILE_NOW = "[Kivo]\r\nmenu=0123\r\ncustom=x|y\r\n"
                                 "[A]\r\ncmd=a.exe\r\ntag=x\r\ncustom=2\r\nline=-v\r\n"
                                 "[B]\r\ncmd=b.exe\r\ntag=y\r\ncustom=1\r\n";
    void LoadStale()
    {
        if (GetParam().held) {
            WriteFile("Kivo.ini", FILE_NOW);
            main_ = CreateHiddenMainWindow();
            Holder holder(INI);
            ASSERT_TRUE(holder.Holding());
            ASSERT_FALSE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
        } else {
            Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n[B]\r\ncmd=b.exe\r\n");
            WriteFile("Kivo.ini", FILE_NOW);
        }
    }
};

TEST_P(StaleEditorTest, ClosingTheOrderDialogUnchangedWritesNothing)
{
    LoadStale();
    OrderDialog state = {cat_, SETTINGS_FILE, {}, std::string()};
    ASSERT_TRUE(Open(IDD_ORDER, OrderDialogProc, &state));
    Close();
    EXPECT_EQ(ReadFile(INI), FILE_NOW);
}

TEST_P(StaleEditorTest, SavingTheLayoutUnchangedWritesNothing)
{
    LoadStale();
    LayoutDialog state = {cat_, main_, SETTINGS_FILE, std::string()};
    ASSERT_TRUE(Open(IDD_LAYOUT, LayoutDialogProc, &state));
    Click(IDC_SAVE);
    EXPECT_EQ(ReadFile(INI), FILE_NOW);
}

INSTANTIATE_TEST_SUITE_P(Loads, StaleEditorTest,
    ::testing::Values(StaleCase{"HeldAtTheLoad", true}, StaleCase{"EditedByHandSince", false}), CaseName());

// After a save the file holds what it wrote: rows put back as they opened
// are a change again.
TEST_F(EditorTest, LayoutRowsPutBackAfterASaveAreWrittenAgain)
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

TEST_F(EditorTest, ItemManagerSaveWritesOnlyTheChangedKeys)
{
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
    EXPECT_EQ(Key("A", "tag"), "y");
    EXPECT_EQ(Key("A", "line"), "-v");
    EXPECT_EQ(Key("A", "show"), "3");
    EXPECT_STREQ(ItemNamed("A")->cmd, "new.exe");
}

// ---- A save that fails is reported ----------------------------------------

// Held by another program without sharing. A read-only file or folder takes
// the same path (the write fails with the system's reason), but cannot be
// made here: Wine run as root writes such files all the same.
class FailedSaveTest : public EditorTest {
protected:
    const std::string START = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\nline=-v\r\ncustom=1\r\n[B]\r\ncmd=b.exe\r\n";
    // Runs save while the file is blocked: one box over the dialog naming the
    // file and the system's reason, after the questions save asks; every box
    // is answered with answer where it has that button (OK where it has not).
    // The file is as it was.
    void SaveFails(const std::function<void()> &save, int answer = IDYES, int questions = 0)
    {
        Holder holder(INI);
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(BoxesDuring(dlg_, save, answer), questions + 1);
        EXPECT_NE(g_box.text.find(FullPath(SETTINGS_FILE)), std::string::npos) << g_box.text;
        std::string reason = SystemText(ERROR_SHARING_VIOLATION);
        ASSERT_FALSE(reason.empty());
        EXPECT_NE(g_box.text.find(reason), std::string::npos) << g_box.text;
        holder.Release();
        EXPECT_EQ(ReadFile(INI), START);
    }
    // Runs save with nothing in the way: no box but its questions.
    void SaveWorks(const std::function<void()> &save, int questions = 0)
    {
        EXPECT_EQ(BoxesDuring(dlg_, save, IDYES), questions);
    }
};

// A changed value and a cleared one: a held file reads as empty, where a
// cleared key looks removed already.
struct FormEdit : Case {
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
    ASSERT_EQ(state.form, ItemNamed("A"));
    SetDlgItemTextA(dlg_, e.control, e.typed);
    SaveFails([&] { Click(IDC_SAVE); });
    char text[64] = "?";
    GetDlgItemTextA(dlg_, e.control, text, sizeof text);
    EXPECT_STREQ(text, e.typed);
    EXPECT_STREQ(ItemNamed("A")->*e.field, e.before);
    EXPECT_EQ(ItemNamed("A")->custom, 1);
    SaveWorks([&] { Click(IDC_SAVE); });
    EXPECT_EQ(Key("A", e.key), *e.typed ? e.typed : "<absent>");
    EXPECT_EQ(Key("A", "custom"), "1");
}

INSTANTIATE_TEST_SUITE_P(Edits, FailedFormSaveTest,
    ::testing::Values(FormEdit{"ChangedCommand", IDC_CMD, "cmd", &Item::cmd, "a.exe", "new.exe"},
                      FormEdit{"ClearedParameters", IDC_LINE, "line", &Item::line, "-v", ""}), CaseName());

TEST_F(FailedSaveTest, LayoutEditor)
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

// An item made custom, and one made plain again (its key goes away).
struct OrderMove : Case {
    const char *item;
    int from, to;            // list ids
    int before, after;       // the record's rank
    const char *key;         // "custom" once saved
};

class FailedOrderSaveTest : public FailedSaveTest, public ::testing::WithParamInterface<OrderMove> {
protected:
    void OpenAndMove()
    {
        const OrderMove &m = GetParam();
        Start(START);
        state_ = OrderDialog{cat_, SETTINGS_FILE, {}, std::string()};
        ASSERT_TRUE(Open(IDD_ORDER, OrderDialogProc, &state_));
        ShowWindow(dlg_, SW_SHOWNA);
        HWND from = List(m.from);
        SetRowState(from, FindRow(from, m.item), LVIS_SELECTED, LVIS_SELECTED);
        Click(m.to == IDC_CUSTOM_ITEMS ? IDC_TO_CUSTOM : IDC_TO_PLAIN);
        ASSERT_GE(FindRow(List(m.to), m.item), 0);
    }
    OrderDialog state_;
};

// No keeps the dialog open with the user's lists, to close again.
TEST_P(FailedOrderSaveTest, CustomOrderDialogStaysOpen)
{
    const OrderMove &m = GetParam();
    OpenAndMove();
    SaveFails([&] { Close(); }, IDNO);
    EXPECT_NE(g_box.text.find("放弃"), std::string::npos) << g_box.text;
    EXPECT_TRUE(IsWindowVisible(dlg_));
    EXPECT_GE(FindRow(List(m.to), m.item), 0);
    EXPECT_EQ(ItemNamed(m.item)->custom, m.before);
    SaveWorks([&] { Close(); });
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key(m.item, "custom"), m.key);
    EXPECT_EQ(ItemNamed(m.item)->custom, m.after);
}

// Yes drops the changes: the dialog closes and the file keeps its order.
TEST_P(FailedOrderSaveTest, DroppingTheChangesClosesTheDialog)
{
    const OrderMove &m = GetParam();
    OpenAndMove();
    SaveFails([&] { Close(); }, IDYES);
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(ItemNamed(m.item)->custom, m.before);
}

INSTANTIATE_TEST_SUITE_P(Moves, FailedOrderSaveTest,
    ::testing::Values(OrderMove{"MadeCustom", "B", IDC_ITEMS, IDC_CUSTOM_ITEMS, 0, 1, "1"},
                      OrderMove{"MadePlain", "A", IDC_CUSTOM_ITEMS, IDC_ITEMS, 1, 0, "<absent>"}), CaseName());

// Closing the custom order dialog without a change has nothing to save: it
// closes at once, whatever the file is. (A read-only file takes this path on
// Windows; Wine run as root writes it all the same.)
struct UnwritableCase : Case {
    bool folder;     // else held by another program
};

class UnchangedOrderCloseTest : public FailedSaveTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnchangedOrderCloseTest, ClosesAtOnceWithoutABox)
{
    Start(START);
    OrderDialog state = {cat_, SETTINGS_FILE, {}, std::string()};
    ASSERT_TRUE(Open(IDD_ORDER, OrderDialogProc, &state));
    ShowWindow(dlg_, SW_SHOWNA);
    std::unique_ptr<Holder> holder;
    if (GetParam().folder) {
        ASSERT_TRUE(DeleteFileA(INI));
        ASSERT_TRUE(CreateDirectoryA(INI, NULL));
        ASSERT_NE(SettingsWriteError(SETTINGS_FILE), 0u);
    } else {
        holder.reset(new Holder(INI));
        ASSERT_TRUE(holder->Holding());
    }
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Close(); }, IDNO), 0) << g_box.text;
    EXPECT_FALSE(IsWindowVisible(dlg_));
    if (GetParam().folder)
        RemoveDirectoryA(INI);
}

INSTANTIATE_TEST_SUITE_P(Files, UnchangedOrderCloseTest,
    ::testing::Values(UnwritableCase{"AFolderOfThatName", true}, UnwritableCase{"HeldByAnotherProgram", false}),
    CaseName());

// ---- The item manager's delete and a section gone from the file -------------------

class ManagerSafetyTest : public FailedSaveTest {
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
TEST_F(ManagerSafetyTest, DeleteOfAHeldFileKeepsTheRow)
{
    Start(START);
    OpenManager();
    SelectItem("B");
    SaveFails([&] { Click(IDC_DELETE); }, IDYES, 1);
    EXPECT_GE(FindRow(List(IDC_ITEMS), "B"), 0);
    EXPECT_FALSE(ItemNamed("B")->removed);
    SaveWorks([&] { Click(IDC_DELETE); }, 1);
    EXPECT_LT(FindRow(List(IDC_ITEMS), "B"), 0);
    EXPECT_EQ(Key("B", "cmd"), "<absent>");
}

// After a Load the menus launch new records of the same sections: a delete
// made in a dialog opened before reaches them too, so no launch counts it.
TEST_F(ManagerSafetyTest, DeleteAfterALoadStopsTheCurrentRecordCounting)
{
    Start(START);
    OpenManager();
    ASSERT_TRUE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    SelectItem("B");
    EXPECT_EQ(BoxesDuring(dlg_, [&] { Click(IDC_DELETE); }, IDYES), 1);
    Item *current = ItemNamed("B");
    ASSERT_TRUE(current != NULL);
    std::string before = ReadFile(INI);
    RecordLaunch(current, 1700000000, SETTINGS_FILE);
    EXPECT_EQ(ReadFile(INI), before);
}

// √ on a record whose section has gone since (deleted by hand, then loaded)
// writes the whole item, never the changed keys alone.
TEST_F(ManagerSafetyTest, SaveIntoAGoneSectionWritesTheWholeItem)
{
    Start(START);
    OpenManager();
    SelectItem("A");
    WritePrivateProfileStringA("A", NULL, NULL, SETTINGS_FILE);
    SetDlgItemTextA(dlg_, IDC_LINE, "-w");
    Click(IDC_SAVE);
    EXPECT_EQ(Key("A", "cmd"), "a.exe");
    EXPECT_EQ(Key("A", "line"), "-w");
    EXPECT_EQ(Key("A", "custom"), "1");
}

// ---- The layout editor after a Load ----------------------------------------------

// Rows saved unchanged write nothing, and the menu keeps following the file's
// newer layout that a Load brought.
TEST_F(FailedSaveTest, UnchangedLayoutSaveKeepsTheLoadedLayout)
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

// ---- A start on a file that cannot be read ------------------------------------------

// The first Load of a run has no menus to keep: it builds them empty so the
// tray still answers, and still says the file could not be read.
TEST_F(FailedSaveTest, FirstLoadOfAnUnreadableFileBuildsEmptyMenus)
{
    WriteFile("Kivo.ini", std::string(64, '\0'));
    main_ = CreateHiddenMainWindow();
    EXPECT_FALSE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    ASSERT_EQ(GetMenuItemCount(GetMenu(main_)), 3);
    EXPECT_TRUE(GetSubMenu(GetMenu(main_), BAR_LAUNCHER) != NULL);
    EXPECT_TRUE(GetSubMenu(GetMenu(main_), BAR_TAGS) != NULL);
    // A later Load of it keeps those.
    HMENU launcher = GetSubMenu(GetMenu(main_), BAR_LAUNCHER);
    EXPECT_FALSE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    EXPECT_EQ(GetSubMenu(GetMenu(main_), BAR_LAUNCHER), launcher);
}
