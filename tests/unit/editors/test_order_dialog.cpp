// The custom order dialog, driven through its dialog procedure on the real template.
#include "order_support.h"
#include "settings_files.h"
#include "import_counter.h"

#include "settings/backup.h"
#include "settings/disk.h"
#include "settings/profile.h"
#include "catalogue/order.h"
#include "catalogue/records.h"
#include "settings/settings_change.h"
#include "editors/manage_dialog.h"
#include "editors/order_dialog.h"
#include "editors/session_end.h"
#include "launcher/launch.h"

#include <memory>

namespace {

typedef std::vector<std::string> Names;

// Once the writes of dlg's long save have ended, and before the dialog
// commits them, the copy is cut short as a full disk cuts it: the commit
// refuses it.
void CutTheCopyBeforeItsCommit(HWND dlg)
{
    MSG done;
    for (ULONGLONG start = GetTickCount64();
         !PeekMessageA(&done, dlg, WM_KIVO_LONG_SAVE_DONE, WM_KIVO_LONG_SAVE_DONE, PM_NOREMOVE);) {
        ASSERT_LT(GetTickCount64() - start, 30000u) << "the writes did not end";
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_POSTMESSAGE);
    }
    std::string copy = CopyName(LinkedFile(SETTINGS_FILE));
    std::string bytes = FileBytes(copy.c_str());
    ASSERT_GT(bytes.size(), 100u);
    HANDLE h = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, (LONG)bytes.size() / 2, NULL, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
}

// Many custom items ranked from 2: closing renumbers every one of them.
std::string ManyCustomItems(int count)
{
    std::string ini;
    for (int i = 0; i < count; i++)
        ini += "[item" + std::to_string(i) + "]\r\ncmd=x.exe\r\ncustom=" + std::to_string(i + 2) + "\r\n";
    return ini;
}

// A message-only window of class name whose procedure is proc.
HWND MessageWindow(const char *name, WNDPROC proc)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = proc;
    cls.hInstance = GetModuleHandleA(NULL);
    cls.lpszClassName = name;
    RegisterClassA(&cls);
    return CreateWindowA(name, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
}

// Runs this thread's messages until thread has ended (30 s at most), then
// closes it.
void RunMessagesUntilItEnds(HANDLE thread)
{
    RunMessagesUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    CloseHandle(thread);
}

// Another thread: once dlg's close runs, sends to a message (WM_APP) and
// waits up to ms for the answer; true when it came with 1.
bool SendOnceTheSaveRuns(HWND dlg, HWND to, DWORD ms)
{
    for (DWORD start = GetTickCount(); !IsEditorClosing(dlg); Sleep(1))
        if (GetTickCount() - start > 30000)
            return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(to, WM_APP, 0, 0, SMTO_NORMAL, ms, &result) && result == 1;
}

// An answer to the question about a failed save, and whether it drops the changes.
struct AnswerCase : Case {
    int answer;
    bool drops;
};

} // namespace

TEST_F(OrderDialogTest, OpensWithPlainItemsCustomItemsInSlotOrderAndCustomTags)
{
    OpenOn(std::string("[Kivo]\r\ncustom=t2|nobody|t1\r\n") + PLAIN_INI +
           "[D]\r\ncustom=7\r\ntag=t1|t2|t3\r\n[E]\r\ncustom=3\r\n");
    EXPECT_EQ(RowTexts(Plain()), (Names{"A", "B", "C"}));
    EXPECT_EQ(RowTexts(Custom()), (Names{"E", "D"}));
    EXPECT_EQ(RowTexts(Tags()), (Names{"t2", "t1", ""}));
    // Each list's last row has the focus; nothing is selected.
    EXPECT_EQ(FocusedRow(Plain()), 2);
    EXPECT_EQ(FocusedRow(Custom()), 1);
    EXPECT_EQ(FocusedRow(Tags()), 2);
    for (HWND list : {Plain(), Custom(), Tags()})
        EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_EQ((Item *)GetRowRecord(Custom(), 1), ItemNamed("D"));
}

TEST_F(OrderDialogTest, RightArrowThenCloseWritesCustomOne)
{
    OpenOn(PLAIN_INI);
    Select(Plain(), "B");
    Click(IDC_TO_CUSTOM);
    EXPECT_EQ(RowTexts(Plain()), (Names{"A", "C"}));
    EXPECT_EQ(RowTexts(Custom()), (Names{"B"}));
    Close();
    EXPECT_EQ(Key("B", "custom"), "1");
    EXPECT_EQ(Key("A", "custom"), "<absent>");
    EXPECT_EQ(Key("C", "custom"), "<absent>");
    EXPECT_EQ(ItemNamed("B")->custom, 1);
    // The rest of the section is kept as it was.
    EXPECT_EQ(Key("B", "cmd"), "b.exe");
    EXPECT_EQ(Key("B", "last"), "200");
    // The tag rows were not changed: nothing is written for them.
    EXPECT_EQ(Key("Kivo", "custom"), "<absent>");
}

