// Menu entries and the launcher menu built from layout strings, read back
// from the menus themselves.
#include "menu_support.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/order.h"
#include "menus/layout_menu.h"
#include "menus/menu_entry.h"
#include "menus/tag_menu.h"
#include "resources/ids.h"

namespace {

// ---- One entry at a time ----------------------------------------------------

TEST(MenuEntryFields, EachEntryCarriesExactlyItsOwnFields)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    Item *a = MakeItem("甲");
    Item *b = MakeItem("b");
    Tag *tag = MakeTag("t", 0, a, WITH_POPUP);

    MenuEntry full = {};
    full.text = "甲";
    full.item = a;
    full.submenu = sub;
    full.data = tag;
    full.type = MFT_STRING | MFT_MENUBARBREAK;
    AppendMenuEntry(menu, full);
    MenuEntry plain = {};
    plain.text = "b";
    plain.item = b;
    plain.type = MFT_STRING;
    AppendMenuEntry(menu, plain);
    MenuEntry separator = {};
    // Only the type is set here, so the separator's id, submenu and data must read back as zero.
    // The column flag sits on it as it would on an item.
    separator.type = MFT_SEPARATOR | MFT_MENUBREAK;
    AppendMenuEntry(menu, separator);

    ASSERT_EQ(GetMenuItemCount(menu), 3);
    Entry e0 = ReadEntry(menu, 0), e1 = ReadEntry(menu, 1), e2 = ReadEntry(menu, 2);
    EXPECT_EQ(e0.text, "甲");
    EXPECT_EQ(ItemFromCommand(e0.id), a);
    EXPECT_EQ(e0.submenu, sub);
    EXPECT_EQ(e0.data, (ULONG_PTR)tag);
    // MFT_STRING is zero, so the break flag is all that is left of the type this entry was given.
    EXPECT_EQ(e0.type, (UINT)MFT_MENUBARBREAK);
    EXPECT_EQ(e0.bitmap, HBMMENU_CALLBACK);

    EXPECT_EQ(e1.text, "b");
    EXPECT_EQ(ItemFromCommand(e1.id), b);
    EXPECT_EQ(e1.submenu, nullptr);
    EXPECT_EQ(e1.data, 0u);
    EXPECT_EQ(e1.type, (UINT)MFT_STRING);
    EXPECT_EQ(e1.state, (UINT)MFS_ENABLED);
    EXPECT_EQ(e1.bitmap, HBMMENU_CALLBACK);

    EXPECT_EQ(e2.type, (UINT)(MFT_SEPARATOR | MFT_MENUBREAK));
    EXPECT_EQ(e2.id, 0u);
    EXPECT_EQ(e2.submenu, nullptr);
    EXPECT_EQ(e2.data, 0u);
    EXPECT_EQ(e2.bitmap, HBMMENU_CALLBACK);
    // GetMenuDefaultItem gives -1 when no entry is the default, so appending alone must not mark
    // one.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), (UINT)-1);
}

TEST(MenuEntryFields, ItemCommandsLieAboveTheFixedCommands)
{
    Item *item = MakeItem("x");
    // Fixed menu ids fit in 16 bits, so an item command above 0xFFFF cannot collide with one.
    // Going back, IDM_LOAD and 0 must give NULL rather than a pointer.
    EXPECT_GT(ItemCommand(item), 0xFFFFu);
    EXPECT_EQ(ItemFromCommand(ItemCommand(item)), item);
    EXPECT_EQ(ItemFromCommand(IDM_LOAD), nullptr);
    EXPECT_EQ(ItemFromCommand(0), nullptr);
}

// ---- Layout strings ---------------------------------------------------------

enum Shape {
    STANDARD,       // plain p1 p2 p3, custom c1 c2; plain tags t1 t2, custom tag u1
    EMPTY,
    NEGATIVE,       // n with custom -1 before plain p1 p2 and custom c1
};

struct LayoutCase : Case {
    Shape shape;
    const char *layout;
    std::vector<std::string> expected;
};

