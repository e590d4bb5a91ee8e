// Typing a letter in an open menu selects the next entry it starts, by the
// entry's first character or that character's pinyin.
#include "test_support.h"

#include <string>
#include <vector>

#include "menus/menu_letters.h"

namespace {

const std::vector<std::string> kEntries = {"记事本", "Jump", "计算器", "", "Paint", "  jot", "行程", "1Password", "微信"};

struct LetterCase : Case {
    int current;
    wchar_t letter;
    int expected;
};

class EntryForLetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(EntryForLetterTest, SelectsTheNextEntryItStarts)
{
    const LetterCase &c = GetParam();
    EXPECT_EQ(EntryForLetter(kEntries, c.current, c.letter), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Letters, EntryForLetterTest, ::testing::Values(
    LetterCase{{"NoneSelectedTakesTheFirst"}, -1, L'j', 0},
    LetterCase{{"ByPinyinThenByItself"}, 0, L'j', 1},
    LetterCase{{"AnyCase"}, 1, L'J', 2},
    LetterCase{{"BlanksBeforeTheName"}, 2, L'j', 5},
    LetterCase{{"AfterTheLastFromTheTop"}, 5, L'j', 0},
    LetterCase{{"TheOnlyOneStaysSelected"}, 4, L'p', 4},
    LetterCase{{"EveryReadingOfTheFirstCharacter"}, -1, L'x', 6},
    LetterCase{{"OtherReading"}, -1, L'h', 6},
    LetterCase{{"Digit"}, 0, L'1', 7},
    LetterCase{{"SecondCharacterIsNoMatch"}, -1, L's', -1},
    LetterCase{{"NoEntry"}, 3, L'z', -1},
    LetterCase{{"PastTheEndIsNone"}, 42, L'w', 8}), CaseName());

TEST(EntryForLetterTest, AnEmptyMenuHasNone)
{
    EXPECT_EQ(EntryForLetter({}, -1, L'a'), -1);
    EXPECT_EQ(EntryForLetter({"", ""}, 0, L'a'), -1);
}

void Append(HMENU menu, const char *text, UINT type = MFT_STRING, UINT state = 0)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID;
    info.fType = type;
    info.fState = state;
    info.wID = 100 + GetMenuItemCount(menu);
    info.dwTypeData = (char *)text;
    InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
}

// The answer to WM_MENUCHAR, from the entry the menu has selected; a
// separator or a grayed entry is never chosen.
TEST(AnswerMenuCharTest, GoesOnFromTheSelectedEntry)
{
    HMENU menu = CreatePopupMenu();
    Append(menu, "记事本");
    Append(menu, NULL, MFT_SEPARATOR);
    Append(menu, "计算器", MFT_STRING, MFS_GRAYED);
    Append(menu, "Jump");
    Append(menu, "微信", MFT_STRING, MFS_HILITE);
    EXPECT_EQ(AnswerMenuChar(menu, L'j'), MAKELRESULT(0, MNC_SELECT)) << "after the selected last entry, the first";
    MENUITEMINFOA state = {};
    state.cbSize = sizeof state;
    state.fMask = MIIM_STATE;
    SetMenuItemInfoA(menu, 4, TRUE, &state);
    state.fState = MFS_HILITE;
    SetMenuItemInfoA(menu, 0, TRUE, &state);
    EXPECT_EQ(AnswerMenuChar(menu, L'J'), MAKELRESULT(3, MNC_SELECT)) << "the grayed 计算器 was chosen";
    EXPECT_EQ(AnswerMenuChar(menu, L'q'), MAKELRESULT(0, MNC_IGNORE));
    DestroyMenu(menu);
}

}  // namespace
