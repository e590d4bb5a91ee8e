// Finding items by typed text: names as they stand and in whole or partial
// pinyin, one slip, file names, tags, the Start menu's shortcuts, ranking and
// the choices the find window learns.
#include "test_support.h"

#include "finding/command.h"
#include "finding/find.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

struct MatchCase : Case {
    const char *text;     // name or tag
    const char *query;
    FindMatch expected;
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, MatchesAsTypedSpelledOrWithASlip)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(MatchSearchText(PrepareSearchText(c.text), PrepareQuery(c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, MatchTest, ::testing::Values(
    MatchCase{{"LatinPrefix"}, "Notepad", "note", FIND_NAME_START},
    MatchCase{{"LatinAnyCase"}, "Notepad", "NOTEp", FIND_NAME_START},
    MatchCase{{"LatinWordStart"}, "Old Paint", "pai", FIND_WORD_START},
    MatchCase{{"LatinLaterWordStart"}, "apad pad", "pad", FIND_WORD_START},
    MatchCase{{"LatinInside"}, "Notepad", "pad", FIND_INSIDE},
    MatchCase{{"LatinNot"}, "Notepad", "pads", FIND_NONE},
    MatchCase{{"LatinLettersAreNoInitials"}, "Windows Explorer", "we", FIND_NONE},
    MatchCase{{"BlankMayGoUntyped"}, "Visual Studio", "visualstud", FIND_SPELLED},
    MatchCase{{"ChinesePrefix"}, "记事本", "记事", FIND_NAME_START},
    MatchCase{{"ChineseInside"}, "记事本", "本", FIND_INSIDE},
    MatchCase{{"InitialsFromTheStart"}, "微信", "wx", FIND_SPELLED},
    MatchCase{{"InitialsUpperCase"}, "微信", "WX", FIND_SPELLED},
    MatchCase{{"InitialsPart"}, "记事本", "js", FIND_SPELLED},
    MatchCase{{"InitialsNotFromAWordStart"}, "记事本", "sb", FIND_NONE},
    MatchCase{{"InitialsTooLong"}, "微信", "wxy", FIND_NONE},
    MatchCase{{"InitialsWrongLetter"}, "微信", "wy", FIND_NONE},
    MatchCase{{"InitialsAfterLatin"}, "QQ音乐", "yy", FIND_SPELLED_WORD},
    MatchCase{{"InitialsThroughLatin"}, "QQ音乐", "qqyy", FIND_SPELLED},
    MatchCase{{"InitialsAfterBlank"}, "我的 电脑", "dn", FIND_SPELLED_WORD},
    MatchCase{{"WholePinyin"}, "微信", "weixin", FIND_SPELLED},
    MatchCase{{"WholeThenPart"}, "微信", "weix", FIND_SPELLED},
    MatchCase{{"InitialThenWhole"}, "微信", "wxin", FIND_SPELLED},
    MatchCase{{"PartOfTheFirstReading"}, "微信", "we", FIND_SPELLED},
    MatchCase{{"WholeThenInitials"}, "网易云音乐", "wangyyy", FIND_SPELLED},
    MatchCase{{"WholeOfThree"}, "记事本", "jishiben", FIND_SPELLED},
    MatchCase{{"WholeFromALaterWord"}, "我的 电脑", "diannao", FIND_SPELLED_WORD},
    MatchCase{{"WholeAcrossTheBlank"}, "我的 电脑", "wodedian", FIND_SPELLED},
    MatchCase{{"ChineseThenPinyin"}, "微信", "微xin", FIND_SPELLED},
    MatchCase{{"ReadingsDoNotRunOn"}, "微信", "weixinx", FIND_SLIP},
    MatchCase{{"NoCharacterIsSkipped"}, "记事本", "jb", FIND_NONE},
    MatchCase{{"SkippedCharacterIsASlip"}, "记事本", "jiben", FIND_SLIP},
    MatchCase{{"SecondReadingOfXing"}, "行程", "xc", FIND_SPELLED},
    MatchCase{{"FirstReadingOfHang"}, "银行", "yh", FIND_SPELLED},
    MatchCase{{"OtherReadingOfHang"}, "银行", "yx", FIND_SPELLED},
    MatchCase{{"NoReadingOfHang"}, "银行", "yq", FIND_NONE},
    MatchCase{{"WholeHang"}, "银行", "yinhang", FIND_SPELLED},
    MatchCase{{"WholeXing"}, "银行", "yinxing", FIND_SPELLED},
    MatchCase{{"ChongAndZhong"}, "重启", "cq", FIND_SPELLED},
    MatchCase{{"ZhongAndChong"}, "重启", "zq", FIND_SPELLED},
    MatchCase{{"WholeZhong"}, "重启", "zhongqi", FIND_SPELLED},
    MatchCase{{"UmlautTypedV"}, "绿色", "lvse", FIND_SPELLED},
    MatchCase{{"UmlautTypedU"}, "女子", "nuz", FIND_SPELLED},
    MatchCase{{"VIsNoULiterally"}, "vim", "uim", FIND_NONE},
    // 淺 is 0x9C 0x5C and 東 is 0x96 0x7C: their trail bytes are "\" and "|".
    MatchCase{{"BackslashInsideACharacter"}, "淺水", "\\", FIND_NONE},
    MatchCase{{"BarInsideACharacter"}, "東方", "|", FIND_NONE},
    MatchCase{{"TrailBackslashCharacterByInitial"}, "淺水", "qs", FIND_SPELLED},
    MatchCase{{"TrailBackslashCharacterWhole"}, "淺水", "qianshui", FIND_SPELLED},
    MatchCase{{"TrailBarCharacterItself"}, "東方", "方", FIND_INSIDE},
    MatchCase{{"RealBackslash"}, "C:\\Tools", "\\t", FIND_INSIDE},
    MatchCase{{"EmptyQuery"}, "微信", "", FIND_NAME_START},
    MatchCase{{"EmptyText"}, "", "a", FIND_NONE},
    MatchCase{{"EmptyTextWithASlipLongQuery"}, "", "abcd", FIND_NONE}), CaseName());

// One slip, from four characters on: a letter left out, one extra, one wrong,
// two neighbours swapped; in the name as it stands and in its pinyin.
INSTANTIATE_TEST_SUITE_P(Slips, MatchTest, ::testing::Values(
    MatchCase{{"LeftOut"}, "Calculator", "calulator", FIND_SLIP},
    MatchCase{{"LeftOutFirst"}, "Calculator", "alculat", FIND_INSIDE},
    MatchCase{{"Swapped"}, "Notepad", "notpead", FIND_SLIP},
    MatchCase{{"SwappedFirstTwo"}, "Notepad", "ontepad", FIND_SLIP},
    MatchCase{{"Wrong"}, "Notepad", "notepxd", FIND_SLIP},
    MatchCase{{"WrongFirst"}, "Notepad", "xotepad", FIND_SLIP},
    MatchCase{{"Extra"}, "Notepad", "nottepad", FIND_SLIP},
    MatchCase{{"ExtraAtTheEnd"}, "Notepad", "notepadd", FIND_SLIP},
    MatchCase{{"WhileTyping"}, "Calculator", "calcl", FIND_SLIP},
    MatchCase{{"InALaterWord"}, "Old Paint", "pxint", FIND_SLIP},
    MatchCase{{"NotInsideAWord"}, "Notepad", "xpad", FIND_NONE},
    MatchCase{{"TwoSlips"}, "Notepad", "ntpead", FIND_NONE},
    MatchCase{{"TwoWrong"}, "Calculator", "cxlcxlator", FIND_NONE},
    MatchCase{{"ThreeLettersTakeNone"}, "Notepad", "nte", FIND_NONE},
    MatchCase{{"FourLettersTakeOne"}, "Notepad", "ntep", FIND_SLIP},
    MatchCase{{"PinyinSwapped"}, "记事本", "jishibne", FIND_SLIP},
    MatchCase{{"PinyinWrong"}, "记事本", "jishiven", FIND_SLIP},
    MatchCase{{"PinyinExtra"}, "微信", "weiixin", FIND_SLIP},
    MatchCase{{"PinyinLeftOut"}, "网易云音乐", "wangyiyunyinue", FIND_SLIP},
    MatchCase{{"PinyinSlipAfterAPart"}, "记事本", "jishbne", FIND_SLIP},
    MatchCase{{"PinyinTwoSlips"}, "记事本", "jixhibne", FIND_NONE}), CaseName());

TEST(PinyinTable, GivesEveryReadingAsTyped)
{
    auto bit = [](char c) { return 1UL << (c - 'a'); };
    EXPECT_EQ(PinyinInitials(L'\x884C'), bit('h') | bit('x'));     // 行
    EXPECT_EQ(PinyinInitials(L'\x5FAE'), bit('w'));                // 微
    EXPECT_EQ(PinyinInitials(L'\x7EFF'), bit('l'));                // 绿
    EXPECT_EQ(PinyinInitials(L'a'), 0UL);
    EXPECT_EQ(PinyinInitials(L'\xFF0C'), 0UL);                     // full-width comma
    EXPECT_EQ(PinyinInitials(L'\x20AC'), 0UL);                     // the euro, one byte in 936
    EXPECT_EQ(PinyinReadings(L'\x884C'), (std::vector<std::string>{"hang", "heng", "xing"}));
    EXPECT_EQ(PinyinReadings(L'\x7EFF'), (std::vector<std::string>{"lu", "lv"}));
    EXPECT_EQ(PinyinReadings(L'\x4E50'), (std::vector<std::string>{"le", "yue"}));   // 乐
    EXPECT_EQ(PinyinReadings(L'a'), std::vector<std::string>{});
}

// Typed text of any kind: no crash, and the answer never depends on more
// than the text (the same twice) or allows a match where the query's letters
// are not there at all.
TEST(MatchTest, RandomTextsAndQueriesStayBounded)
{
    const char *const pieces[] = {"微", "信", "行", "重", "淺", "東", "a", "Z", " ", "|", "\\", "1", "绿", "乐",
                                  "-", "x", "ü", "网", "易", "\x81", "n", "g", "i"};
    const int count = sizeof pieces / sizeof pieces[0];
    srand(28);
    for (int round = 0; round < 3000; round++) {
        std::string text, query;
        for (int n = rand() % 12; n > 0; n--)
            text += pieces[rand() % count];
        for (int n = rand() % 80; n > 0; n--)
            query += (rand() % 3) ? std::string(1, (char)('a' + rand() % 26)) : pieces[rand() % count];
        SearchText prepared = PrepareSearchText(text.c_str());
        ASSERT_EQ(prepared.readings.size(), prepared.folded.size()) << text;
        ASSERT_EQ(prepared.kinds.size(), prepared.folded.size()) << text;
        FindQuery q = PrepareQuery(query.c_str());
        FindMatch m = MatchSearchText(prepared, q);
        ASSERT_LE(m, FIND_NONE) << text << " / " << query;
        // What matches while typing went on matched before it: the text
        // typed so far, one character less.
        std::wstring typed = q.folded.substr(0, q.folded.size() - (q.folded.empty() ? 0 : 1));
        int n = WideCharToMultiByte(CP_ACP, 0, typed.c_str(), -1, NULL, 0, NULL, NULL);
        std::string before(n, '\0');
        WideCharToMultiByte(CP_ACP, 0, typed.c_str(), -1, &before[0], n, NULL, NULL);
        FindMatch earlier = MatchSearchText(prepared, PrepareQuery(before.c_str()));
        if (m <= FIND_SPELLED_WORD) {
            ASSERT_LE(earlier, FIND_SPELLED_WORD) << text << " / " << query;
        }
        if (m == FIND_SLIP && typed.size() >= FIND_SLIP_FROM) {
            ASSERT_LE(earlier, FIND_SLIP) << text << " / " << query;
        }
        if (m != FIND_NONE && q.folded.size() > FIND_SPELL_LIMIT) {
            ASSERT_NE(prepared.folded.find(q.folded), std::wstring::npos) << "a long text only as it stands";
        }
        if (prepared.folded.empty() && !q.folded.empty()) {
            ASSERT_EQ(m, FIND_NONE) << query;
        }
    }
}

struct CommandCase : Case {
    const char *cmd;
    const char *program, *rest, *file;
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, NamesItsProgramAndFileName)
{
    const CommandCase &c = GetParam();
    std::string rest;
    EXPECT_EQ(CommandProgram(c.cmd, &rest), c.program);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(CommandFileName(c.cmd), c.file);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::Values(
    CommandCase{{"Plain"}, "C:\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe", "", "notepad"},
    CommandCase{{"Bare"}, "notepad.exe", "notepad.exe", "", "notepad"},
    CommandCase{{"BareWithParameters"}, "notepad.exe a.txt", "notepad.exe", "a.txt", "notepad"},
    CommandCase{{"QuotedWithParameters"}, "\"C:\\Program Files\\App\\app.exe\" -x  ", "C:\\Program Files\\App\\app.exe", "-x", "app"},
    CommandCase{{"UnquotedWithBlanks"}, "C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App\\app.exe", "", "app"},
    CommandCase{{"UnquotedWithBlanksAndParameters"}, "C:\\My Apps\\a b.cmd /q", "C:\\My Apps\\a b.cmd", "/q", "a b"},
    CommandCase{{"BareWordWithParameters"}, "cmd /k dir", "cmd", "/k dir", "cmd"},
    CommandCase{{"DocumentWithBlanks"}, "C:\\docs\\a b.txt", "C:\\docs\\a b.txt", "", "a b"},
    CommandCase{{"Folder"}, "C:\\Tools\\", "C:\\Tools\\", "", ""},
    CommandCase{{"WebAddress"}, "https://example.org/mail", "https://example.org/mail", "", ""},
    CommandCase{{"LeadingDotIsNoExtension"}, "C:\\x\\.profile", "C:\\x\\.profile", "", ".profile"},
    CommandCase{{"ChineseProgram"}, "D:\\工具\\记事本.exe", "D:\\工具\\记事本.exe", "", "记事本"},
    // 淺 ends in the byte "\": it is no separator.
    CommandCase{{"TrailBackslash"}, "D:\\淺水.exe", "D:\\淺水.exe", "", "淺水"},
    CommandCase{{"UnclosedQuote"}, "\"C:\\a b\\c.exe", "C:\\a b\\c.exe", "", "c"},
    CommandCase{{"None"}, NULL, "", "", ""}), CaseName());

TEST(CommandKey, IsTheSameForTheSameProgramAndParameters)
{
    EXPECT_EQ(CommandKey("\"C:\\A B\\x.exe\"", "-v"), CommandKey("c:\\a b\\X.EXE -v", NULL));
    EXPECT_EQ(CommandKey("C:\\x.exe", NULL), CommandKey("\"C:\\x.exe\"", ""));
    EXPECT_NE(CommandKey("C:\\x.exe", "-a"), CommandKey("C:\\x.exe", NULL));
    EXPECT_NE(CommandKey("C:\\x.exe", NULL), CommandKey("C:\\y.exe", NULL));
}

// ---- Candidates and their order ---------------------------------------------

class FindItemsTest : public CatalogueTest {
protected:
    enum { NOW = 1700000000, DAY = 24 * 3600 };
    Item *Add(const char *name, int last, const char *tag = NULL, const char *cmd = NULL, int time = 0)
    {
        int n = 0;
        while (cat_->items[n])
            n++;
        Item *item = MakeItem(name, 0, last, tag);
        item->cmd = CopyText(cmd);
        item->time = time;
        item->order = n;
        cat_->items[n] = item;
        return item;
    }
    StartMenuShortcut &Shortcut(const char *name, const char *cmd, const char *line = "")
    {
        StartMenuShortcut s;
        s.path = std::string("C:\\Start Menu\\Programs\\") + name + ".lnk";
        s.name = name;
        s.cmd = cmd;
        s.line = line;
        PrepareShortcut(&s);
        menu_->push_back(s);
        return menu_->back();
    }
    std::vector<std::string> Find(const char *query)
    {
        FindIndex index = PrepareFind(cat_, menu_, NOW);
        std::vector<std::string> names;
        for (size_t i : FindCandidates(index, query)) {
            const FindCandidate &c = index.candidates[i];
            names.push_back(c.item ? c.item->name : "[" + c.shortcut->name + "]");
        }
        return names;
    }
    std::shared_ptr<StartMenu> menu_ = std::make_shared<StartMenu>();
    Item *anno_ = NULL;
};

TEST_F(FindItemsTest, EmptyTextListsEveryItemMostRecentFirstThenTheShortcuts)
{
    Add("Paint", 10);
    Add("微信", 30);
    Add("Never", 0);
    Add("记事本", 20);
    Add("Also never", 0);
    cat_->items[2]->custom = 1;      // custom items take part too
    Shortcut("计算器", "C:\\calc.exe");
    EXPECT_EQ(Find(""), (std::vector<std::string>{"微信", "记事本", "Paint", "Never", "Also never", "[计算器]"}));
}

// Start of the name, start of a word, inside, spelled from the start, from a
// later word, the file name, a tag, a slip; ties by use, then file order.
TEST_F(FindItemsTest, MatchesComeByHowWellTheyMatch)
{
    Add("MSPaint", 40, "图片");
    Add("Old Paint", 50);
    Add("画图", 60, "paint|图片");
    Add("Paintbrush", 20);
    Add("Paint", 10);
    Add("Calc", 70);
    Add("Pbrush", 80, NULL, "C:\\Windows\\paint.exe");
    Add("Pa int", 5);
    Add("Point", 90);
    EXPECT_EQ(Find("paint"), (std::vector<std::string>{"Paintbrush", "Paint", "Old Paint", "MSPaint", "Pa int",
                                                       "Pbrush", "画图", "Point"}));
}

TEST_F(FindItemsTest, PinyinRanksBelowTheTextAsItStands)
{
    Add("微软拼音", 5);
    Add("文字 微信", 9);
    Add("微信", 1);
    Add("wx tools", 3);
    Add("awx", 3);
    EXPECT_EQ(Find("wx"), (std::vector<std::string>{"wx tools", "awx", "微信", "文字 微信"}));
    EXPECT_EQ(Find("weixin"), (std::vector<std::string>{"微信", "文字 微信"}));
}

TEST_F(FindItemsTest, TheProgramsFileNameFindsBelowTheName)
{
    Add("记事本", 1, NULL, "notepad.exe");
    Add("Notepad++", 0, NULL, "\"C:\\Program Files\\Notepad++\\notepad++.exe\" -multiInst");
    Add("编辑", 2, NULL, "\"C:\\Program Files\\Tools\\notepad2.exe\" /b");
    Add("网页", 3, NULL, "https://notepad.example.org/");
    EXPECT_EQ(Find("notepad"), (std::vector<std::string>{"Notepad++", "编辑", "记事本"}));
    EXPECT_EQ(Find("notpead"), (std::vector<std::string>{"编辑", "记事本", "Notepad++"})) << "slips in names and file names";
}

TEST_F(FindItemsTest, TagsMatchAsTypedAndSpelledAndUntaggedItemsCarryTheUntaggedTag)
{
    Add("cmd", 1, "系统|工具");
    Add("Calc", 2, "办公");
    Add("Paint", 3);
    Add("Empty tags", 4, "|");
    EXPECT_EQ(Find("工具"), (std::vector<std::string>{"cmd"}));
    EXPECT_EQ(Find("bg"), (std::vector<std::string>{"Calc"}));
    EXPECT_EQ(Find("xitong"), (std::vector<std::string>{"cmd"}));
    EXPECT_EQ(Find("wfl"), (std::vector<std::string>{"Paint"}));
    EXPECT_EQ(Find("未分类"), (std::vector<std::string>{"Paint"}));
    EXPECT_EQ(Find("zz"), (std::vector<std::string>{}));
    EXPECT_EQ(Find("xitonx"), (std::vector<std::string>{})) << "a tag is matched without slips";
}

TEST_F(FindItemsTest, SlipsRankBelowEveryExactMatch)
{
    Add("Calculator", 50);
    Add("Calc tools", 1, "calulator");
    Add("Calulator Pro", 2);
    EXPECT_EQ(Find("calulator"), (std::vector<std::string>{"Calulator Pro", "Calc tools", "Calculator"}));
}

// Used daily outranks used once yesterday; a launch long ago counts for little.
TEST_F(FindItemsTest, UseCountsHowOftenAndHowLately)
{
    Add("app once yesterday", NOW - DAY, NULL, NULL, 1);
    Add("app daily", NOW - 2 * 3600, NULL, NULL, 40);
    Add("app often long ago", NOW - 200 * DAY, NULL, NULL, 300);
    Add("app never", 0);
    Add("app twice this week", NOW - 3 * DAY, NULL, NULL, 2);
    EXPECT_EQ(Find("app"), (std::vector<std::string>{"app daily", "app twice this week", "app once yesterday",
                                                     "app often long ago", "app never"}));
    EXPECT_GT(UseScore(40, NOW - 2 * 3600, NOW), UseScore(1, NOW - DAY, NOW));
    EXPECT_GT(UseScore(1, NOW, NOW), UseScore(300, NOW - 200 * DAY, NOW));
    EXPECT_EQ(UseScore(0, NOW, NOW), 0);
    EXPECT_EQ(UseScore(3, NOW + 100, NOW), 3) << "a launch the clock puts ahead counts as now";
}

TEST_F(FindItemsTest, ItemsNeverUsedTieInFileOrder)
{
    Add("item b", 0)->order = 5;
    Add("item a", 0)->order = 2;
    Add("item c", 0)->order = 9;
    EXPECT_EQ(Find(""), (std::vector<std::string>{"item a", "item b", "item c"}));
    EXPECT_EQ(Find("item"), (std::vector<std::string>{"item a", "item b", "item c"}));
}

// Chosen before for this text, or for a text this one begins with: first
// among equal matches, over use and recency; the longest such text wins.
TEST_F(FindItemsTest, ALearnedChoiceComesFirstAmongEqualMatches)
{
    Add("Notes", NOW, NULL, NULL, 50);
    Item *pad = Add("Notepad", NOW - 100 * DAY, NULL, NULL, 1);
    Item *nova = Add("Nova", NOW - 10 * DAY, NULL, NULL, 2);
    anno_ = Add("Anno", NOW, NULL, NULL, 99);
    pad->chosen = CopyText("no");
    EXPECT_EQ(Find("no"), (std::vector<std::string>{"Notepad", "Notes", "Nova", "Anno"}));
    EXPECT_EQ(Find("not"), (std::vector<std::string>{"Notepad", "Notes"})) << "a text that begins with the chosen one";
    EXPECT_EQ(Find("n"), (std::vector<std::string>{"Notes", "Nova", "Notepad", "Anno"})) << "a shorter text learns nothing";
    nova->chosen = CopyText("nov|n");
    EXPECT_EQ(Find("n"), (std::vector<std::string>{"Nova", "Notes", "Notepad", "Anno"}));
    EXPECT_EQ(Find("no"), (std::vector<std::string>{"Notepad", "Nova", "Notes", "Anno"})) << "the longer chosen text first";
    anno_->chosen = CopyText("no");
    EXPECT_EQ(Find("no"), (std::vector<std::string>{"Notepad", "Nova", "Notes", "Anno"})) << "only among equal matches";
}

TEST_F(FindItemsTest, ShortcutsComeAfterItemsOfTheSameMatchAndNeverTwiceAnItem)
{
    Add("记事本", 10, NULL, "C:\\Windows\\notepad.exe");
    Add("画图 (mine)", 0, NULL, "\"C:\\Program Files\\paint.exe\"", 0)->line = CopyText("-s");
    Add("Shortcut item", 0, NULL, "C:\\Start Menu\\Programs\\Opened.lnk");
    Shortcut("Notepad", "C:\\WINDOWS\\notepad.exe");
    Shortcut("画图", "\"C:\\Program Files\\paint.exe\"", "-s");
    Shortcut("画图 2", "\"C:\\Program Files\\paint.exe\"", "-t");
    Shortcut("Opened", "C:\\elsewhere\\x.exe");
    Shortcut("记录器", "C:\\rec.exe");
    Shortcut("记录器 again", "c:\\REC.exe");
    EXPECT_EQ(Find("jl"), (std::vector<std::string>{"[记录器]"})) << "the same command twice is one shortcut";
    EXPECT_EQ(Find("ht"), (std::vector<std::string>{"画图 (mine)", "[画图 2]"}));
    EXPECT_EQ(Find("j"), (std::vector<std::string>{"记事本", "[记录器]"}));
    EXPECT_EQ(Find("notepad"), (std::vector<std::string>{"记事本"})) << "a shortcut to an item's program is the item";
    EXPECT_EQ(Find("opened"), (std::vector<std::string>{"Shortcut item"})) << "an item that opens the shortcut is it";
}

struct ChosenCase : Case {
    const char *chosen, *query;
    std::string with, without;
};

class ChosenTest : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenTest, KeepsTheLatestFirstAndFitsItsKey)
{
    const ChosenCase &c = GetParam();
    EXPECT_EQ(ChosenWith(c.chosen, c.query), c.with);
    EXPECT_EQ(ChosenWithout(c.chosen, c.query), c.without);
    EXPECT_LT(ChosenWith(c.chosen, c.query).size(), (size_t)CHOSEN_SIZE);
}

static const std::string kLong(60, 'q');

// "p000|p001|..." from first to last.
static std::string Pieces(int first, int last)
{
    std::string s;
    char piece[8];
    for (int i = first; i <= last; i++) {
        snprintf(piece, sizeof piece, "p%03d", i);
        s += (i > first ? "|" : "") + std::string(piece);
    }
    return s;
}
static const std::string kFull = Pieces(0, 59);     // longer than the key holds (a hand edit)

INSTANTIATE_TEST_SUITE_P(Choices, ChosenTest, ::testing::Values(
    ChosenCase{{"First"}, NULL, "wx", "wx", ""},
    ChosenCase{{"Folded"}, NULL, "WeiXin", "weixin", ""},
    ChosenCase{{"Again"}, "jsb|wx", "wx", "wx|jsb", "jsb"},
    ChosenCase{{"Chinese"}, "wx", "记事", "记事|wx", "wx"},
    ChosenCase{{"EmptyIsNotKept"}, "wx", "", "wx", "wx"},
    ChosenCase{{"BarIsNotKept"}, "wx", "a|b", "wx", "wx"},
    ChosenCase{{"LongCut"}, "wx", kLong.c_str(), std::string(CHOSEN_QUERY_SIZE, 'q') + "|wx", "wx"},
    // 淺 ends in "\" and 東 in "|": pieces are split by characters.
    ChosenCase{{"TrailBytes"}, "東方|淺", "淺", "淺|東方", "東方"},
    ChosenCase{{"OldestGo"}, kFull.c_str(), "new", "new|" + Pieces(0, 49), Pieces(0, 50)}),
    CaseName());

// A long query cut between the bytes of a character keeps the whole
// character or none of it.
TEST(ChosenTest, CutsAtACharacter)
{
    std::string query = std::string(CHOSEN_QUERY_SIZE - 1, 'a') + "微";
    EXPECT_EQ(ChosenWith(NULL, query.c_str()), std::string(CHOSEN_QUERY_SIZE - 1, 'a'));
    EXPECT_TRUE(ChosenHolds("x|ab", "AB"));
    EXPECT_FALSE(ChosenHolds("x|abc", "ab"));
}
