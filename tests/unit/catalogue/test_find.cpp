// Finding items by typed text: names, pinyin initials, tags and ranking.
#include "test_support.h"

#include "catalogue/find.h"

#include <string>
#include <vector>

struct MatchCase : Case {
    const char *text;     // name or tag
    const char *query;
    FindMatch expected;
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, MatchesByCharactersAndInitials)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(MatchSearchText(PrepareSearchText(c.text), FoldQuery(c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, MatchTest, ::testing::Values(
    MatchCase{{"LatinPrefix"}, "Notepad", "note", FIND_START},
    MatchCase{{"LatinAnyCase"}, "Notepad", "NOTEp", FIND_START},
    MatchCase{{"LatinInside"}, "Notepad", "pad", FIND_INSIDE},
    MatchCase{{"LatinNot"}, "Notepad", "pads", FIND_NONE},
    MatchCase{{"LatinLettersAreNoInitials"}, "Windows Explorer", "we", FIND_NONE},
    MatchCase{{"ChinesePrefix"}, "记事本", "记事", FIND_START},
    MatchCase{{"ChineseInside"}, "记事本", "本", FIND_INSIDE},
    MatchCase{{"InitialsFromTheStart"}, "微信", "wx", FIND_START},
    MatchCase{{"InitialsUpperCase"}, "微信", "WX", FIND_START},
    MatchCase{{"InitialsPart"}, "记事本", "js", FIND_START},
    MatchCase{{"InitialsNotFromAWordStart"}, "记事本", "sb", FIND_NONE},
    MatchCase{{"InitialsTooLong"}, "微信", "wxy", FIND_NONE},
    MatchCase{{"InitialsWrongLetter"}, "微信", "wy", FIND_NONE},
    MatchCase{{"InitialsAfterLatin"}, "QQ音乐", "yy", FIND_INSIDE},
    MatchCase{{"InitialsThroughLatin"}, "QQ音乐", "qqyy", FIND_START},
    MatchCase{{"InitialsAfterBlank"}, "我的 电脑", "dn", FIND_INSIDE},
    MatchCase{{"SecondReadingOfXing"}, "行程", "xc", FIND_START},
    MatchCase{{"FirstReadingOfHang"}, "银行", "yh", FIND_START},
    MatchCase{{"OtherReadingOfHang"}, "银行", "yx", FIND_START},
    MatchCase{{"NoReadingOfHang"}, "银行", "yq", FIND_NONE},
    MatchCase{{"ChongAndZhong"}, "重启", "cq", FIND_START},
    MatchCase{{"ZhongAndChong"}, "重启", "zq", FIND_START},
    // 淺 is 0x9C 0x5C and 東 is 0x96 0x7C: their trail bytes are "\" and "|".
    MatchCase{{"BackslashInsideACharacter"}, "淺水", "\\", FIND_NONE},
    MatchCase{{"BarInsideACharacter"}, "東方", "|", FIND_NONE},
    MatchCase{{"TrailBackslashCharacterByInitial"}, "淺水", "qs", FIND_START},
    MatchCase{{"TrailBarCharacterItself"}, "東方", "方", FIND_INSIDE},
    MatchCase{{"RealBackslash"}, "C:\\Tools", "\\t", FIND_INSIDE},
    MatchCase{{"EmptyQuery"}, "微信", "", FIND_START},
    MatchCase{{"EmptyText"}, "", "a", FIND_NONE}), CaseName());

TEST(PinyinInitials, GivesEveryReadingsFirstLetter)
{
    auto bit = [](char c) { return 1UL << (c - 'a'); };
    EXPECT_EQ(PinyinInitials(L'\x884C'), bit('h') | bit('x'));     // 行
    EXPECT_EQ(PinyinInitials(L'\x5FAE'), bit('w'));                // 微
    EXPECT_EQ(PinyinInitials(L'\x7EFF'), bit('l'));                // 绿: lǜ, not ü
    EXPECT_EQ(PinyinInitials(L'a'), 0UL);
    EXPECT_EQ(PinyinInitials(L'\xFF0C'), 0UL);                     // full-width comma
    EXPECT_EQ(PinyinInitials(L'\x20AC'), 0UL);                     // the euro, one byte in 936
}

class FindItemsTest : public CatalogueTest {
protected:
    void Add(const char *name, int last, const char *tag = NULL)
    {
        int n = 0;
        while (cat_->items[n])
            n++;
        cat_->items[n] = MakeItem(name, 0, last, tag);
    }
    std::vector<std::string> Find(const char *query)
    {
        std::vector<std::string> names;
        for (Item *item : FindItems(PrepareCandidates(cat_), query))
            names.push_back(item->name);
        return names;
    }
};

TEST_F(FindItemsTest, EmptyTextListsEveryItemMostRecentFirst)
{
    Add("Paint", 10);
    Add("微信", 30);
    Add("Never", 0);
    Add("记事本", 20);
    cat_->items[2]->custom = 1;      // custom items take part too
    EXPECT_EQ(Find(""), (std::vector<std::string>{"微信", "记事本", "Paint", "Never"}));
}

TEST_F(FindItemsTest, NameStartsFirstThenTheRestEachMostRecentFirst)
{
    Add("Old Paint", 50);
    Add("Paint", 10);
    Add("MSPaint", 40, "图片");
    Add("Paintbrush", 20);
    Add("画图", 60, "paint|图片");
    Add("Calc", 70);
    EXPECT_EQ(Find("paint"), (std::vector<std::string>{"Paintbrush", "Paint", "画图", "Old Paint", "MSPaint"}));
}

TEST_F(FindItemsTest, TagsMatchByTextAndInitials)
{
    Add("cmd", 1, "系统|工具");
    Add("Calc", 2, "办公");
    Add("Paint", 3);
    EXPECT_EQ(Find("工具"), (std::vector<std::string>{"cmd"}));
    EXPECT_EQ(Find("bg"), (std::vector<std::string>{"Calc"}));
    EXPECT_EQ(Find("xt"), (std::vector<std::string>{"cmd"}));
    EXPECT_EQ(Find("zz"), (std::vector<std::string>{}));
}

TEST_F(FindItemsTest, InitialsAndNamesRankTogether)
{
    Add("微软拼音", 5);
    Add("文字 微信", 9);
    Add("微信", 1);
    Add("wx tools", 3);
    EXPECT_EQ(Find("wx"), (std::vector<std::string>{"wx tools", "微信", "文字 微信"}));
}
