// Item records in the settings file: read, loaded and saved through the real
// profile functions on each test's own Kivo.ini, every value byte for byte.
#include "settings_support.h"
#include "import_counter.h"
#include "catalogue/joined.h"
#include "settings/profile.h"
#include "catalogue/records.h"

#include <limits.h>
#include <stdlib.h>
#include <random>

namespace {

class Settings : public SettingsFile {};

// ---- Keys, their order and their removal ----------------------------------

TEST_F(Settings, ItemStartedThreeTimesIsASectionOfCmdTagTimeLast)
{
    Item *item = MakeItem("记事本");
    item->cmd = CopyText("C:\\tools\\notepad.exe");
    item->tag = CopyText("工具|文本");
    item->time = 3;
    item->last = 1700000000;
    ASSERT_TRUE(SaveItem(item, kFile));
    EXPECT_EQ(ReadFile("Kivo.ini"),
              "[记事本]\r\ncmd=C:\\tools\\notepad.exe\r\ntag=工具|文本\r\ntime=3\r\nlast=1700000000\r\n");
}

TEST_F(Settings, AllTenKeysAreWrittenInTheirOrder)
{
    Item *item = MakeItem("full");
    item->cmd = CopyText("c");
    item->line = CopyText("l");
    item->path = CopyText("p");
    item->env = CopyText("A=1|B=2");
    item->tag = CopyText("t");
    item->icon = CopyText("i,2");
    item->show = 3;
    item->custom = 4;
    item->time = 5;
    item->last = 6;
    ASSERT_TRUE(SaveItem(item, kFile));
    EXPECT_EQ(SectionLines("full"),
              (std::vector<std::string>{"cmd=c", "line=l", "path=p", "env=A=1|B=2", "tag=t", "icon=i,2", "show=3",
                                        "custom=4", "time=5", "last=6"}));
}

TEST_F(Settings, DefaultsRemoveTheirKeysAndOtherKeysSurvive)
{
    WriteIni("[x]\r\nother=keep\r\ncmd=a\r\nline=b\r\npath=c\r\nenv=d\r\ntag=e\r\nicon=f\r\nshow=3\r\n"
             "custom=2\r\ntime=7\r\nlast=9\r\nmore=also\r\n[y]\r\ncmd=untouched\r\n");
    ASSERT_TRUE(SaveItem(MakeItem("x"), kFile));
    EXPECT_EQ(SectionLines("x"), (std::vector<std::string>{"other=keep", "more=also"}));
    EXPECT_EQ(Key("y", "cmd"), "untouched");
}

TEST_F(Settings, ShowFiveIsNeverWrittenAndLoadsAsFive)
{
    Item *item = MakeItem("a");
    item->show = 3;
    SaveItem(item, kFile);
    EXPECT_EQ(Key("a", "show"), "3");
    item->show = SHOW_DEFAULT;
    SaveItem(item, kFile);
    EXPECT_EQ(Key("a", "show"), "<absent>");
    EXPECT_EQ(ReadItem("a", kFile)->show, SHOW_DEFAULT);
}

TEST_F(Settings, TimeZeroRemovesTheKey)
{
    WriteIni("[a]\r\ntime=4\r\nlast=100\r\n");
    Item *item = ReadItem("a", kFile);
    item->time = 0;
    SaveItem(item, kFile);
    EXPECT_EQ(Key("a", "time"), "<absent>");
    EXPECT_EQ(Key("a", "last"), "100");
}

struct IntKeyCase : Case {
    signed char show;
    int custom, time, last;
    std::vector<std::string> lines;
};

class SettingsIntKeys : public Settings, public ::testing::WithParamInterface<IntKeyCase> {};

TEST_P(SettingsIntKeys, WrittenAsSignedDecimalAndReadBack)
{
    const IntKeyCase &c = GetParam();
    Item *item = MakeItem("n");
    item->show = c.show;
    item->custom = c.custom;
    item->time = c.time;
    item->last = c.last;
    SaveItem(item, kFile);
    EXPECT_EQ(SectionLines("n"), c.lines);
    Item *back = ReadItem("n", kFile);
    EXPECT_EQ(back->show, c.show);
    EXPECT_EQ(back->custom, c.custom);
    EXPECT_EQ(back->time, c.time);
    EXPECT_EQ(back->last, c.last);
}

const IntKeyCase kIntKeyCases[] = {
    {"AllDefault", SHOW_DEFAULT, 0, 0, 0, {}},
    {"OutOfRangeShow", -1, 0, 0, 0, {"show=-1"}},
    {"HideAndMax", 0, 0, 0, 0, {"show=0"}},
    {"MaxShow", 12, 0, 0, 0, {"show=12"}},
    {"Negatives", 1, -3, -1, INT_MIN, {"show=1", "custom=-3", "time=-1", "last=-2147483648"}},
    {"Largest", 5, INT_MAX, 1, 2000000000, {"custom=2147483647", "time=1", "last=2000000000"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsIntKeys, ::testing::ValuesIn(kIntKeyCases), CaseName());

TEST_F(Settings, PresentEmptyTextIsAnEmptyKeyThatReadsAsAbsent)
{
    Item *item = MakeItem("e");
    item->cmd = CopyText("");
    SaveItem(item, kFile);
    EXPECT_EQ(Key("e", "cmd"), "");
    EXPECT_EQ(ReadItem("e", kFile)->cmd, nullptr);
}

TEST_F(Settings, EmptyValuesReadAsAbsent)
{
    WriteIni("[e]\r\ncmd=\r\nline=   \r\npath=\"\"\r\nenv=''\r\ntag=\r\nicon=\t\r\n");
    Item *item = ReadItem("e", kFile);
    EXPECT_EQ(item->cmd, nullptr);
    EXPECT_EQ(item->line, nullptr);
    EXPECT_EQ(item->path, nullptr);
    EXPECT_EQ(item->env, nullptr);
    EXPECT_EQ(item->tag, nullptr);
    EXPECT_EQ(item->icon, nullptr);
}

TEST_F(Settings, LoadItemReadsEveryKey)
{
    WriteIni("[a]\r\ncmd=c\r\nline=l\r\npath=p\r\nenv=A=1|B=%PATH%\r\ntag=t1||t2\r\nicon=,3\r\nshow=300\r\n"
             "custom=-4\r\ntime=12\r\nlast=1700000001\r\nchosen=wx|记事\r\n");
    Item *item = LoadItem("a", kFile);
    EXPECT_STREQ(item->name, "a");
    EXPECT_STREQ(item->cmd, "c");
    EXPECT_STREQ(item->line, "l");
    EXPECT_STREQ(item->path, "p");
    EXPECT_STREQ(item->env, "A=1|B=%PATH%");
    EXPECT_STREQ(item->tag, "t1||t2");
    EXPECT_STREQ(item->icon, ",3");
    EXPECT_EQ(item->show, (signed char)300);     // kept in 8 bits
    EXPECT_EQ(item->custom, -4);
    EXPECT_EQ(item->time, 12);
    EXPECT_EQ(item->last, 1700000001);
    EXPECT_STREQ(item->chosen, "wx|记事");          // what the find window learned
    EXPECT_EQ(item->hicon, nullptr);             // the icon spec names no file
}

TEST_F(Settings, SectionWithoutKeysIsAnItemWithTheAppIcon)
{
    WriteIni("[bare]\r\n");
    LoadCatalogue(cat_, kFile);
    ASSERT_EQ(ItemNames(), (std::vector<std::string>{"bare"}));
    Item *item = cat_->items[0];
    EXPECT_EQ(item->show, SHOW_DEFAULT);
    EXPECT_EQ(item->cmd, nullptr);
    ASSERT_NE(AppIcon(), nullptr);
    EXPECT_EQ(item->hicon, AppIcon());
}

// ---- The catalogue --------------------------------------------------------

TEST_F(Settings, ItemsComeInFileOrderWithTheLayout)
{
    WriteIni("[b]\r\ncmd=2\r\n[Kivo]\r\nmenu=0123\r\ncustom=x|y\r\n[a]\r\n[c]\r\n");
    LoadCatalogue(cat_, kFile);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_STREQ(cat_->layout, "0123");
    // Each item knows where its section stands in the file ([Kivo] included).
    std::vector<int> orders;
    for (int i = 0; i < 3; i++)
        orders.push_back(cat_->items[i]->order);
    EXPECT_EQ(orders, (std::vector<int>{0, 2, 3}));
}

TEST_F(Settings, MissingFileGivesNothingAndCreatesNothing)
{
    LoadCatalogue(cat_, kFile);
    EXPECT_EQ(cat_->items[0], nullptr);
    EXPECT_STREQ(cat_->layout, "");
    EXPECT_EQ(GetFileAttributesA("Kivo.ini"), INVALID_FILE_ATTRIBUTES);
}

struct SectionCase : Case {
    const char *ini;
    std::vector<std::string> names;
    const char *layout;
};

class SettingsSections : public Settings, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SettingsSections, OneItemPerDistinctName)
{
    WriteIni(GetParam().ini);
    LoadCatalogue(cat_, kFile);
    EXPECT_EQ(ItemNames(), GetParam().names);
    EXPECT_STREQ(cat_->layout, GetParam().layout);
}

const SectionCase kSectionCases[] = {
    // The application section matches by bytes; the profile functions by any case.
    {"LowerCaseKivoIsAnItemAndTheAppSection", "[kivo]\r\nmenu=12\r\ncmd=k\r\n", {"kivo"}, "12"},
    {"ExactKivoIsNoItem", "[Kivo]\r\nmenu=3\r\n[A]\r\n", {"A"}, "3"},
    {"UpperCaseKivoAfterKivoIsTheSameSection", "[Kivo]\r\nmenu=3\r\n[KIVO]\r\ncmd=x\r\n", {}, "3"},
    {"LowerCaseKivoFirstAnswersForBoth", "[kivo]\r\nmenu=4\r\n[Kivo]\r\nmenu=5\r\n", {"kivo"}, "4"},
    // Two sections of one name are one section to the profile functions.
    {"SameNameTwice", "[A]\r\ncmd=1\r\n[B]\r\n[A]\r\ncmd=3\r\n", {"A", "B"}, ""},
    {"NamesDifferingInCase", "[Tool]\r\n[TOOL]\r\n[tool]\r\n[x]\r\n", {"Tool", "x"}, ""},
    {"FullWidthLettersDifferingInCase", "[Ａ]\r\n[ａ]\r\n", {"Ａ"}, ""},
    {"DoubleByteNamesStayApart", "[東京]\r\n[東]\r\n[京]\r\n", {"東京", "東", "京"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSections, ::testing::ValuesIn(kSectionCases), CaseName());

TEST_F(Settings, FirstOfTwoSameNamedSectionsIsTheItem)
{
    WriteIni("[A]\r\ncmd=1\r\n[a]\r\ncmd=2\r\nline=x\r\n");
    LoadCatalogue(cat_, kFile);
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_STREQ(cat_->items[0]->cmd, "1");
    EXPECT_EQ(cat_->items[0]->line, nullptr);
}

// ---- Bounds ---------------------------------------------------------------

TEST_F(Settings, FullSlotsLoadWhatFitsKeepTheLastSlotEmptyAndCountTheRest)
{
    static Item placeholder;
    const size_t used = ITEM_SLOTS - 3;
    for (size_t i = 0; i < used; i++)
        cat_->items[i] = &placeholder;
    WriteIni("[s1]\r\n[s2]\r\n[s3]\r\ncmd=c3\r\n[s4]\r\ncmd=c4\r\n");
    size_t leftOut = 0;
    ASSERT_TRUE(LoadCatalogue(cat_, kFile, &leftOut));
    ASSERT_NE(cat_->items[used], nullptr);
    ASSERT_NE(cat_->items[used + 1], nullptr);
    EXPECT_STREQ(cat_->items[used]->name, "s1");
    EXPECT_STREQ(cat_->items[used + 1]->name, "s2");
    EXPECT_EQ(cat_->items[ITEM_SLOTS - 1], nullptr);
    EXPECT_EQ(leftOut, 2u);
    // A later save keeps the sections that were left out.
    cat_->items[used]->custom = 1;
    ASSERT_TRUE(SaveItem(cat_->items[used], kFile));
    EXPECT_EQ(SectionLines("s3"), std::vector<std::string>{"cmd=c3"});
    EXPECT_EQ(SectionLines("s4"), std::vector<std::string>{"cmd=c4"});
}

TEST_F(Settings, SecondSectionsOfANameAreCountedAsLeftOut)
{
    WriteIni("[Kivo]\r\nmenu=0\r\n[A]\r\n[a]\r\n[KIVO]\r\n[B]\r\n");
    size_t leftOut = 9;
    ASSERT_TRUE(LoadCatalogue(cat_, kFile, &leftOut));
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(leftOut, 2u);
    WriteIni("[Kivo]\r\nmenu=0\r\n[A]\r\n[B]\r\n");
    ASSERT_TRUE(LoadCatalogue(cat_, kFile, &leftOut));
    EXPECT_EQ(leftOut, 0u);
}

// Section names of 60 bytes; the list of names overflows long before the slots.
std::string LongSectionName(int i)
{
    char name[64];
    wsprintfA(name, "项目%05d-", i);
    std::string s = name;
    s.resize(60, 'n');
    return s;
}

// Far more names than the first 65535-byte read of the list holds.
TEST_F(Settings, SectionNamesBeyondTheFirstReadAllLoad)
{
    const int sections = SECTION_NAMES_SIZE / 61 * 3;
    std::string ini;
    ini.reserve(sections * 72);
    for (int i = 0; i < sections; i++)
        ini += "[" + LongSectionName(i) + "]\r\nk=v\r\n";
    WriteIni(ini);
    size_t leftOut = 9;
    ASSERT_TRUE(LoadCatalogue(cat_, kFile, &leftOut));
    std::vector<std::string> names = ItemNames();
    ASSERT_EQ(names.size(), (size_t)sections);
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_EQ(names[i], LongSectionName((int)i));
    EXPECT_EQ(leftOut, 0u);
}

// A file whose section names, up to one of them, take `through` bytes of the
// first read of the name list with their ends; more sections follow that name.
// Whichever read ends there, every name loads whole.
struct FullListCase : Case {
    int through;
};

class SettingsFullList : public Settings, public ::testing::WithParamInterface<FullListCase> {};

TEST_P(SettingsFullList, NamesAroundTheFirstReadsEndAllLoad)
{
    // Names of 59 bytes, the one that ends at `through` made to measure.
    std::vector<std::string> names;
    int used = 0;
    while (GetParam().through - used > 2 * 60) {
        names.push_back(LongSectionName((int)names.size()).substr(0, 59));
        used += 60;
    }
    std::string last = LongSectionName((int)names.size());
    last.resize(GetParam().through - used - 1, 'z');
    names.push_back(last);
    for (int i = 0; i < 5; i++)
        names.push_back("after" + std::to_string(i));
    std::string ini;
    for (const std::string &name : names)
        ini += "[" + name + "]\r\n";
    WriteIni(ini);
    size_t leftOut = 9;
    LoadCatalogue(cat_, kFile, &leftOut);
    EXPECT_EQ(ItemNames(), names);
    EXPECT_EQ(leftOut, 0u);
}

const FullListCase kFullListCases[] = {
    {"EndsTwoBytesShortOfTheList", SECTION_NAMES_SIZE - 3},
    {"EndsOneByteShortOfTheList", SECTION_NAMES_SIZE - 2},
    {"FillsTheListExactly", SECTION_NAMES_SIZE - 1},
    {"OneByteTooLong", SECTION_NAMES_SIZE},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFullList, ::testing::ValuesIn(kFullListCases), CaseName());

TEST_F(Settings, NamesOfEveryLengthPastTheFirstReadLoadWhole)
{
    // Names of varying length, double-byte ones too, so the first read ends inside a name.
    std::vector<std::string> all;
    std::string ini;
    size_t bytes = 0;
    for (int i = 0; bytes < SECTION_NAMES_SIZE + 4000; i++) {
        char name[64];
        wsprintfA(name, i % 3 ? "名称%d-%s" : "name%d%s", i, std::string(30 + i % 17, i % 2 ? 'x' : 'y').c_str());
        all.push_back(name);
        bytes += all.back().size() + 1;
        ini += "[" + all.back() + "]\r\n";
    }
    WriteIni(ini);
    LoadCatalogue(cat_, kFile);
    EXPECT_EQ(ItemNames(), all);
}


struct BadNameCase : Case {
    const char *itemName;
};

class SettingsBadName : public Settings, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(SettingsBadName, IsNeverWritten)
{
    Item *item = NewItem();
    item->name = CopyText(GetParam().itemName);
    item->cmd = CopyText("c");
    item->time = 1;
    EXPECT_FALSE(SaveItem(item, kFile));
    EXPECT_FALSE(WriteProfileText(GetParam().itemName, "time", "1", kFile));
    EXPECT_EQ(GetFileAttributesA("Kivo.ini"), INVALID_FILE_ATTRIBUTES);
}

const BadNameCase kBadNames[] = {
    {"Null", NULL},
    {"Empty", ""},
    {"Blank", "  \t"},
    {"LineFeed", "a\nb"},
    {"CarriageReturn", "a\r"},
    {"NewSection", "a]\r\n[b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsBadName, ::testing::ValuesIn(kBadNames), CaseName());

// The one rule for an item's name, which the item manager goes by too: the
// profile functions trim blanks and control bytes at the ends of a section
// name, and cannot hold a line break in one.
struct UsableNameCase : Case {
    const char *itemName;
    bool usable;
};

class SettingsUsableName : public Settings, public ::testing::WithParamInterface<UsableNameCase> {};

TEST_P(SettingsUsableName, SavedExactlyWhenUsable)
{
    const UsableNameCase &c = GetParam();
    EXPECT_EQ(IsUsableItemName(c.itemName), c.usable);
    Item *item = NewItem();
    item->name = CopyText(c.itemName);
    item->cmd = CopyText("c.exe");
    EXPECT_EQ(SaveItem(item, kFile), c.usable);
    if (c.usable)
        EXPECT_EQ(Text(ReadItem(c.itemName, kFile)->cmd), "c.exe");
    else
        EXPECT_EQ(GetFileAttributesA("Kivo.ini"), INVALID_FILE_ATTRIBUTES);
}

const UsableNameCase kUsableNames[] = {
    {"Null", NULL, false},
    {"Empty", "", false},
    {"Blanks", " \t ", false},
    {"ControlBytes", "\x01\x1f", false},
    {"DosEndOfFile", "\x1a", false},
    {"BlanksAndControlBytes", " \x0b\x1b ", false},
    {"LineFeedInside", "a\nb", false},
    {"CarriageReturnAtTheEnd", "a\r", false},
    {"Plain", "a", true},
    {"LeadingBlank", " a", false},
    {"TrailingTab", "a\t", false},
    {"TrailingControlByte", "a\x1a", false},
    {"BlankInside", "a b", true},
    {"ControlByteInside", "a\x01" "b", true},
    {"DoubleByte", "未分类", true},
    {"BarTrailByte", "東", true},
    {"EqualsSign", "a=b", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsUsableName, ::testing::ValuesIn(kUsableNames), CaseName());

TEST_F(Settings, NoItemIsAFailure)
{
    EXPECT_FALSE(SaveItem(NULL, kFile));
}


// ---- Saving only what changed ---------------------------------------------

// Counts the profile writes of this program while it lives, by pointing its
// import of WritePrivateProfileStringA at a counter. Wine itself leaves the
// file alone when a write repeats the stored text, so the file alone cannot
// show whether a write was made.
struct WriteCounter : ImportCounter<decltype(&WritePrivateProfileStringA)> {
    WriteCounter() : ImportCounter("kernel32.dll", "WritePrivateProfileStringA") {}
};

class SettingsUnchanged : public Settings {
protected:
    Item *FullItem()
    {
        Item *item = MakeItem("项目");
        item->cmd = CopyText("\"C:\\Program Files\\a.exe\"");
        item->line = CopyText(" -v ");
        item->path = CopyText("C:\\work");
        item->env = CopyText("A=1|B=2");
        item->tag = CopyText("東京||x");
        item->icon = CopyText("shell32.dll,3");
        item->show = 3;
        item->custom = 2;
        item->time = 9;
        item->last = 1700000000;
        return item;
    }
    // Saves and compares the file before and after.
    bool SaveTouchesFile(const Item *item)
    {
        AgeFile("Kivo.ini");
        std::string before = ReadFile("Kivo.ini");
        unsigned long long stamp = LastWrite("Kivo.ini");
        EXPECT_TRUE(SaveItem(item, kFile));
        return LastWrite("Kivo.ini") != stamp || ReadFile("Kivo.ini") != before;
    }
};

TEST_F(SettingsUnchanged, SavingAgainTouchesNothing)
{
    Item *item = FullItem();
    SaveItem(item, kFile);
    WriteCounter writes;
    ASSERT_TRUE(writes.Hooked());
    EXPECT_FALSE(SaveTouchesFile(item));
    EXPECT_FALSE(SaveTouchesFile(ReadItem("项目", kFile)));
    EXPECT_EQ(writes.Count(), 0);
}

TEST_F(SettingsUnchanged, OnlyTheChangedKeysAreWritten)
{
    Item *item = FullItem();
    SaveItem(item, kFile);
    WriteCounter writes;
    item->time++;
    item->last++;
    free(item->line);
    item->line = NULL;
    SaveItem(item, kFile);
    EXPECT_EQ(writes.Count(), 3);
    Item *back = ReadItem("项目", kFile);
    EXPECT_EQ(back->time, item->time);
    EXPECT_EQ(back->last, item->last);
    EXPECT_EQ(back->line, nullptr);
}

TEST_F(SettingsUnchanged, SavingDefaultsOverAbsentKeysTouchesNothing)
{
    WriteIni("[a]\r\nother=1\r\n");
    WriteCounter writes;
    EXPECT_FALSE(SaveTouchesFile(MakeItem("a")));
    EXPECT_EQ(writes.Count(), 0);
}

TEST_F(SettingsUnchanged, HandWrittenFormThatReadsTheSameIsKept)
{
    WriteIni("[a]\r\ncmd=   a.exe   \r\ntag='x|y'\r\nshow= 3\r\n");
    Item *item = MakeItem("a");
    item->cmd = CopyText("a.exe");
    item->tag = CopyText("x|y");
    item->show = 3;
    EXPECT_FALSE(SaveTouchesFile(item));
}

TEST_F(SettingsUnchanged, ChangedKeyIsWrittenAndTheRestKept)
{
    Item *item = FullItem();
    SaveItem(item, kFile);
    std::vector<std::string> before = SectionLines("项目");
    item->time = 10;
    EXPECT_TRUE(SaveTouchesFile(item));
    std::vector<std::string> after = SectionLines("项目");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(after[i], before[i].rfind("time=", 0) == 0 ? "time=10" : before[i]);
}

TEST_F(SettingsUnchanged, EmptyValueIsWrittenOverAnAbsentKey)
{
    WriteIni("[a]\r\n");
    Item *item = MakeItem("a");
    item->cmd = CopyText("");
    EXPECT_TRUE(SaveTouchesFile(item));
    EXPECT_EQ(Key("a", "cmd"), "");
}

TEST_F(SettingsUnchanged, ValueLikeTheAbsentMarkerIsNotTakenForAbsence)
{
    // The comparison reads with a default: a value of control bytes is still a value.
    WriteIni("[a]\r\n");
    Item *item = MakeItem("a");
    item->cmd = CopyText("\x01");
    EXPECT_TRUE(SaveTouchesFile(item));
    char value[8];
    EXPECT_EQ(GetPrivateProfileStringA("a", "cmd", "dflt", value, sizeof value, ".\\Kivo.ini"), 1u);
    EXPECT_STREQ(value, "\x01");
    EXPECT_EQ(Text(ReadItem("a", kFile)->cmd), "\x01");
    item->cmd = NULL;
    EXPECT_TRUE(SaveTouchesFile(item));
    char buf[8];
    EXPECT_EQ(GetPrivateProfileStringA("a", "cmd", "dflt", buf, sizeof buf, ".\\Kivo.ini"), 4u);
}

TEST_F(SettingsUnchanged, LongerStoredValueIsReplaced)
{
    // The first 1023 bytes agree; the stored value goes on.
    WriteIni("[a]\r\ncmd=" + std::string(1100, 'x') + "\r\n");
    Item *item = ReadItem("a", kFile);
    ASSERT_EQ(strlen(item->cmd), 1023u);
    EXPECT_TRUE(SaveTouchesFile(item));
    std::vector<char> buf(4096, '\0');
    EXPECT_EQ(GetPrivateProfileStringA("a", "cmd", "", buf.data(), 4096, ".\\Kivo.ini"), 1023u);
}


// Only listed keys are read: the key list matches names without regard to
// case, and a section whose key names overflow the list is read key by key.
TEST_F(Settings, KeysAreFoundWhateverTheirCaseAndNumber)
{
    std::string many = "[big]\r\n";
    for (int i = 0; i < 400; i++)
        many += "extra_key_with_a_long_name_" + std::to_string(i) + "=x\r\n";
    many += "CMD=b.exe\r\nLast=7\r\nShow=3\r\n";
    WriteFile("Kivo.ini", "[small]\r\nCmd=a.exe\r\nTIME=4\r\n" + many);
    Item *small = LoadItem("small", ".\\Kivo.ini");
    EXPECT_STREQ(small->cmd, "a.exe");
    EXPECT_EQ(small->time, 4);
    EXPECT_EQ(small->show, 5);
    Item *big = LoadItem("big", ".\\Kivo.ini");
    EXPECT_STREQ(big->cmd, "b.exe");
    EXPECT_EQ(big->last, 7);
    EXPECT_EQ(big->show, 3);
    EXPECT_EQ(big->line, nullptr);

    // Saving it back changes what differs and keeps the extra keys.
    big->last = 8;
    big->show = 5;
    ASSERT_TRUE(SaveItem(big, ".\\Kivo.ini"));
    EXPECT_EQ(Key("big", "last"), "8");
    EXPECT_EQ(Key("big", "show"), "<absent>");
    EXPECT_EQ(Key("big", "cmd"), "b.exe");
    EXPECT_EQ(Key("big", "extra_key_with_a_long_name_399"), "x");
}


// ---- Bad files ------------------------------------------------------------

void ExpectSoundCatalogue(const Catalogue *cat)
{
    EXPECT_LT(strnlen(cat->layout, LAYOUT_SIZE), (size_t)LAYOUT_SIZE);
    EXPECT_EQ(cat->items[ITEM_SLOTS - 1], nullptr);
    for (size_t i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        const Item *item = cat->items[i];
        ASSERT_NE(item->name, nullptr);
        for (const char *text : {item->cmd, item->line, item->path, item->env, item->tag, item->icon}) {
            if (!text)
                continue;
            size_t n = strlen(text);
            EXPECT_GT(n, 0u);
            EXPECT_LT(n, (size_t)VALUE_SIZE);
            EXPECT_EQ(FitCharacters(text, n), n);
        }
    }
}

TEST_F(Settings, BinaryFilesNeverCrash)
{
    static const unsigned char bytes[] = {'[', ']', '\r', '\n', '=', 0, 0x96, 0x7C, 0xFE, 0x81, 'a', '"', ' ', 0xFF};
    for (unsigned seed = 1; seed <= 4; seed++) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 255), special(0, sizeof bytes - 1), kind(0, 9);
        std::string ini;
        for (int i = 0; i < 48 * 1024; i++)
            ini += (char)(kind(random) < 3 ? bytes[special(random)] : pick(random));
        WriteIni(ini);
        memset(cat_, 0, sizeof *cat_);
        LoadCatalogue(cat_, kFile);
        ExpectSoundCatalogue(cat_);
        if (cat_->items[0])
            SaveItem(cat_->items[0], kFile);
    }
}

TEST_F(Settings, HugeFileNeverCrashes)
{
    std::string ini = "[Kivo]\r\nmenu=";
    ini.append(6000, '1');
    ini += "\r\n[big]\r\ncmd=";
    for (int i = 0; i < 3 * 1024 * 1024; i++)
        ini += "一";
    ini += "\r\n[after]\r\ncmd=x\r\n";
    WriteIni(ini);
    LoadCatalogue(cat_, kFile);
    ExpectSoundCatalogue(cat_);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"big", "after"}));
    EXPECT_EQ(strlen(cat_->items[0]->cmd), 1022u);
    EXPECT_EQ(strlen(cat_->layout), 1023u);
}

// Item keys are read in any ASCII case; names that only look like them are not.
TEST_F(Settings, ItemKeysAreFoundInAnyAsciiCaseAndOnlyThen)
{
    WriteFile("Kivo.ini", "[a]\r\nCMD=x.exe\r\nLine=-v\r\npAtH=C:\\w\r\nENV=A=1\r\nTAG=t\r\nIcon=i.dll\r\n"
                          "SHOW=3\r\nCustom=2\r\nTIME=7\r\nLaSt=9\r\n"
                          "[b]\r\n\xA3\xE3\xA3\xED\xA3\xE4=x.exe\r\n\x81" "cmd=y.exe\r\n\x81" "time=4\r\n");
    Item *a = ReadItem("a", kFile);
    EXPECT_STREQ(a->cmd, "x.exe");
    EXPECT_STREQ(a->line, "-v");
    EXPECT_STREQ(a->path, "C:\\w");
    EXPECT_STREQ(a->env, "A=1");
    EXPECT_STREQ(a->tag, "t");
    EXPECT_STREQ(a->icon, "i.dll");
    EXPECT_EQ(a->show, 3);
    EXPECT_EQ(a->custom, 2);
    EXPECT_EQ(a->time, 7);
    EXPECT_EQ(a->last, 9);

    // None of b's keys is an item key: only its list of names is read.
    ProfileReads reads;
    ASSERT_TRUE(reads.Hooked());
    Item *b = ReadItem("b", kFile);
    EXPECT_EQ(reads.Count(), 1);
    EXPECT_EQ(b->cmd, nullptr);
    EXPECT_EQ(b->time, 0);
}

// ---- An item's values through the profile functions ------------------------

class Profile : public SettingsFile {};

struct CutCase : Case {
    std::string value;
    std::string expected;
};

class ProfileCut : public Profile, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ProfileCut, LongValuesEndOnAWholeCharacter)
{
    WriteIni("[Kivo]\r\nmenu=" + GetParam().value + "\r\n[a]\r\ncmd=" + GetParam().value + "\r\n");
    char buf[VALUE_SIZE];
    memset(buf, 0x55, sizeof buf);
    int n = ReadProfileText("a", "cmd", kFile, buf);
    EXPECT_EQ(std::string(buf, n), GetParam().expected);
    EXPECT_EQ((size_t)n, strlen(buf));
    EXPECT_EQ(Text(ReadItem("a", kFile)->cmd), GetParam().expected);
    LoadCatalogue(cat_, kFile);
    EXPECT_EQ(std::string(cat_->layout), GetParam().expected);
}

const CutCase kCutCases[] = {
    {"DoubleByteAcrossTheEnd", std::string(1022, 'a') + "一zz", std::string(1022, 'a')},
    {"DoubleByteEndingAtTheEnd", std::string(1021, 'a') + "一z", std::string(1021, 'a') + "一"},
    {"AllDoubleByte", [] { std::string s; for (int i = 0; i < 700; i++) s += "東"; return s; }(),
     [] { std::string s; for (int i = 0; i < 511; i++) s += "東"; return s; }()},
    {"AsciiCut", std::string(1030, 'b'), std::string(1023, 'b')},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileCut, ::testing::ValuesIn(kCutCases), CaseName());

// ---- Values that must read back byte for byte -----------------------------

struct RoundTripCase : Case {
    std::string value;
};

class ProfileRoundTrip : public Profile, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ProfileRoundTrip, EveryTextFieldReadsBackExactly)
{
    const char *v = GetParam().value.c_str();
    Item *item = MakeItem("rt");
    item->cmd = CopyText(v);
    item->line = CopyText(v);
    item->path = CopyText(v);
    item->env = CopyText(v);
    item->tag = CopyText(v);
    item->icon = CopyText(v);
    ASSERT_TRUE(SaveItem(item, kFile));
    Item *back = LoadItem("rt", kFile);
    EXPECT_EQ(Text(back->cmd), GetParam().value);
    EXPECT_EQ(Text(back->line), GetParam().value);
    EXPECT_EQ(Text(back->path), GetParam().value);
    EXPECT_EQ(Text(back->env), GetParam().value);
    EXPECT_EQ(Text(back->tag), GetParam().value);
    EXPECT_EQ(Text(back->icon), GetParam().value);
    EXPECT_EQ(SectionNames(), std::vector<std::string>{"rt"});
    EXPECT_EQ(SectionLines("rt").size(), 6u);
}