TEST_F(OrderDialogTest, LeftArrowThenCloseRemovesTheCustomKey)
{
    OpenOn(std::string(PLAIN_INI) + "[D]\r\ncustom=1\r\nlast=50\r\n");
    Select(Custom(), "D");
    Click(IDC_TO_PLAIN);
    EXPECT_EQ(RowCount(Custom()), 0);
    Close();
    EXPECT_EQ(Key("D", "custom"), "<absent>");
    EXPECT_EQ(Key("D", "last"), "50");
    EXPECT_EQ(ItemNamed("D")->custom, 0);
}

TEST_F(OrderDialogTest, ArrowsWithNothingSelectedMoveNothing)
{
    OpenOn(std::string(PLAIN_INI) + "[D]\r\ncustom=1\r\n");
    Click(IDC_TO_CUSTOM);
    Click(IDC_TO_PLAIN);
    EXPECT_EQ(RowTexts(Plain()), (Names{"A", "B", "C"}));
    EXPECT_EQ(RowTexts(Custom()), (Names{"D"}));
}

TEST_F(OrderDialogTest, MovedRowsLineUpJustAboveTheFocusedRowNeitherFocusedNorSelected)
{
    OpenOn(std::string(PLAIN_INI) + "[D]\r\ncustom=1\r\n[E]\r\ncustom=2\r\n");
    Select(Plain(), "A");
    Click(IDC_TO_CUSTOM);
    Select(Plain(), "C");
    Click(IDC_TO_CUSTOM);
    EXPECT_EQ(RowTexts(Custom()), (Names{"D", "A", "C", "E"}));
    EXPECT_EQ(FocusedRow(Custom()), 3);
    EXPECT_EQ(RowState(Custom(), 1), 0u);
    EXPECT_EQ(RowState(Custom(), 2), 0u);
    Close();
    EXPECT_EQ(Key("D", "custom"), "1");
    EXPECT_EQ(Key("A", "custom"), "2");
    EXPECT_EQ(Key("C", "custom"), "3");
    EXPECT_EQ(Key("E", "custom"), "4");
}

TEST_F(OrderDialogTest, IntoAListWithoutFocusEachMovedRowGoesToTheTop)
{
    OpenOn(PLAIN_INI);
    ASSERT_EQ(FocusedRow(Custom()), -1);
    Select(Plain(), "A");
    Click(IDC_TO_CUSTOM);
    Select(Plain(), "B");
    Click(IDC_TO_CUSTOM);
    EXPECT_EQ(RowTexts(Custom()), (Names{"B", "A"}));
    // Back again: the plain list's focused row (C, its last) stays below.
    Select(Custom(), "A");
    Click(IDC_TO_PLAIN);
    EXPECT_EQ(RowTexts(Plain()), (Names{"A", "C"}));
}

struct MoveCase : Case {
    int button;
    Names order;       // of D, E, F after moving E
};

