// Item and tag order, name lookup, and the tag index read back from real menus.
#include "menu_support.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/order.h"
#include "menus/menu_entry.h"
#include "menus/tag_menu.h"

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// ---- Comparators ----------------------------------------------------------

struct CompareCase : Case {
    bool aEmpty;
    int aCustom, aLast;
    bool bEmpty;
    int bCustom, bLast;
    int expected;       // sign: negative means a sorts first
    int aOrder = 0, bOrder = 0;     // sections' places in the file (of the tags' first items)
};

const CompareCase kCompareCases[] = {
    {"BothEmpty", true, 0, 0, true, 0, 0, 0},
    {"EmptyAfterRecord", true, 0, 0, false, 0, 0, 1},
    {"RecordBeforeEmpty", false, INT_MAX, INT_MIN, true, 0, 0, -1},
    {"PlainBeforeCustom", false, 0, 0, false, 1, 100, -1},
    {"CustomAscending", false, 3, 0, false, 2, 0, 1},
    {"RecentFirst", false, 0, 200, false, 0, 100, -1},
    {"OlderLater", false, 0, 100, false, 0, 200, 1},
    {"SameCustomSameLastEqual", false, 4, 7, false, 4, 7, 0},
    {"NeverLaunchedEqual", false, 0, 0, false, 0, 0, 0},
    // Differences that do not fit in an int.
    {"LastFarApartRecentFirst", false, 0, 2000000000, false, 0, -2000000000, -1},
    {"LastFarApartOlderLater", false, 0, -2000000000, false, 0, 2000000000, 1},
    {"LastExtremes", false, 0, INT_MIN, false, 0, INT_MAX, 1},
    {"CustomMinBeforeOne", false, INT_MIN, 0, false, 1, 0, -1},
    {"CustomOneAfterMin", false, 1, 0, false, INT_MIN, 0, 1},
    {"CustomMaxAfterMinusOne", false, INT_MAX, 0, false, -1, 0, 1},
    {"CustomMinBeforeMax", false, INT_MIN, 0, false, INT_MAX, 0, -1},
    // Ties of rank and recency stand as their sections stand in the file.
    {"NeverLaunchedInFileOrder", false, 0, 0, false, 0, 0, -1, 3, 7},
    {"NeverLaunchedLaterInTheFileLater", false, 0, 0, false, 0, 0, 1, 7, 3},
    {"CustomTieInFileOrder", false, 2, 50, false, 2, 50, 1, 9, 4},
    {"RecencyBeforeFileOrder", false, 0, 200, false, 0, 100, -1, 9, 1},
    {"RankBeforeFileOrder", false, 1, 0, false, 0, 0, 1, 0, 5},
};

class CompareTable : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTable, ItemsInRecencyAndCustomOrder)
{
    const CompareCase &c = GetParam();
    Item *a = c.aEmpty ? NULL : MakeItem("a", c.aCustom, c.aLast);
    Item *b = c.bEmpty ? NULL : MakeItem("b", c.bCustom, c.bLast);
    if (a)
        a->order = c.aOrder;
    if (b)
        b->order = c.bOrder;
    EXPECT_EQ(Sign(CompareItems(&a, &b)), c.expected);
    EXPECT_EQ(Sign(CompareItems(&b, &a)), -c.expected);
}