// Codes 0 to 3 each have a cursor of their own, and a spent cursor adds nothing. In "00080005567"
// the first three codes list p1 to p3, 8 sets the bar flag, the next zeros find no plain item, 5
// and 6 are ignored, and 7 takes the waiting flag: "bar:---". In "01230123" the last 3 adds
// nothing, as u1 is the only custom tag. The literal before "5" is split so that the digit is not
// read as part of the \xea escape.
const LayoutCase kLayoutCases[] = {
    {"Empty", STANDARD, "", {}},
    {"FivePlainCodesThreePlainItems", STANDARD, "00000", {"p1", "p2", "p3"}},
    {"CustomCursorStartsAtFirstCustom", STANDARD, "1111", {"c1", "c2"}},
    {"PlainTagsStopBeforeCustomTags", STANDARD, "222", {"T:t1", "T:t2"}},
    {"CustomTagCursorStartsAtFirstCustom", STANDARD, "33", {"T:u1"}},
    {"CursorsWalkApart", STANDARD, "01230123", {"p1", "c1", "T:t1", "T:u1", "p2", "c2", "T:t2"}},
    {"LeadingBar", STANDARD, "800", {"bar:p1", "p2"}},
    {"BarThenColumnBothOnNextEntry", STANDARD, "890", {"bar:col:p1"}},
    {"ColumnOnSeparator", STANDARD, "097", {"p1", "col:---"}},
    {"FlagsWaitThroughCodesThatAddNothing", STANDARD, "00080005567", {"p1", "p2", "p3", "bar:---"}},
    {"FlagsClearedAfterEachEntry", STANDARD, "80908", {"bar:p1", "col:p2"}},
    {"TrailingBarAddsNothing", STANDARD, "08", {"p1"}},
    {"TwoAllTagsEntries", STANDARD, "44", {"ALL", "ALL"}},
    {"TrailingSeparator", STANDARD, "047", {"p1", "ALL", "---"}},
    {"OtherCharactersIgnored", STANDARD, "a0 x\xb1\xea" "5", {"p1"}},
    {"EmptyCatalogueKeepsAllTagsAndSeparators", EMPTY, "0123470", {"ALL", "---"}},
    {"NegativeCustomStopsPlainCursor", NEGATIVE, "000", {}},
    {"NegativeCustomCursorListsFromFirstSlot", NEGATIVE, "11111", {"n", "p1", "p2", "c1"}},
};

class LayoutTable : public CatalogueTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // The icon has to be loaded before any menu is built: Describe reads an all-tags entry as BAD
    // when its icon is NULL. The popup made here stays empty and only stands for the tag menu's
    // handle.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        LoadAppIcon();
        tagMenu_ = CreatePopupMenu();
        Shape shape = GetParam().shape;
        if (shape == STANDARD) {
            // The records are out of order on purpose. Sorting must give p1 (300), p2 (200), p3
            // (100), then c1 and c2 by their custom numbers 1 and 2.
            Item *items[] = {MakeItem("c2", 2), MakeItem("p3", 0, 100), MakeItem("c1", 1, 5),
                             MakeItem("p1", 0, 300), MakeItem("p2", 0, 200)};
            memcpy(cat_->items, items, sizeof items);
            // The slots are read before SortItems moves the records: slot 2 is still c1, slot 1 is
            // p3 and slot 3 is p1. The tags keep the pointers, so the later sort does not change
            // what they head.
            cat_->tags[0] = MakeTag("u1", 1, cat_->items[2], WITH_POPUP);
            cat_->tags[1] = MakeTag("t2", 0, cat_->items[1], WITH_POPUP);
            cat_->tags[2] = MakeTag("t1", 0, cat_->items[3], WITH_POPUP);
        } else if (shape == NEGATIVE) {
            // Sorted, n comes first because -1 is below 0. The plain cursor meets it at once and
            // stops, so "000" gives nothing, while the custom cursor starts on it and runs on
            // through p1, p2 and c1.
            Item *items[] = {MakeItem("p2", 0, 10), MakeItem("c1", 1), MakeItem("n", -1), MakeItem("p1", 0, 20)};
            memcpy(cat_->items, items, sizeof items);
        }
        // The cursors walk the slots in order, so both arrays must be sorted before a menu is
        // built from them.
        SortItems(cat_);
        SortTags(cat_);
    }
    HMENU tagMenu_ = NULL;
};