class OrderMoveTest : public OrderDialogTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(OrderMoveTest, MovingTheFocusedCustomItemRenumbersWithoutGaps)
{
    OpenOn("[D]\r\ncustom=2\r\n[E]\r\ncustom=5\r\n[F]\r\ncustom=9\r\n[G]\r\n");
    ASSERT_EQ(RowTexts(Custom()), (Names{"D", "E", "F"}));
    ClickRow(Custom(), 1);
    Click(GetParam().button);
    EXPECT_EQ(RowTexts(Custom()), GetParam().order);
    Close();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Key(GetParam().order[i].c_str(), "custom"), std::to_string(i + 1));
    EXPECT_EQ(Key("G", "custom"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(Order, OrderMoveTest,
    ::testing::Values(MoveCase{"Top", IDC_MOVE_TOP, {"E", "D", "F"}},
                      MoveCase{"Up", IDC_MOVE_UP, {"E", "D", "F"}},
                      MoveCase{"Down", IDC_MOVE_DOWN, {"D", "F", "E"}},
                      MoveCase{"Bottom", IDC_MOVE_BOTTOM, {"D", "F", "E"}}),
    CaseName());

TEST_F(OrderDialogTest, MoveButtonsActOnTheCustomListOnly)
{
    OpenOn(std::string(PLAIN_INI) + "[D]\r\ncustom=1\r\n");
    ClickRow(Plain(), 2);
    SetFocus(Plain());
    Click(IDC_MOVE_TOP);
    EXPECT_EQ(RowTexts(Plain()), (Names{"A", "B", "C"}));
}

TEST_F(OrderDialogTest, ATypedTagThatNoItemCarriesIsStoredAndIgnoredAtReload)
{
    OpenOn("[Kivo]\r\ncustom=y\r\n[A]\r\ntag=x|y\r\n[B]\r\ntag=y\r\n");
    ASSERT_EQ(RowTexts(Tags()), (Names{"y", ""}));
    TypeTag(1, "ghost");
    EXPECT_EQ(RowTexts(Tags()), (Names{"y", "ghost", ""}));
    Close();
    EXPECT_EQ(Key("Kivo", "custom"), "y|ghost");

    ReloadCatalogue(cat_, Bar(), SETTINGS_FILE);
    int custom = 0;
    for (int i = 0; i < TAG_SLOTS && cat_->tags[i]; i++) {
        EXPECT_STRNE(cat_->tags[i]->name, "ghost");
        if (cat_->tags[i]->custom) {
            custom++;
            EXPECT_STREQ(cat_->tags[i]->name, "y");
        }
    }
    EXPECT_EQ(custom, 1);
}

TEST_F(OrderDialogTest, TagEditsRenameAndRemoveAndNoTagsWriteAnEmptyValue)
{
    OpenOn("[Kivo]\r\ncustom=y|x\r\n[A]\r\ntag=x|y\r\n");
    ASSERT_EQ(RowTexts(Tags()), (Names{"y", "x", ""}));
    TypeTag(0, "z");
    EXPECT_EQ(EndEditWith(1, ""), FALSE);
    EXPECT_EQ(RowTexts(Tags()), (Names{"z", ""}));
    // A name holding the separator is refused like a cancel.
    TypeTag(0, "a|b");
    EXPECT_EQ(RowTexts(Tags()), (Names{"z", ""}));
    EXPECT_EQ(EndEditWith(0, ""), FALSE);
    Close();
    EXPECT_EQ(Key("Kivo", "custom"), "");
}

TEST_F(OrderDialogTest, ReopeningBeforeAReloadListsTheOldSlotOrder)
{
    OpenOn(PLAIN_INI);
    Select(Plain(), "A");
    Click(IDC_TO_CUSTOM);
    Select(Plain(), "C");
    Click(IDC_TO_CUSTOM);
    ASSERT_EQ(RowTexts(Custom()), (Names{"C", "A"}));
    Close();
    EXPECT_EQ(Key("C", "custom"), "1");
    EXPECT_EQ(Key("A", "custom"), "2");

    Reopen();
    EXPECT_EQ(RowTexts(Custom()), (Names{"A", "C"}));
    EXPECT_EQ(RowTexts(Plain()), (Names{"B"}));
    Close();
    EXPECT_EQ(Key("A", "custom"), "1");
    EXPECT_EQ(Key("C", "custom"), "2");
}

TEST_F(OrderDialogTest, ASectionDeletedSinceTheLastReloadIsNotWrittenBack)
{
    OpenOn(PLAIN_INI);
    Select(Plain(), "B");
    Click(IDC_TO_CUSTOM);
    // As the item manager's delete does: the record stays in the catalogue.
    WritePrivateProfileStringA("B", NULL, NULL, ".\\Kivo.ini");
    WritePrivateProfileStringA(NULL, NULL, NULL, ".\\Kivo.ini");
    Close();
    EXPECT_EQ(SectionNames(), (Names{"A", "C"}));
    EXPECT_EQ(Key("A", "last"), "300");
}

// Launches recorded and a Load made while the dialog is open leave the
// dialog with the old records; closing it must not put their old counters back.
TEST_F(OrderDialogTest, AfterAReloadOnlyTheRanksOfTheOldRecordsAreWritten)
{
    OpenOn(PLAIN_INI);
    Select(Plain(), "B");
    Click(IDC_TO_CUSTOM);
    WritePrivateProfileStringA("A", "last", "900", ".\\Kivo.ini");
    WritePrivateProfileStringA("B", "time", "9", ".\\Kivo.ini");
    ReloadCatalogue(cat_, Bar(), SETTINGS_FILE);
    Close();
    EXPECT_EQ(Key("B", "custom"), "1");
    EXPECT_EQ(Key("B", "time"), "9");
    EXPECT_EQ(Key("A", "last"), "900");
    EXPECT_EQ(Key("A", "custom"), "<absent>");
}

TEST_F(OrderDialogTest, SectionsMatchWithoutRegardToCase)
{
    OpenOn("[Alpha]\r\nlast=5\r\n");
    Select(Plain(), "Alpha");
    Click(IDC_TO_CUSTOM);
    // Renamed by hand in letter case only: still the item's section.
    WriteFile("Kivo.ini", "[ALPHA]\r\nlast=5\r\n");
    Close();
    EXPECT_EQ(Key("Alpha", "custom"), "1");
    EXPECT_EQ(SectionNames(), (Names{"ALPHA"}));
}

TEST_F(OrderDialogTest, ARecordWithoutANameMakesNoSection)
{
    Start(PLAIN_INI);
    Item *nameless = NewItem();
    int slot = 0;
    while (cat_->items[slot])
        slot++;
    cat_->items[slot] = nameless;
    OpenDialog();
    ASSERT_EQ(RowCount(Plain()), 4);
    SetRowState(Plain(), 3, LVIS_SELECTED, LVIS_SELECTED);
    Click(IDC_TO_CUSTOM);
    Close();
    EXPECT_EQ(nameless->custom, 1);
    EXPECT_EQ(ReadFile("Kivo.ini").find("[]"), std::string::npos);
    EXPECT_EQ(SectionNames(), (Names{"A", "B", "C"}));
}

TEST_F(OrderDialogTest, EnterAndEscapeNeitherCloseNorSave)
{
    OpenOn(PLAIN_INI);
    ShowWindow(dlg_, SW_SHOWNA);
    Select(Plain(), "A");
    Click(IDC_TO_CUSTOM);
    Click(IDOK);
    Click(IDCANCEL);
    EXPECT_TRUE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key("A", "custom"), "<absent>");
    EXPECT_EQ(Key("Kivo", "custom"), "<absent>");
    Close();
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key("A", "custom"), "1");
}

