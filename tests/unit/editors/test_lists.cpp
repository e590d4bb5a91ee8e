// The editable list conventions on real list-view controls: the lists of the
// item manager's template, in a hidden dialog whose procedure ends in-place
// edits the way the editors do.
#include "editor_support.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "editors/lists.h"
#include "resources/ids.h"

namespace {

// "東京" in code page 936: the second byte of 東 is "|".
const char TOKYO[] = "東京";

// Set by RecordOfANewRow and cleared by a test before an edit, so a null afterwards means that no
// record was asked for.
Item *g_lastRecord;

// The record an added row gets, kept to compare with the row's.
Item *RecordOfANewRow()
{
    g_lastRecord = MakeItem(NULL);
    return g_lastRecord;
}

// Ends edits of the item list with a new record per added row, of the other
// lists with text only; never accepts the control's own change.
INT_PTR CALLBACK HostProc(HWND dlg, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    // The notification structure starts with its NMHDR, so the same lParam can be read first as
    // the header and then as the whole.
    if (msg == WM_NOTIFY && ((NMHDR *)lp)->code == LVN_ENDLABELEDITA) {
        NMHDR *hdr = (NMHDR *)lp;
        EndRowEdit(hdr->hwndFrom, (NMLVDISPINFOA *)lp, hdr->idFrom == IDC_ITEMS ? RecordOfANewRow : NULL);
        // A dialog procedure's return value only says that the message was handled; the answer to
        // the control goes through DWLP_MSGRESULT. FALSE keeps the control from storing the text
        // itself, as EndRowEdit has already dealt with the rows.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    return FALSE;
}

int RowImage(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
    return item.iImage;
}

// Replaces all rows. Row i gets the record i + 1, so even the first differs from 0, which means no
// record. A blank row passed in gets a record as well.
void FillRows(HWND list, const std::vector<std::string> &rows)
{
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < rows.size(); i++)
        InsertRow(list, (int)i, rows[i].c_str(), (LPARAM)(i + 1), -1, 0);
}

std::string Joined(HWND list)
{
    char *text = JoinListRows(list);
    std::string out = text ? text : "<none>";
    free(text);
    return out;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list-view class must be registered before the dialog is created, since the
        // template's lists are made from it.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        dlg_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, HostProc, 0);
        ASSERT_TRUE(dlg_ != NULL);
        items_ = GetDlgItem(dlg_, IDC_ITEMS);
        tags_ = GetDlgItem(dlg_, IDC_TAGS);
        SetupList(items_, 77, NULL);
        SetupList(tags_, 77, "标签");
    }
    void TearDown() override { DestroyWindow(dlg_); }

    // Sends the end of an in-place edit as the control would; returns the answer.
    LRESULT EndEdit(HWND list, int row, UINT mask, const char *text)
    {
        SendEndEdit(dlg_, list, row, mask, text);
        // Reads the answer HostProc stored for the control, not the TRUE it returned.
        return GetWindowLongPtrA(dlg_, DWLP_MSGRESULT);
    }

    HWND dlg_ = NULL, items_ = NULL, tags_ = NULL;
};