TEST_P(LayoutTable, GivesExactlyTheEntriesOfItsCodes)
{
    HMENU menu = BuildLayoutMenu(cat_, GetParam().layout, tagMenu_);
    ASSERT_TRUE(IsMenu(menu));
    EXPECT_EQ(DescribeMenu(menu, tagMenu_), GetParam().expected);
}

TEST_P(LayoutTable, LeavesTheCatalogueAsItWas)
{
    // Eight item slots and four tag slots cover the largest shape, five items and three tags, with
    // empty slots behind them. The pointers are compared, so a moved or replaced record shows.
    Item *items[8];
    Tag *tags[4];
    memcpy(items, cat_->items, sizeof items);
    memcpy(tags, cat_->tags, sizeof tags);
    BuildLayoutMenu(cat_, GetParam().layout, tagMenu_);
    EXPECT_EQ(memcmp(items, cat_->items, sizeof items), 0);
    EXPECT_EQ(memcmp(tags, cat_->tags, sizeof tags), 0);
    // The builder may attach the tag menu it is given but must not fill it.
    EXPECT_EQ(GetMenuItemCount(tagMenu_), 0);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutTable, ::testing::ValuesIn(kLayoutCases), CaseName());

// Every "4" entry of every build designates the same record, so rebuilding the
// launcher after each launch takes no memory for them.
class AllTagsEntries : public CatalogueTest {};

TEST_F(AllTagsEntries, ShareOneRecordAcrossBuilds)
{
    LoadAppIcon();
    HMENU tagMenu = CreatePopupMenu();
    std::vector<Entry> entries;
    // Two, one and two all-tags codes make the five entries expected below; the separator of "744"
    // has no submenu and is skipped.
    for (const char *layout : {"44", "4", "744"}) {
        for (const Entry &e : ReadMenu(BuildLayoutMenu(cat_, layout, tagMenu))) {
            if (e.submenu)
                entries.push_back(e);
        }
    }
    ASSERT_EQ(entries.size(), 5u);
    for (const Entry &e : entries) {
        EXPECT_EQ(ItemFromCommand(e.id), AllTagsRecord());
        EXPECT_EQ(e.submenu, tagMenu);
    }
    EXPECT_EQ(AllTagsRecord()->hicon, AppIcon());
    EXPECT_EQ(AllTagsRecord()->name, nullptr);
}

class PendingFlags : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        LoadAppIcon();
        // The records are put in by hand in their sorted order, 2 before 1, so no sort is needed.
        cat_->items[0] = MakeItem("p1", 0, 2, "x");
        cat_->items[1] = MakeItem("p2", 0, 1, "y");
    }
};

TEST_F(PendingFlags, TrailingColumnCodesNeverReachALaterMenu)
{
    HMENU tagMenu = CreatePopupMenu();
    // The 8 and 9 come after the last entry, so their flags are still waiting when this build
    // ends. Flags kept between builds would turn up on p1 in the next menu.
    BuildLayoutMenu(cat_, "089", tagMenu);
    EXPECT_EQ(DescribeMenu(BuildLayoutMenu(cat_, "00", tagMenu), tagMenu), (std::vector<std::string>{"p1", "p2"}));

    HMENU tags = BuildTagMenu(cat_, ".\\Kivo.ini");
    for (const Entry &e : ReadMenu(tags))
        EXPECT_EQ(e.type, (UINT)MFT_STRING) << e.text;
    // The loop above would pass on an empty menu, so the count makes sure that tags x and y were
    // both there to be checked.
    EXPECT_EQ(GetMenuItemCount(tags), 2);
}

} // namespace