TEST_F(OrderDialogTest, ShowOrderDialogRunsModalWithoutOwnerAndSavesOnClose)
{
    Start("[Kivo]\r\ncustom=x\r\n[A]\r\ncustom=4\r\ntag=x\r\n");
    HWND modal = NULL;
    DriveWindow([&] { ShowOrderDialog(cat_); }, [] { return DialogWith(IDC_CUSTOM_TAGS); }, [&](HWND dlg) {
        modal = dlg;
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        return true;
    }, 100);
    ASSERT_TRUE(modal);
    EXPECT_FALSE(IsWindow(modal));
    EXPECT_EQ(Key("A", "custom"), "1");
    EXPECT_EQ(Key("Kivo", "custom"), "x");
}

// ---- A long save keeps the thread answering ---------------------------------

namespace {
// What a window of this thread saw when another thread's message reached it
// during the dialog's save.
struct SaveAnswer {
    HWND dlg, answerer;
    bool answered;          // within the sender's deadline
    bool duringSave;        // the save was still running
    bool savingAfterClose;  // a close sent then was taken as the running one
};
SaveAnswer g_answer;

LRESULT CALLBACK AnswererProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_APP)
        return DefWindowProcA(wnd, msg, wp, lp);
    g_answer.duringSave = IsEditorClosing(g_answer.dlg);
    SendMessageA(g_answer.dlg, WM_CLOSE, 0, 0);
    g_answer.savingAfterClose = IsEditorClosing(g_answer.dlg) && IsWindowVisible(g_answer.dlg);
    return 1;
}

// Another thread: once the save runs, sends the answerer a message and waits
// up to 10 s for the answer.
DWORD WINAPI AskDuringSave(void *)
{
    g_answer.answered = SendOnceTheSaveRuns(g_answer.dlg, g_answer.answerer, 10000);
    return 0;
}

} // namespace