TEST_P(CompareTable, TagsByCustomThenFirstItemRecency)
{
    const CompareCase &c = GetParam();
    Tag *a = c.aEmpty ? NULL : MakeTag("a", c.aCustom, MakeItem("x", 0, c.aLast), NO_POPUP);
    Tag *b = c.bEmpty ? NULL : MakeTag("b", c.bCustom, MakeItem("y", 0, c.bLast), NO_POPUP);
    if (a)
        a->first->order = c.aOrder;
    if (b)
        b->first->order = c.bOrder;
    EXPECT_EQ(Sign(CompareTags(&a, &b)), c.expected);
    EXPECT_EQ(Sign(CompareTags(&b, &a)), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(Order, CompareTable, ::testing::ValuesIn(kCompareCases), CaseName());

class OrderTest : public CatalogueTest {
protected:
    void Add(Item *item)
    {
        int n = 0;
        while (cat_->items[n])
            n++;
        cat_->items[n] = item;
    }
    int TagCount() const
    {
        int n = 0;
        while (n < TAG_SLOTS && cat_->tags[n])
            n++;
        return n;
    }
    Tag *TagNamed(const char *name)
    {
        Tag **slot = FindByName(cat_->tags, TAG_SLOTS, name);
        return slot && *slot ? *slot : NULL;
    }
};

typedef OrderTest Sorting;

TEST_F(Sorting, ItemsWithExtremeValuesFallIntoOneConsistentOrder)
{
    Add(MakeItem("custom2", 2));
    Add(MakeItem("old", 0, -2000000000));
    Add(MakeItem("minCustom", INT_MIN));
    Add(MakeItem("new", 0, 2000000000));
    Add(MakeItem("custom1", 1, INT_MAX));
    Add(MakeItem("mid", 0, 5));
    SortItems(cat_);
    const char *expected[] = {"minCustom", "new", "mid", "old", "custom1", "custom2"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(cat_->items[i]->name, expected[i]) << "slot " << i;
    EXPECT_EQ(cat_->items[6], nullptr);
    EXPECT_EQ(cat_->items[ITEM_SLOTS - 1], nullptr);
}

TEST_F(Sorting, TagsOverAllSlotsKeepEmptySlotsLast)
{
    cat_->tags[0] = MakeTag("custom", 1, MakeItem("a", 0, 900), NO_POPUP);
    cat_->tags[1] = MakeTag("older", 0, MakeItem("b", 0, -2000000000), NO_POPUP);
    cat_->tags[2] = MakeTag("newer", 0, MakeItem("c", 0, 2000000000), NO_POPUP);
    SortTags(cat_);
    EXPECT_STREQ(cat_->tags[0]->name, "newer");
    EXPECT_STREQ(cat_->tags[1]->name, "older");
    EXPECT_STREQ(cat_->tags[2]->name, "custom");
    EXPECT_EQ(cat_->tags[3], nullptr);
}

// After a launch only the launched item has a new recency, so only it moves;
// the order must be the one a whole sort gives, also when an editor changed
// other ranks since the last sort.
struct LaunchSortCase : Case {
    std::vector<std::pair<int, int>> items;     // custom, last, sorted before the launch
    int launched;                               // index into items
    int last;                                   // the launched item's new "last"
    int changed;                                // another item whose rank an editor changed, -1 for none
    int custom;                                 // that item's new rank
};

const LaunchSortCase kLaunchSortCases[] = {
    {"MovesToTheFront", {{0, 50}, {0, 40}, {0, 30}, {0, 20}, {1, 5}}, 3, 100, -1, 0},
    {"AlreadyFirst", {{0, 50}, {0, 40}, {0, 30}}, 0, 100, -1, 0},
    {"OldestPlainBeforeCustoms", {{0, 50}, {0, 40}, {1, 90}, {2, 80}}, 1, 60, -1, 0},
    {"OnlyItem", {{0, 5}}, 0, 100, -1, 0},
    {"CustomKeepsItsRank", {{0, 50}, {1, 10}, {2, 30}, {2, 20}, {3, 40}}, 3, 100, -1, 0},
    {"LastCustomItemToTheFrontOfItsRank", {{1, 50}, {1, 40}, {1, 30}}, 2, 100, -1, 0},
    {"UnchangedAfterAFailedLaunch", {{0, 50}, {0, 40}, {0, 30}}, 1, 40, -1, 0},
    {"ClockSetBackMovesItLater", {{0, 50}, {0, 40}, {0, 30}, {0, 20}}, 0, 35, -1, 0},
    {"ToTheEnd", {{0, 50}, {0, 40}, {0, 30}}, 0, 1, -1, 0},
    {"NeverLaunchedTies", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 2, 100, -1, 0},
    {"IntoATie", {{0, 50}, {0, 30}, {0, 30}, {0, 10}}, 3, 30, -1, 0},
    {"AnotherItemMadeCustom", {{0, 50}, {0, 40}, {0, 30}, {1, 90}}, 2, 100, 0, 2},
    {"AnotherItemMadePlain", {{0, 50}, {1, 40}, {2, 30}, {3, 20}}, 0, 100, 3, 0},
    {"RanksRenumbered", {{0, 50}, {1, 40}, {2, 30}, {3, 20}}, 0, 10, 1, 4},
    // Two custom items given one rank by an editor: the file decides between them.
    {"RankMadeEqualGoesByFileOrder", {{0, 50}, {1, 0}, {2, 0}}, 0, 100, 2, 1},
};

class LaunchSort : public OrderTest, public ::testing::WithParamInterface<LaunchSortCase> {
protected:
    std::vector<std::pair<int, int>> Keys(Item *const *slots) const
    {
        std::vector<std::pair<int, int>> keys;
        for (int i = 0; i < ITEM_SLOTS && slots[i]; i++)
            keys.push_back({slots[i]->custom, slots[i]->last});
        return keys;
    }
};

TEST_P(LaunchSort, GivesTheOrderOfAWholeSort)
{
    const LaunchSortCase &c = GetParam();
    std::vector<Item *> records;
    for (size_t i = 0; i < c.items.size(); i++) {
        std::string name = "i" + std::to_string(i);
        records.push_back(MakeItem(name.c_str(), c.items[i].first, c.items[i].second));
        // The file holds them in the other order, so ties show which rule won.
        records.back()->order = (int)(c.items.size() - i);
        Add(records.back());
    }
    SortItems(cat_);
    records[c.launched]->last = c.last;
    if (c.changed >= 0)
        records[c.changed]->custom = c.custom;

    Catalogue *whole = (Catalogue *)calloc(1, sizeof(Catalogue));
    memcpy(whole->items, cat_->items, sizeof cat_->items);
    SortItems(whole);
    SortAfterLaunch(cat_, records[c.launched]);

    EXPECT_EQ(Keys(cat_->items), Keys(whole->items));
    // Ties are broken by the file's order, so a whole sort gives one order:
    // the same records in the same slots.
    std::vector<std::string> names, expected;
    for (size_t i = 0; i < records.size(); i++) {
        names.push_back(cat_->items[i] ? cat_->items[i]->name : "?");
        expected.push_back(whole->items[i]->name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(cat_->items[records.size()], nullptr);
    free(whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchSort, ::testing::ValuesIn(kLaunchSortCases), CaseName());

TEST_F(Sorting, ARecordNotInTheSlotsSortsThemAll)
{
    Add(MakeItem("old", 0, 10));
    Add(MakeItem("new", 0, 30));
    Item *stranger = MakeItem("stranger", 0, 99);
    SortAfterLaunch(cat_, stranger);
    EXPECT_STREQ(cat_->items[0]->name, "new");
    EXPECT_STREQ(cat_->items[1]->name, "old");
    EXPECT_EQ(cat_->items[2], nullptr);
}

// ---- Lookups --------------------------------------------------------------

TEST(FindByName, MatchesByteForByteElseFirstEmptySlot)
{
    Tag *slots[4] = {MakeTag("Work", 0, NULL, NO_POPUP), MakeTag("工作", 0, NULL, NO_POPUP), NULL, NULL};
    EXPECT_EQ(FindByName(slots, 4, "Work"), &slots[0]);
    EXPECT_EQ(FindByName(slots, 4, "工作"), &slots[1]);
    EXPECT_EQ(FindByName(slots, 4, "work"), &slots[2]) << "letter case counts";
    EXPECT_EQ(FindByName(slots, 4, "Work "), &slots[2]);
    EXPECT_EQ(FindByName(slots, 4, ""), &slots[2]);
}

TEST(FindByName, NullWhenEverySlotIsTaken)
{
    Tag *slots[2] = {MakeTag("a", 0, NULL, NO_POPUP), MakeTag("b", 0, NULL, NO_POPUP)};
    EXPECT_EQ(FindByName(slots, 2, "b"), &slots[1]);
    EXPECT_EQ(FindByName(slots, 2, "c"), nullptr);
}

typedef OrderTest FirstCustomSlot;

TEST_F(FirstCustomSlot, FirstNonZeroRankOrFirstEmptySlot)
{
    Add(MakeItem("p1"));
    Add(MakeItem("p2"));
    EXPECT_EQ(FirstCustom(cat_->items), &cat_->items[2]);
    Add(MakeItem("c1", 1));
    EXPECT_EQ(FirstCustom(cat_->items), &cat_->items[2]);

    EXPECT_EQ(FirstCustom(cat_->tags), &cat_->tags[0]);
    cat_->tags[0] = MakeTag("plain", 0, NULL, NO_POPUP);
    cat_->tags[1] = MakeTag("neg", -3, NULL, NO_POPUP);
    EXPECT_EQ(FirstCustom(cat_->tags), &cat_->tags[1]);
}

TEST_F(FirstCustomSlot, StopsAtTheEndOfFullSlots)
{
    Item *plain = MakeItem("p");
    Tag *tag = MakeTag("t", 0, plain, NO_POPUP);
    for (int i = 0; i < ITEM_SLOTS; i++)
        cat_->items[i] = plain;
    for (int i = 0; i < TAG_SLOTS; i++)
        cat_->tags[i] = tag;
    EXPECT_EQ(FirstCustom(cat_->items), cat_->items + ITEM_SLOTS);
    EXPECT_EQ(FirstCustom(cat_->tags), cat_->tags + TAG_SLOTS);
}

// ---- Tag index ------------------------------------------------------------

// Names of the items a tag's popup lists, top to bottom, checking each entry's fields.
std::vector<std::string> PopupItems(HMENU popup)
{
    std::vector<std::string> names;
    for (const Entry &e : ReadMenu(popup)) {
        Item *item = ItemFromCommand(e.id);
        EXPECT_NE(item, nullptr);
        EXPECT_EQ(e.text, item ? item->name : "");
        EXPECT_EQ(e.submenu, nullptr);
        EXPECT_EQ(e.data, 0u);
        EXPECT_EQ(e.type, (UINT)MFT_STRING);
        EXPECT_EQ(e.bitmap, HBMMENU_CALLBACK);
        names.push_back(item ? item->name : "?");
    }
    return names;
}

class TagIndex : public OrderTest {
protected:
    // Sorts the items as a reload does and builds the index against the test's file.
    HMENU Build()
    {
        SortItems(cat_);
        return BuildTagMenu(cat_, ".\\Kivo.ini");
    }
    // Checks the tag menu entry by entry and returns its texts in order.
    std::vector<std::string> TagMenuNames(HMENU tagMenu)
    {
        std::vector<std::string> names;
        for (const Entry &e : ReadMenu(tagMenu)) {
            Tag *tag = TagNamed(e.text.c_str());
            EXPECT_NE(tag, nullptr) << e.text;
            if (tag) {
                EXPECT_EQ(e.submenu, tag->menu);
                EXPECT_EQ(ItemFromCommand(e.id), tag->first) << "entry shows the first item's icon";
            }
            EXPECT_EQ(e.data, 0u);
            EXPECT_EQ(e.type, (UINT)MFT_STRING);
            EXPECT_EQ(e.bitmap, HBMMENU_CALLBACK);
            names.push_back(e.text);
        }
        return names;
    }
};

TEST_F(TagIndex, EmptyCatalogueGivesEmptyMenuAndNoTags)
{
    HMENU tagMenu = Build();
    EXPECT_TRUE(IsMenu(tagMenu));
    EXPECT_EQ(GetMenuItemCount(tagMenu), 0);
    EXPECT_EQ(TagCount(), 0);
}

TEST_F(TagIndex, UntaggedItemsJoinTheUncategorisedTag)
{
    Add(MakeItem("old", 0, 10));
    Add(MakeItem("named", 0, 20, "未分类"));
    Add(MakeItem("new", 0, 30));
    Add(MakeItem("tools", 0, 5, "工具"));
    HMENU tagMenu = Build();

    EXPECT_EQ(TagMenuNames(tagMenu), (std::vector<std::string>{"未分类", "工具"}));
    Tag *none = TagNamed("未分类");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(PopupItems(none->menu), (std::vector<std::string>{"new", "named", "old"}));
    EXPECT_STREQ(none->first->name, "new");
    EXPECT_EQ(GetMenuDefaultItem(none->menu, TRUE, 0), 0u);
    EXPECT_EQ(GetMenuDefaultItem(TagNamed("工具")->menu, TRUE, 0), 0u);
    EXPECT_EQ(TagCount(), 2);
}

TEST_F(TagIndex, EveryPieceIsATagEmptyOnesIncluded)
{
    Add(MakeItem("first", 0, 30, "a||b"));
    Add(MakeItem("twice", 0, 20, "b|b"));
    Add(MakeItem("trailing", 0, 10, "c|"));
    HMENU tagMenu = Build();

    EXPECT_EQ(TagMenuNames(tagMenu), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(PopupItems(TagNamed("b")->menu), (std::vector<std::string>{"first", "twice", "twice"}));
    EXPECT_EQ(PopupItems(TagNamed("")->menu), (std::vector<std::string>{"first", "trailing"}));
}

TEST_F(TagIndex, SeparatorIsNeverTheTrailByteOfADoubleByteCharacter)
{
    // 0x81 0x7C is one GBK character whose second byte is the code of "|".
    Add(MakeItem("x", 0, 0, "\x81\x7c|b"));
    HMENU tagMenu = Build();
    EXPECT_EQ(TagMenuNames(tagMenu), (std::vector<std::string>{"\x81\x7c", "b"}));
}

TEST_F(TagIndex, WithoutCustomKeyTheEmptyNameRanksFirstAndSortsLast)
{
    Add(MakeItem("recent", 0, 50, "|x"));
    Add(MakeItem("older", 0, 10, "y"));
    HMENU tagMenu = Build();
    EXPECT_EQ(TagNamed("")->custom, 1);
    EXPECT_EQ(TagNamed("x")->custom, 0);
    EXPECT_EQ(TagNamed("y")->custom, 0);

    SortTags(cat_);
    EXPECT_STREQ(cat_->tags[0]->name, "x");
    EXPECT_STREQ(cat_->tags[1]->name, "y");
    EXPECT_STREQ(cat_->tags[2]->name, "");
    EXPECT_EQ(TagMenuNames(tagMenu), (std::vector<std::string>{"", "x", "y"})) << "sorting leaves the menu alone";
}

TEST_F(TagIndex, CustomOrderRanksNamedTagsOnly)
{
    WriteFile("Kivo.ini", "[Kivo]\r\ncustom=b|ghost|a|c|b\r\n");
    Add(MakeItem("i1", 0, 40, "a|plain"));
    Add(MakeItem("i2", 0, 30, "b|c"));
    Add(MakeItem("i3", 0, 90, "late"));
    Build();

    EXPECT_EQ(TagNamed("a")->custom, 3);
    EXPECT_EQ(TagNamed("c")->custom, 4);
    EXPECT_EQ(TagNamed("b")->custom, 5) << "a name listed twice takes its later place";
    EXPECT_EQ(TagNamed("plain")->custom, 0);
    EXPECT_EQ(TagNamed("late")->custom, 0);
    EXPECT_EQ(TagNamed("ghost"), nullptr) << "no tag for a name no item carries";
    EXPECT_EQ(TagCount(), 5);

    SortTags(cat_);
    const char *expected[] = {"late", "plain", "a", "c", "b"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(cat_->tags[i]->name, expected[i]) << "slot " << i;
}

TEST_F(TagIndex, CustomItemsCloseTheirTagsPopup)
{
    Add(MakeItem("second", 2, 0, "t"));
    Add(MakeItem("plainOld", 0, 10, "t"));
    Add(MakeItem("first", 1, 99, "t"));
    Add(MakeItem("plainNew", 0, 20, "t"));
    Build();
    EXPECT_EQ(PopupItems(TagNamed("t")->menu),
              (std::vector<std::string>{"plainNew", "plainOld", "first", "second"}));
    EXPECT_STREQ(TagNamed("t")->first->name, "plainNew");
}

// One tag per item, names apart only in letter case or in one byte of a
// double-byte character: each item is listed under its own tags alone.
TEST_F(TagIndex, ManyDistinctNamesEachFindTheirOwnTag)
{
    const int count = 3000;
    std::string custom = "[Kivo]\r\ncustom=";
    for (int i = 0; i < count; i++) {
        char tags[64];
        wsprintfA(tags, "Tag%d|tag%d|\xb9\xa4%c", i, i, 0x40 + i % 60);
        Add(MakeItem(("i" + std::to_string(i)).c_str(), 0, count - i, tags));
    }
    custom += "tag7|Tag9|\xb9\xa4\x41\r\n";
    WriteFile("Kivo.ini", custom);
    HMENU tagMenu = Build();

    EXPECT_EQ(TagCount(), 2 * count + 60);
    EXPECT_EQ(GetMenuItemCount(tagMenu), 2 * count + 60);
    for (int i : {0, 1, 7, 9, 1234, count - 1}) {
        std::string item = "i" + std::to_string(i);
        EXPECT_EQ(PopupItems(TagNamed(("Tag" + std::to_string(i)).c_str())->menu), (std::vector<std::string>{item}));
        EXPECT_EQ(PopupItems(TagNamed(("tag" + std::to_string(i)).c_str())->menu), (std::vector<std::string>{item}));
    }
    EXPECT_EQ(GetMenuItemCount(TagNamed("\xb9\xa4\x41")->menu), count / 60);
    EXPECT_STREQ(TagNamed("\xb9\xa4\x41")->first->name, "i1");
    EXPECT_EQ(TagNamed("tag7")->custom, 1);
    EXPECT_EQ(TagNamed("Tag7")->custom, 0) << "letter case counts";
    EXPECT_EQ(TagNamed("Tag9")->custom, 2);
    EXPECT_EQ(TagNamed("\xb9\xa4\x41")->custom, 3);
    EXPECT_EQ(TagNamed("\xb9\xa4\x42")->custom, 0);
}

// Tags already in the slots answer for their names; the first of two with the
// same name answers, and new tags go after them.
TEST_F(TagIndex, TagsAlreadyInTheSlotsAreFoundByName)
{
    Item *holder = MakeItem("holder");
    cat_->tags[0] = MakeTag("a", 0, holder, WITH_POPUP);
    cat_->tags[1] = MakeTag("a", 0, holder, WITH_POPUP);
    Add(MakeItem("x", 0, 0, "a|b"));
    HMENU tagMenu = Build();

    EXPECT_EQ(GetMenuItemCount(tagMenu), 1);
    EXPECT_EQ(PopupItems(cat_->tags[0]->menu), (std::vector<std::string>{"x"}));
    EXPECT_EQ(GetMenuItemCount(cat_->tags[1]->menu), 0);
    ASSERT_NE(cat_->tags[2], nullptr);
    EXPECT_STREQ(cat_->tags[2]->name, "b");
    EXPECT_EQ(TagCount(), 3);
}

TEST_F(TagIndex, NamesBeyondTheSlotsAreLeftOutAndTheLastSlotStaysEmpty)
{
    // All slots but two already hold tags, as after a catalogue with that many names.
    char name[32];
    Item *holder = MakeItem("holder");
    for (int i = 0; i < TAG_SLOTS - 2; i++) {
        wsprintfA(name, "t%d", i);
        cat_->tags[i] = MakeTag(name, 0, holder, NO_POPUP);
    }
    WriteFile("Kivo.ini", "[Kivo]\r\ncustom=spare|extra\r\n");
    Add(MakeItem("x", 0, 0, "spare|extra|more"));
    HMENU tagMenu = Build();

    EXPECT_EQ(TagMenuNames(tagMenu), (std::vector<std::string>{"spare"}));
    ASSERT_NE(cat_->tags[TAG_SLOTS - 2], nullptr);
    EXPECT_STREQ(cat_->tags[TAG_SLOTS - 2]->name, "spare");
    EXPECT_EQ(cat_->tags[TAG_SLOTS - 2]->custom, 1);
    EXPECT_EQ(cat_->tags[TAG_SLOTS - 1], nullptr);
    EXPECT_EQ(PopupItems(cat_->tags[TAG_SLOTS - 2]->menu), (std::vector<std::string>{"x"}));

    SortTags(cat_);
    EXPECT_EQ(cat_->tags[TAG_SLOTS - 1], nullptr);
    EXPECT_STREQ(cat_->tags[TAG_SLOTS - 2]->name, "spare");
}

} // namespace