std::vector<RoundTripCase> RoundTripCases()
{
    return {
        {"Plain", "C:\\tools\\a.exe"},
        {"QuotedCommand", "\"C:\\Program Files\\a.exe\""},
        {"QuotedCommandWithParameters", "\"C:\\Program Files\\a.exe\" -x"},
        {"LeadingBlank", " lead"},
        {"TrailingBlank", "trail "},
        {"LeadingTab", "\tlead"},
        {"TrailingTab", "trail\t"},
        {"OnlyBlanks", "   "},
        {"SingleQuoted", "'single'"},
        {"QuotedBlanks", "\"  \""},
        {"EmptyDoubleQuotes", "\"\""},
        {"EmptySingleQuotes", "''"},
        {"LoneDoubleQuote", "\""},
        {"LoneSingleQuote", "'"},
        {"QuoteAtStart", "\"lone"},
        {"QuoteAtEnd", "lone\""},
        {"SingleQuoteAtEnd", "lone'"},
        {"NestedQuotes", "\"'x'\""},
        {"MismatchedQuotes", "\"a'"},
        {"VerticalTab", "\x0bx"},
        {"FormFeedAtEnd", "x\x0c"},
        {"DosEndOfFile", "\x1ax"},
        {"ControlByte", "\x01"},
        {"ControlByteAtEnd", "x\x1f"},
        {"EqualsSign", "a=b"},
        {"Semicolon", ";x"},
        {"Brackets", "[s]"},
        {"DoubleByteList", "東京|大阪"},
        {"DoubleByteTrailingBlank", "中文 "},
        {"IdeographicSpaces", "\xa1\xa1x\xa1\xa1"},
        {"EuroByte", "\x80x"},
        {"Longest1022NeedingQuotes", " " + std::string(1021, 'q')},
        {"Longest1023Plain", std::string(1023, 'p')},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRoundTrip, ::testing::ValuesIn(RoundTripCases()), CaseName());

TEST_F(Profile, QuotedCommandGetsOneMorePairOfQuotesInTheFile)
{
    Item *item = MakeItem("q");
    item->cmd = CopyText("\"C:\\Program Files\\a.exe\"");
    item->line = CopyText("plain");
    SaveItem(item, kFile);
    EXPECT_EQ(SectionLines("q"), (std::vector<std::string>{"cmd=\"\"C:\\Program Files\\a.exe\"\"", "line=plain"}));
}

TEST_F(Profile, LineBreaksInValuesAreDropped)
{
    Item *item = MakeItem("a");
    item->cmd = CopyText("x\r\n[evil]\r\nshow=0");
    item->tag = CopyText("t1\n|t2\r");
    ASSERT_TRUE(SaveItem(item, kFile));
    EXPECT_EQ(SectionNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(Key("a", "cmd"), "x[evil]show=0");
    EXPECT_EQ(Key("a", "tag"), "t1|t2");
    EXPECT_EQ(Key("a", "show"), "<absent>");
}

}  // namespace