TEST_F(OrderDialogTest, ALongSaveAnswersMessagesShowsItsProgressAndIgnoresASecondClose)
{
    const int count = 400;
    OpenOn(ManyCustomItems(count));
    ASSERT_EQ(RowCount(Custom()), count);
    ShowWindow(dlg_, SW_SHOWNA);
    state_.progressAfterMs = 0;

    g_answer = SaveAnswer{dlg_, MessageWindow("KivoTestAnswerer", AnswererProc), false, false, false};
    SecondWriteHold hold;
    ASSERT_TRUE(hold.Hooked());
    HANDLE asker = CreateThread(NULL, 0, AskDuringSave, NULL, 0, NULL);
    SendMessageA(dlg_, WM_CLOSE, 0, 0);
    // The dialog's modal loop, here the test's, while the save's second write waits.
    int barPos = -1;
    RunMessagesUntil([&] {
        barPos = ShownBarPosition(dlg_);
        return barPos >= 1 && WaitForSingleObject(asker, 0) == WAIT_OBJECT_0;
    });
    bool enabled = IsWindowEnabled(dlg_) != FALSE;
    hold.Release();
    Settle();
    CloseHandle(asker);
    DestroyWindow(g_answer.answerer);

    EXPECT_TRUE(g_answer.answered) << "no answer within the deadline";
    EXPECT_TRUE(g_answer.duringSave) << "answered only after the save";
    EXPECT_EQ(barPos, 1) << "no progress bar, or the save went on";
    EXPECT_FALSE(enabled) << "the dialog took input during its save";
    EXPECT_TRUE(g_answer.savingAfterClose) << "a second close cut into the save";
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(FindWindowExA(dlg_, NULL, PROGRESS_CLASSA, NULL), (HWND)NULL);
    for (int i = 0; i < count; i++)
        ASSERT_EQ(Key(("item" + std::to_string(i)).c_str(), "custom"), std::to_string(i + 1)) << i;
    EXPECT_EQ(ItemNamed("item0")->custom, 1);
}

namespace {
// A launch recorded from a message that another thread sends while the
// dialog saves, as a tray click during the save would make one.
struct LaunchDuringSave {
    HWND dlg, launcher;
    Item *item;
    bool duringSave;        // the save was still running
    std::string last;       // "last" of the item in Kivo.ini right after the launch
    bool answered;
    std::function<void()> before;   // run just before the launch, when given
};
LaunchDuringSave g_launch;

LRESULT CALLBACK LauncherProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_APP)
        return DefWindowProcA(wnd, msg, wp, lp);
    g_launch.duringSave = IsEditorClosing(g_launch.dlg);
    if (g_launch.before)
        g_launch.before();
    RecordLaunch(g_launch.item, 1800000000, SETTINGS_FILE);
    char last[32] = "";
    GetPrivateProfileStringA(g_launch.item->name, "last", "", last, sizeof last, SETTINGS_FILE);
    g_launch.last = last;
    return 1;
}

DWORD WINAPI LaunchOnceSaving(void *)
{
    g_launch.answered = SendOnceTheSaveRuns(g_launch.dlg, g_launch.launcher, 30000);
    return 0;
}
} // namespace

// The launch is a change of its own: Kivo.ini holds it at once, and the
// save, when it replaces the file, keeps it. Another program writing the
// file just before, through the profile functions and by a save that
// renames, keeps its edits too: the save is made again on the file as it is.
struct DuringSaveCase : Case {
    bool otherProgram;
};

class LaunchDuringALongSaveTest : public OrderDialogTest, public ::testing::WithParamInterface<DuringSaveCase> {};