TEST_F(ListTest, SetupGivesOneColumnWithWidthHeadingAndStyles)
{
    EXPECT_EQ(SendMessageA(tags_, LVM_GETCOLUMNWIDTH, 0, 0), 77);
    char heading[64] = "";
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT;
    col.pszText = heading;
    col.cchTextMax = sizeof heading;
    ASSERT_TRUE(SendMessageA(tags_, LVM_GETCOLUMNA, 0, (LPARAM)&col));
    EXPECT_STREQ(heading, "标签");
    // Asking for the column at index 1 has to fail, which proves that index 0 is the only one.
    EXPECT_FALSE(SendMessageA(tags_, LVM_GETCOLUMNA, 1, (LPARAM)&col)) << "a second column";
    EXPECT_EQ(SendMessageA(tags_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(SendMessageA(items_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

// ---- Fill and join -------------------------------------------------------

struct RoundTrip : Case {
    // Both the text to fill from and the text the rows must join back to.
    const char *text;
    std::vector<std::string> rows;     // without the blank row
};

class FillJoinTest : public ListTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FillJoinTest, FillsOneRowPerPieceThenBlankAndJoinsBack)
{
    const RoundTrip &c = GetParam();
    FillListFromJoined(tags_, c.text);
    std::vector<std::string> expected = c.rows;
    // The blank row for new entries always comes last and is left out of the join: "a|" gives the
    // rows "a", "" and the blank one, and joins back to "a|".
    expected.push_back("");
    EXPECT_EQ(RowTexts(tags_), expected);
    for (int i = 0; i < RowCount(tags_); i++)
        EXPECT_EQ(GetRowRecord(tags_, i), 0) << "row " << i << " has a record";
    EXPECT_EQ(Joined(tags_), c.text);
}

// An empty text still has one empty piece, so it gives two empty rows and joins back to "". That
// sets it apart from no text at all, which gives the blank row alone.
const RoundTrip ROUND_TRIPS[] = {
    {"OnePiece", "a", {"a"}},
    {"TwoPieces", "a|b", {"a", "b"}},
    {"TrailingSeparator", "a|", {"a", ""}},
    {"LeadingSeparator", "|a", {"", "a"}},
    {"EmptyPieceBetween", "a||b", {"a", "", "b"}},
    {"EmptyText", "", {""}},
    {"OnlySeparators", "||", {"", "", ""}},
    {"DoubleByteWithSeparatorByte", TOKYO, {TOKYO}},
    {"DoubleBytePieces", "東京|未分类|x", {TOKYO, "未分类", "x"}},
    {"Environment", "PATH=%PATH%;C:\\bin|A=1", {"PATH=%PATH%;C:\\bin", "A=1"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, FillJoinTest, ::testing::ValuesIn(ROUND_TRIPS), CaseName());

TEST_F(ListTest, TokyoCarriesTheSeparatorByte)
{
    // Guards the encoding of the literal. In code page 936 the two characters take four bytes; in
    // UTF-8 they would take six, with no "|" among them, and the split would go untested.
    ASSERT_EQ(strlen(TOKYO), 4u);
    EXPECT_EQ(TOKYO[1], '|') << "the case above would not test the character-wise split";
}

TEST_F(ListTest, NoTextGivesTheBlankRowAloneAndJoinsToNone)
{
    // Filled first, so that the call without text also has to remove earlier rows.
    FillListFromJoined(tags_, "a|b");
    FillListFromJoined(tags_, NULL);
    EXPECT_EQ(RowTexts(tags_), std::vector<std::string>{""});
    EXPECT_EQ(Joined(tags_), "<none>");
}

TEST_F(ListTest, ListWithoutRowsJoinsToEmptyText)
{
    // No rows at all differs from the blank row alone: the join gives an empty text here and a
    // null pointer there.
    ASSERT_EQ(RowCount(tags_), 0);
    char *text = JoinListRows(tags_);
    ASSERT_TRUE(text != NULL);
    EXPECT_STREQ(text, "");
    free(text);
}

TEST_F(ListTest, JoinThatFitsExactlyKeepsEveryRow)
{
    // 511 + 1 + 511 = 1023 characters, the most a joined text holds beside its closing null.
    std::string a(511, 'a'), b(511, 'b');
    FillRows(tags_, {a, b, ""});
    EXPECT_EQ(Joined(tags_), a + "|" + b);     // 1023 characters
}

TEST_F(ListTest, JoinThatWouldOverflowKeepsTheWholeRowsThatFit)
{
    std::string a(500, 'a'), b(500, 'b'), c(100, 'c');
    // a and b take 500 + 1 + 500 = 1001 characters, and c would bring that to 1102, over 1023. "d"
    // alone would fit with 1003, but the join stops at the first row that does not.
    FillRows(tags_, {a, b, c, "d", ""});
    EXPECT_EQ(Joined(tags_), a + "|" + b) << "a row after the first one left off";

    std::string full(1023, 'x');
    // The first row fills all 1023 characters, so not even a separator fits behind it.
    FillRows(tags_, {full, "y", ""});
    EXPECT_EQ(Joined(tags_), full);

    // Double-byte rows: the cut falls between rows, never inside a character.
    std::string wide;
    for (int i = 0; i < 255; i++)
        wide += "未分";                          // 1020 bytes
    // After 1020 bytes and a separator two bytes are left, room for one of the two characters. The
    // row is dropped whole and not cut to that one.
    FillRows(tags_, {wide, "东京", ""});
    EXPECT_EQ(Joined(tags_), wide);
}

TEST_F(ListTest, LongRowTextIsCutAtACharacterBoundary)
{
    std::string text(1022, 'a');
    text += "未分类";                            // would end with half a character at 1023
    // The first byte of 未 would be the 1023rd and its second would not fit, so the text ends after
    // the 1022 letters.
    InsertRow(tags_, 0, text.c_str(), 0, -1, 0);
    char buf[ROW_SIZE];
    GetRowText(tags_, 0, buf);
    EXPECT_EQ(std::string(buf), std::string(1022, 'a'));
}

// ---- In-place edits ------------------------------------------------------

struct EditCase : Case {
    int row;                              // in rows a, b and the blank row
    UINT mask;
    const char *text;                     // NULL: no text pointer
    std::vector<std::string> after;       // rows afterwards, blank row included
};

class EditTest : public ListTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EndOfEditChangesOnlyWhatTheRulesSay)
{
    const EditCase &c = GetParam();
    FillRows(tags_, {"a", "b", ""});
    // FillRows gave the blank row the record 3. It is put in again with 0, so that the last check
    // can tell whether an edit attached one.
    SendMessageA(tags_, LVM_DELETEITEM, 2, 0);
    InsertRow(tags_, 2, "", 0, -1, 0);       // the blank row has no record
    EXPECT_EQ(EndEdit(tags_, c.row, c.mask, c.text), FALSE) << "the control's own change accepted";
    EXPECT_EQ(RowTexts(tags_), c.after);
    EXPECT_EQ(GetRowRecord(tags_, RowCount(tags_) - 1), 0) << "the blank row got a record";
}

// An empty text deletes an ordinary row but adds an empty one on the blank row. The separator is
// refused because such a row would come back as two after a join and a fill. TOKYO is accepted
// despite its "|" byte, so the check goes by character.
const EditCase EDIT_CASES[] = {
    {"CancelWithEmptyMask", 0, 0, "x", {"a", "b", ""}},
    {"CancelWithoutText", 0, LVIF_TEXT, NULL, {"a", "b", ""}},
    {"CancelOfBlankRow", 2, LVIF_TEXT, NULL, {"a", "b", ""}},
    {"BlankRowAddsAboveItself", 2, LVIF_TEXT, "c", {"a", "b", "c", ""}},
    {"EmptyTextOnBlankRowAddsEmptyRow", 2, LVIF_TEXT, "", {"a", "b", "", ""}},
    {"Rename", 1, LVIF_TEXT, "z", {"a", "z", ""}},
    {"RenameToDoubleByte", 0, LVIF_TEXT, TOKYO, {TOKYO, "b", ""}},
    {"ClearDeletes", 0, LVIF_TEXT, "", {"b", ""}},
    {"SeparatorRefused", 0, LVIF_TEXT, "x|y", {"a", "b", ""}},
    {"SeparatorOnBlankRowRefused", 2, LVIF_TEXT, "|", {"a", "b", ""}},
    {"LineFeedRefused", 1, LVIF_TEXT, "x\ny", {"a", "b", ""}},
    {"CarriageReturnRefused", 2, LVIF_TEXT, "x\r", {"a", "b", ""}},
    {"RowOutOfRangeIgnored", 7, LVIF_TEXT, "x", {"a", "b", ""}},
};

INSTANTIATE_TEST_SUITE_P(Edits, EditTest, ::testing::ValuesIn(EDIT_CASES), CaseName());

TEST_F(ListTest, RenameKeepsTheRecord)
{
    FillRows(tags_, {"a", "b", ""});
    // FillRows gave this row the record 1, so a rename that lost the record would show up as 0.
    LPARAM record = GetRowRecord(tags_, 0);
    EndEdit(tags_, 0, LVIF_TEXT, "renamed");
    EXPECT_EQ(GetRowRecord(tags_, 0), record);
}

TEST_F(ListTest, BlankRowOfItemListAddsRowWithNewRecordUnfocused)
{
    InsertRow(items_, 0, "old", 0x1234, -1, 0);
    // The blank row holds the focus and moves down to index 2 when the new row goes in above it.
    // The new row must not take that focus over.
    InsertRow(items_, 1, "", 0, -1, LVIS_FOCUSED);
    g_lastRecord = NULL;
    EndEdit(items_, 1, LVIF_TEXT, "新项目");
    ASSERT_EQ(RowTexts(items_), (std::vector<std::string>{"old", "新项目", ""}));
    ASSERT_TRUE(g_lastRecord != NULL);
    // The row holds the very record the callback made, not a second one.
    EXPECT_EQ(GetRowRecord(items_, 1), (LPARAM)g_lastRecord);
    EXPECT_EQ(g_lastRecord->show, 5);
    EXPECT_EQ(g_lastRecord->name, nullptr) << "the new item exists only in the dialog";
    EXPECT_EQ(RowState(items_, 1), 0u) << "an added row requests no state";
    EXPECT_EQ(RowImage(items_, 1) >= 0, false) << "an added row has no picture";
    EXPECT_EQ(GetRowRecord(items_, 2), 0);
}

TEST_F(ListTest, LongEditIsCutAtACharacterBoundary)
{
    FillRows(tags_, {"a", ""});
    std::string text(1022, 'x');
    text += "东京";                              // 东 would straddle the 1023rd byte
    // Row 0 is renamed, so the cut applies to a changed text as it does to an inserted one.
    EndEdit(tags_, 0, LVIF_TEXT, text.c_str());
    EXPECT_EQ(RowTexts(tags_)[0], std::string(1022, 'x'));
}

// A real label edit of the control, ended with Enter: the blank row must stay blank.
TEST_F(ListTest, RealLabelEditOfBlankRowLeavesItBlank)
{
    FillListFromJoined(tags_, "a");
    ShowWindow(dlg_, SW_SHOWNOACTIVATE);
    // The control starts a label edit only while it has the keyboard focus.
    SetFocus(tags_);
    HWND edit = (HWND)SendMessageA(tags_, LVM_EDITLABELA, 1, 0);
    ASSERT_TRUE(edit != NULL);
    SetWindowTextA(edit, "typed");
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    // No message loop runs here to turn the key press into a character, so the WM_CHAR is sent by
    // hand.
    SendMessageA(edit, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(RowTexts(tags_), (std::vector<std::string>{"a", "typed", ""}));
}

// ---- Move buttons ----------------------------------------------------------

struct MoveCase : Case {
    // Only this row is given the focus, and it is not selected, so the selection checked
    // afterwards comes from the move.
    int focused;                       // -1: no focused row
    int command;
    std::vector<std::string> after;
    int moved;                         // position of the moved row afterwards
};

class MoveTest : public ListTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, MovesTheFocusedRowFocusedAndSelected)
{
    const MoveCase &c = GetParam();
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 0, 0);
    // Adds the picture with index 0, which only row "b" will use.
    ImageList_AddIcon(images, LoadIcon(NULL, IDI_APPLICATION));
    SendMessageA(items_, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    const char *texts[] = {"a", "b", "c"};
    // Each record points to its row's own text, so a record that went astray in a move can be
    // recognised by reading it.
    for (int i = 0; i < 3; i++)
        InsertRow(items_, i, texts[i], (LPARAM)texts[i], i == 1 ? 0 : -1, 0);
    // The list control takes row -1 to mean every row, so the case without focus must not reach
    // this call.
    if (c.focused >= 0)
        SetRowState(items_, c.focused, LVIS_FOCUSED);

    MoveFocusedRow(items_, c.command);

    EXPECT_EQ(RowTexts(items_), c.after);
    for (int i = 0; i < RowCount(items_); i++) {
        char text[ROW_SIZE];
        GetRowText(items_, i, text);
        // A move has to carry text, record and picture together; this reads the text back through
        // the record and compares it with the row's.
        EXPECT_STREQ((const char *)GetRowRecord(items_, i), text) << "record left its row";
        EXPECT_EQ(RowImage(items_, i) == 0, strcmp(text, "b") == 0) << "image left its row " << text;
    }
    if (c.moved >= 0) {
        EXPECT_EQ(FocusedRow(items_), c.moved);
        EXPECT_EQ(RowState(items_, c.moved), (UINT)(LVIS_FOCUSED | LVIS_SELECTED));
    } else {
        EXPECT_EQ(FocusedRow(items_), -1);
    }
}

// A row already at the edge stays in place but still ends up focused and selected. Without a
// focused row nothing moves and no row gains the focus.
const MoveCase MOVE_CASES[] = {
    {"TopFromLast", 2, IDC_MOVE_TOP, {"c", "a", "b"}, 0},
    {"TopFromFirst", 0, IDC_MOVE_TOP, {"a", "b", "c"}, 0},
    {"UpFromMiddle", 1, IDC_MOVE_UP, {"b", "a", "c"}, 0},
    {"UpFromFirstStaysFirst", 0, IDC_MOVE_UP, {"a", "b", "c"}, 0},
    {"DownFromFirst", 0, IDC_MOVE_DOWN, {"b", "a", "c"}, 1},
    {"DownFromLastStaysLast", 2, IDC_MOVE_DOWN, {"a", "b", "c"}, 2},
    {"BottomFromFirst", 0, IDC_MOVE_BOTTOM, {"b", "c", "a"}, 2},
    {"BottomFromLast", 2, IDC_MOVE_BOTTOM, {"a", "b", "c"}, 2},
    {"NothingFocused", -1, IDC_MOVE_TOP, {"a", "b", "c"}, -1},
};

INSTANTIATE_TEST_SUITE_P(Moves, MoveTest, ::testing::ValuesIn(MOVE_CASES), CaseName());

// ---- Focus on insert and deleting ------------------------------------------

TEST_F(ListTest, FocusedInsertsLeaveTheLastOneFocusedAndNoneSelected)
{
    for (int i = 0; i < 4; i++)
        InsertRow(items_, RowCount(items_), "row", 0, -1, LVIS_FOCUSED);
    EXPECT_EQ(FocusedRow(items_), 3);
    EXPECT_EQ(SendMessageA(items_, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListTest, EachInsertRequestsItsOwnStateAfresh)
{
    FillRows(items_, {"a", "b", "c"});
    SetRowState(items_, 0, LVIS_FOCUSED);
    MoveFocusedRow(items_, IDC_MOVE_BOTTOM);          // "a" focused and selected at the end
    ASSERT_EQ(RowState(items_, 2), (UINT)(LVIS_FOCUSED | LVIS_SELECTED));

    // What the layout editor does: insert after the focused row, focused only.
    int at = InsertRow(items_, FocusedRow(items_) + 1, "d", 0, -1, LVIS_FOCUSED);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(RowState(items_, 3), (UINT)LVIS_FOCUSED) << "selection carried over from the move";
    InsertRow(items_, FocusedRow(items_) + 1, "e", 0, -1, LVIS_FOCUSED);
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    EXPECT_EQ(RowState(items_, 4), (UINT)LVIS_FOCUSED);

    int plain = InsertRow(items_, 0, "f", 0, -1, 0);
    EXPECT_EQ(RowState(items_, plain), 0u);
    // Going in at the top, "f" pushes the focused "e" from index 4 to 5, and the focus goes with
    // it.
    EXPECT_EQ(FocusedRow(items_), 5) << "a row without state took the focus";
}

TEST_F(ListTest, InsertPastTheEndAppends)
{
    FillRows(items_, {"a"});
    EXPECT_EQ(InsertRow(items_, 99, "z", 0, -1, 0), 1);
    // A negative position appends as well, so "y" lands at 2 behind "z" and not at the top.
    EXPECT_EQ(InsertRow(items_, -5, "y", 0, -1, 0), 2);
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"a", "z", "y"}));
}

TEST_F(ListTest, DeleteSelectedRowsDeletesEverySelectedRow)
{
    FillRows(items_, {"a", "b", "c", "d", "e"});
    SetRowState(items_, 0, LVIS_SELECTED);
    SetRowState(items_, 2, LVIS_SELECTED | LVIS_FOCUSED);
    SetRowState(items_, 3, LVIS_SELECTED);
    // Rows 0, 2 and 3 go. Each deletion shifts the rows below it: once "a" is gone "c" stands at
    // 1, so positions noted beforehand would hit the wrong rows.
    DeleteSelectedRows(items_);
    EXPECT_EQ(RowTexts(items_), (std::vector<std::string>{"b", "e"}));
    // Nothing is selected any more, so a second call must leave both rows alone.
    DeleteSelectedRows(items_);
    EXPECT_EQ(RowCount(items_), 2);
}

}  // namespace