TEST_P(LaunchDuringALongSaveTest, IsInTheFileAtOnceAndAfterTheSave)
{
    const int count = 300;
    OpenOn(ManyCustomItems(count));
    g_launch = LaunchDuringSave{dlg_, MessageWindow("KivoTestLauncher", LauncherProc), ItemNamed("item7"), false,
                                std::string(), false, nullptr};
    if (GetParam().otherProgram) {
        g_launch.before = [] {
            EXPECT_EQ(RunOtherWriter("profile .\\Kivo.ini item9 tag other"), 0);
            EXPECT_EQ(RunOtherWriter("rename .\\Kivo.ini \"[Synced]\\ncmd=s.exe\\n\""), 0);
        };
    }
    HANDLE thread = CreateThread(NULL, 0, LaunchOnceSaving, NULL, 0, NULL);
    Close();
    RunMessagesUntilItEnds(thread);
    DestroyWindow(g_launch.launcher);
    ASSERT_TRUE(g_launch.answered);
    ASSERT_TRUE(g_launch.duringSave) << "the launch came after the save";
    EXPECT_EQ(g_launch.last, "1800000000") << "the launch waited for the save";
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key("item7", "last"), "1800000000");
    EXPECT_EQ(Key("item7", "time"), "1");
    for (int i = 0; i < count; i++)
        ASSERT_EQ(Key(("item" + std::to_string(i)).c_str(), "custom"), std::to_string(i + 1)) << i;
    if (GetParam().otherProgram) {
        EXPECT_EQ(Key("item9", "tag"), "other");
        EXPECT_EQ(Key("Synced", "cmd"), "s.exe");
        EXPECT_EQ(SectionNames().size(), (size_t)count + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, LaunchDuringALongSaveTest,
                         ::testing::Values(DuringSaveCase{"LaunchAlone", false},
                                           DuringSaveCase{"LaunchBesideAnotherProgram", true}),
                         CaseName());

// ---- One writer at a time ----------------------------------------------------


// The custom order dialog over many custom items ranked from 2, so that its
// close renumbers every one of them in a long save, and 管理 open beside it
// with an unsaved edit of item5's command in its form.
class LongSaveTest : public OrderDialogTest {
protected:
    static constexpr int COUNT = 300;
    void OpenBoth()
    {
        OpenOn(ManyCustomItems(COUNT));
        ShowWindow(dlg_, SW_SHOWNA);
        manageState_.catalogue = cat_;
        manageState_.file = SETTINGS_FILE;
        manage_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, ManageDialogProc,
                                     (LPARAM)&manageState_);
        ASSERT_TRUE(manage_);
        ShowWindow(manage_, SW_SHOWNA);
        HWND items = GetDlgItem(manage_, IDC_ITEMS);
        ClickRow(items, FindRow(items, "item5"));
        ASSERT_EQ(manageState_.form, ItemNamed("item5"));
        SetDlgItemTextA(manage_, IDC_CMD, "edited.exe");
    }
    void TearDown() override
    {
        if (manage_)
            DestroyWindow(manage_);
        OrderDialogTest::TearDown();
    }
    // A click on a button of 管理, answering its boxes with answer; gives how many.
    int ClickInManager(int id, int answer)
    {
        return BoxesDuring(manage_, [&] { SendMessageA(manage_, WM_COMMAND, id, (LPARAM)GetDlgItem(manage_, id)); },
                           answer);
    }
    ManageDialog manageState_ = ManageDialog();
    HWND manage_ = NULL;
};

// While the close writes its ranks, 管理 is shut and its √ waits (told, not
// written); a launch is a change of its own, in Kivo.ini at once. The close
// then fails at its commit: 是 drops it, 否 keeps the dialog open. Either
// way the launch's counters stay, the file and the records keep their
// ranks, and 管理's edit is still there for √ to save.
class FailedLongSaveTest : public LongSaveTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FailedLongSaveTest, KeepsTheLaunchTheOtherEditorsEditAndTheFilesRanks)
{
    OpenBoth();
    Item *last = ItemNamed(("item" + std::to_string(COUNT - 1)).c_str());
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        Close0();
        ASSERT_TRUE(IsEditorClosing(dlg_));
        EXPECT_FALSE(IsWindowEnabled(manage_)) << "管理 takes input during the save";
        EXPECT_EQ(ClickInManager(IDC_SAVE, IDOK), 1);
        EXPECT_NE(g_box.text.find("自定义顺序"), std::string::npos) << g_box.text;
        EXPECT_FALSE(IsWindowEnabled(manage_)) << "the box gave 管理 its input back";
        EXPECT_EQ(Key("item5", "cmd"), "x.exe") << "saved during the long save";
        RecordLaunch(ItemNamed("item7"), 1800000000, SETTINGS_FILE);
        EXPECT_EQ(Key("item7", "time"), "1") << "the launch waited for the save";
        hold.Release();
        ASSERT_NO_FATAL_FAILURE(CutTheCopyBeforeItsCommit(dlg_));
        EXPECT_EQ(BoxesDuring(dlg_, [&] { Settle(); }, GetParam().answer), 1);
        EXPECT_NE(g_box.text.find("放弃"), std::string::npos) << g_box.text;
    }
    EXPECT_EQ(Key("item7", "time"), "1");
    EXPECT_EQ(Key("item7", "last"), "1800000000");
    EXPECT_EQ(Key("item0", "custom"), "2");
    EXPECT_EQ(Key(last->name, "custom"), std::to_string(COUNT + 1));
    EXPECT_EQ(ItemNamed("item0")->custom, 2) << "a rank the file never got";
    EXPECT_EQ(last->custom, COUNT + 1) << "a rank the file never got";
    EXPECT_FALSE(CopyBesideKivoIni());
    EXPECT_EQ(IsWindowVisible(dlg_) != FALSE, !GetParam().drops);
    EXPECT_TRUE(IsWindowEnabled(manage_));
    EXPECT_EQ(ClickInManager(IDC_SAVE, IDOK), 0);
    EXPECT_EQ(Key("item5", "cmd"), "edited.exe");
    if (!GetParam().drops) {
        Close();
        EXPECT_EQ(Key("item0", "custom"), "1");
        EXPECT_EQ(Key(last->name, "custom"), std::to_string(COUNT));
        EXPECT_EQ(last->custom, COUNT);
        EXPECT_EQ(Key("item7", "time"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FailedLongSaveTest,
    ::testing::Values(AnswerCase{"YesDropsTheOrder", IDYES, true}, AnswerCase{"NoKeepsTheDialog", IDNO, false}),
    CaseName());

// A delete in 管理 during the long save waits (told, the section and the row
// stay); after the save it deletes, and no later close brings it back.
TEST_F(LongSaveTest, ADeleteDuringTheSaveWaitsAndStaysDoneAfterIt)
{
    OpenBoth();
    // No edit in the form: selecting another row asks nothing.
    SetDlgItemTextA(manage_, IDC_CMD, "x.exe");
    HWND items = GetDlgItem(manage_, IDC_ITEMS);
    ClickRow(items, FindRow(items, "item9"));
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        Close0();
        EXPECT_EQ(ClickInManager(IDC_DELETE, IDYES), 2) << "asked, then told it waits";
        EXPECT_NE(g_box.text.find("自定义顺序"), std::string::npos) << g_box.text;
        EXPECT_EQ(Key("item9", "custom"), "11");
        EXPECT_GE(FindRow(items, "item9"), 0);
    }
    Settle();
    EXPECT_EQ(Key("item9", "custom"), "10");
    ClickRow(items, FindRow(items, "item9"));
    EXPECT_EQ(ClickInManager(IDC_DELETE, IDYES), 1);
    EXPECT_EQ(FindRow(items, "item9"), -1);
    // The records still list it: moved, its rank is not written back.
    Reopen();
    ClickRow(Custom(), 9);
    Click(IDC_MOVE_TOP);
    Close();
    EXPECT_EQ(Key("item0", "custom"), "2");
    EXPECT_EQ(Key("item9", "custom"), "<absent>");
    EXPECT_EQ(ReadFile("Kivo.ini").find("[item9]"), std::string::npos) << "the deleted section came back";
}

// 自定义 asked for again while a close writes its ranks opens no second one,
// which would list the ranks half written.
TEST_F(OrderDialogTest, ASecondOneAskedForDuringALongCloseIsNotOpened)
{
    OpenOn(ManyCustomItems(300));
    ShowWindow(dlg_, SW_SHOWNA);
    HWND second = NULL;
    bool saving = false;
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        Close0();
        ASSERT_TRUE(IsEditorClosing(dlg_));
        DriveWindow([&] { ShowOrderDialog(cat_); }, [&] { return DialogWith(IDC_CUSTOM_TAGS, dlg_); },
                    [&](HWND dlg) {
                        second = dlg;
                        EndDialog(dlg, 0);
                        return true;
                    });
        saving = LongSaveDialog() == dlg_;
    }
    Settle();
    EXPECT_TRUE(saving) << "the save ended before the second was asked for";
    EXPECT_EQ(second, (HWND)NULL) << "a second 自定义 opened during the save";
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_EQ(Key("item299", "custom"), "300");
}

// A long close shows its progress from half a second on, never before.
TEST_F(OrderDialogTest, TheProgressOfALongCloseShowsAfterHalfASecond)
{
    OpenOn(ManyCustomItems(300));
    ShowWindow(dlg_, SW_SHOWNA);
    ULONGLONG shownAfter = 0;
    {
        SecondWriteHold hold;
        ASSERT_TRUE(hold.Hooked());
        ULONGLONG start = GetTickCount64();
        Close0();
        EXPECT_TRUE(RunMessagesUntil([&] {
            shownAfter = GetTickCount64() - start;
            return ShownBarPosition(dlg_) >= 0;
        })) << "no progress bar";
    }
    Settle();
    EXPECT_GE(shownAfter, 500u);
    EXPECT_EQ(Key("item299", "custom"), "300");
}

// Nor much later: unless told otherwise, the bar's timer waits half a second.
TEST_F(OrderDialogTest, TheProgressOfALongCloseWaitsHalfASecondByDefault)
{
    OpenOn(ManyCustomItems(20));
    FirstTimerWait timer(dlg_);
    ASSERT_TRUE(timer.Hooked());
    Close();
    EXPECT_EQ(timer.Wait(), 500u);
    EXPECT_EQ(Key("item19", "custom"), "20");
}

// The end of a session arriving while the close writes: the answer waits for
// the writes and their commit, so Kivo.ini holds the order when the system
// has it. A commit that fails holds the end, naming 自定义, and asks as the
// close box does; after the answer the end is let go.
struct EndDuringSave : Case {
    bool fails;
    int answer;
};

class EndDuringSaveTest : public OrderDialogTest, public ::testing::WithParamInterface<EndDuringSave> {
protected:
    SessionHolds holds_;
};

TEST_P(EndDuringSaveTest, TheAnswerWaitsForTheWrites)
{
    const EndDuringSave &c = GetParam();
    OpenOn(ManyCustomItems(300));
    ShowWindow(dlg_, SW_SHOWNA);
    Close0();
    ASSERT_TRUE(LongSaveWritesPending(dlg_));
    if (c.fails) {
        ASSERT_NO_FATAL_FAILURE(CutTheCopyBeforeItsCommit(dlg_));
    }
    bool ends = SendMessageA(dlg_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE;
    std::string atTheAnswer = Key("item0", "custom");
    SendMessageA(dlg_, WM_ENDSESSION, ends, ENDSESSION_LOGOFF);
    EXPECT_EQ(ends, !c.fails);
    EXPECT_EQ(atTheAnswer, c.fails ? "2" : "1");
    EXPECT_EQ(SessionHolds::held.size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_TRUE(SessionHolds::Names(0, "自定义"));
    }
    if (c.fails) {
        EXPECT_EQ(BoxesDuring(dlg_, [&] { Settle(); }, c.answer), 1);
        EXPECT_NE(g_box.text.find("放弃"), std::string::npos) << g_box.text;
        EXPECT_EQ(SessionHolds::released.size(), 1u);
    }
    EXPECT_EQ(IsWindowVisible(dlg_) != FALSE, c.fails && c.answer == IDNO);
    EXPECT_EQ(ItemNamed("item0")->custom, c.fails ? 2 : 1);
    EXPECT_EQ(Key("item299", "custom"), c.fails ? "301" : "300");
}

INSTANTIATE_TEST_SUITE_P(Ends, EndDuringSaveTest, ::testing::Values(
    EndDuringSave{"SavedBeforeTheAnswer", false, IDOK},
    EndDuringSave{"FailedAndDropped", true, IDYES},
    EndDuringSave{"FailedAndKept", true, IDNO}), CaseName());

struct JoinCase : Case {
    Names rows;
    std::string joined;
};

class JoinCustomTagsTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinCustomTagsTest, JoinsTheNamesThatReadBackWhole)
{
    char buf[VALUE_SIZE];
    memset(buf, 'Q', sizeof buf);
    JoinCustomTags(GetParam().rows, buf);
    EXPECT_EQ(std::string(buf), GetParam().joined);
}

static std::string Run(char c, size_t n) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(Order, JoinCustomTagsTest,
    ::testing::Values(
        JoinCase{"None", {}, ""},
        JoinCase{"BlankRowOnly", {""}, ""},
        JoinCase{"InOrder", {"b", "a", ""}, "b|a"},
        JoinCase{"EmptyRowsLeftOut", {"", "a", "", "b", ""}, "a|b"},
        JoinCase{"DoubleByteNames", {"\xb1\xea\xc7\xa9", "\xce\xb4\xb7\xd6\xc0\xe0"},
                 "\xb1\xea\xc7\xa9|\xce\xb4\xb7\xd6\xc0\xe0"},
        // 0x7C as the second byte of a double-byte character is no separator.
        JoinCase{"TrailBytePipe", {"\x81\x7c", "a"}, "\x81\x7c|a"},
        JoinCase{"RowHoldingSeparatorLeftOut", {"a|b", "c"}, "c"},
        JoinCase{"ExactlyFits", {Run('a', 511), Run('b', 511)}, Run('a', 511) + "|" + Run('b', 511)},
        JoinCase{"LeftOffFromTheFirstThatDoesNotFit",
                 {Run('a', 512), Run('b', 511), "c"}, Run('a', 512)}),
    CaseName());

// ---- Against the file as it is -------------------------------------------

namespace {

const char INI[] = ".\\Kivo.ini";

} // namespace

TEST_P(StaleEditorTest, ClosingTheOrderDialogUnchangedWritesNothing)
{
    LoadStale();
    OrderDialog state = {cat_, SETTINGS_FILE, {}, std::string()};
    ASSERT_TRUE(Open(IDD_ORDER, OrderDialogProc, &state));
    Close();
    EXPECT_EQ(ReadFile(INI), FILE_NOW);
}

INSTANTIATE_TEST_SUITE_P(Loads, StaleEditorTest, ::testing::ValuesIn(kStaleLoads), CaseName());

// ---- A save that fails is reported ----------------------------------------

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
