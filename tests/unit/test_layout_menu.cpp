// Menu entries, the launcher menu built from layout strings, and reload into a
// real menu bar, all read back from the menus themselves.
#include "test_support.h"

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/menu_entry.h"
#include "catalogue/order.h"
#include "menus/layout_menu.h"
#include "resources/ids.h"

namespace {

// Builds small catalogues in memory or from a settings file, lets the menu code make real menus
// from them, and reads every entry back so that a test compares short words instead of handles.
// MakeTag and MakeItem supply the records, and Describe turns one entry into its word. The layout
// tests hand a sorted catalogue straight to BuildLayoutMenu. The menu bar tests write Kivo.ini,
// call Reload, then follow handles across launches and further reloads. A handle that must be
// checked later is saved before the call that replaces it, because afterwards the bar gives only
// the new one.
Tag *MakeTag(const char *name, int custom, Item *first)
{
    Tag *tag = (Tag *)calloc(1, sizeof(Tag));
    tag->name = _strdup(name);
    tag->custom = custom;
    tag->first = first;
    tag->menu = CreatePopupMenu();
    return tag;
}

// One entry as a short word: "name" for an item, "T:name" for a tag,
// "ALL" for the all-tags entry, "---" for a separator; "bar:" and "col:"
// in front for the column flags, "*" behind the default entry. Fields that do
// not fit the kind give "BAD".
std::string Describe(const Entry &e, HMENU tagMenu)
{
    // The state is compared whole: an entry that is default and also grayed or checked gets no
    // mark here and ends as BAD below.
    std::string flags, mark = e.state == MFS_DEFAULT ? "*" : "";
    if (e.type & MFT_MENUBARBREAK)
        flags += "bar:";
    if (e.type & MFT_MENUBREAK)
        flags += "col:";
    // MFT_STRING is 0, so a text entry cannot be found by testing a bit. With the two column flags
    // stripped, what is left can be compared as a whole.
    UINT kind = e.type & ~(UINT)(MFT_MENUBARBREAK | MFT_MENUBREAK);
    if (e.bitmap != HBMMENU_CALLBACK || (e.state & ~(UINT)MFS_DEFAULT) != MFS_ENABLED)
        return "BAD(bitmap or state)";

    // A separator carries no command, submenu or data, but it may carry column flags, since a
    // layout can start a column on one.
    if (kind == MFT_SEPARATOR)
        return e.id == 0 && !e.submenu && !e.data ? flags + "---" + mark : "BAD(separator)";
    if (kind != MFT_STRING)
        return "BAD(type)";
    // Every entry but a separator must lead back to an item record, even the all-tags entry and
    // the tags, whose commands stand for an item too.
    Item *item = ItemFromCommand(e.id);
    if (!item)
        return "BAD(no item)";
    // A submenu marks the all-tags entry. Its item has no name and shows the application icon,
    // which must not be NULL: a test that forgets LoadAppIcon would get BAD here.
    if (e.submenu) {
        bool ok = e.submenu == tagMenu && !e.data && e.text == "标签" && !item->name &&
                  item->hicon == g_appIcon && item->hicon;
        return ok ? flags + "ALL" + mark : "BAD(all tags)";
    }
    // The entry's data points to its tag, and its command is that of the tag's first item, so
    // choosing the tag launches that item.
    if (e.data) {
        Tag *tag = (Tag *)e.data;
        return tag->first == item && e.text == tag->name ? flags + "T:" + tag->name + mark : "BAD(tag)";
    }
    return e.text == item->name ? flags + item->name + mark : "BAD(item)";
}

// Gives the menu's words in order. Only the submenu equal to tagMenu is accepted as "ALL"; with
// NULL, any entry that has a submenu becomes BAD.
std::vector<std::string> DescribeMenu(HMENU menu, HMENU tagMenu)
{
    std::vector<std::string> out;
    for (const Entry &e : ReadMenu(menu))
        out.push_back(Describe(e, tagMenu));
    return out;
}

// ---- One entry at a time ----------------------------------------------------

TEST(MenuEntryFields, EachEntryCarriesExactlyItsOwnFields)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    Item *a = MakeItem("甲");
    Item *b = MakeItem("b");
    Tag *tag = MakeTag("t", 0, a);

    // Every field is set here and hardly any in the next two entries, so a value carried over from
    // one entry to the next would show.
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
    separator.type = MFT_SEPARATOR | MFT_MENUBREAK;
    AppendMenuEntry(menu, separator);

    ASSERT_EQ(GetMenuItemCount(menu), 3);
    Entry e0 = ReadEntry(menu, 0), e1 = ReadEntry(menu, 1), e2 = ReadEntry(menu, 2);
    EXPECT_EQ(e0.text, "甲");
    EXPECT_EQ(ItemFromCommand(e0.id), a);
    EXPECT_EQ(e0.submenu, sub);
    EXPECT_EQ(e0.data, (ULONG_PTR)tag);
    // MFT_STRING | MFT_MENUBARBREAK reads back as the flag alone, because MFT_STRING adds no bit.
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
    // -1 is the answer for a menu without a default entry: appending alone must not mark one.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), (UINT)-1);
}

// Fixed commands such as IDM_LOAD fit in 16 bits. Item commands must stay above 0xFFFF, so that
// one number can never mean both, and ItemFromCommand answers NULL for the fixed ones and for 0.
TEST(MenuEntryFields, ItemCommandsLieAboveTheFixedCommands)
{
    Item *item = MakeItem("x");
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

// One layout string, the catalogue it is applied to, and the expected entries in the words of
// Describe.
struct LayoutCase {
    const char *name;
    Shape shape;
    const char *layout;
    std::vector<std::string> expected;
};

// As the rows show, 0 and 1 take the next plain or custom item, 2 and 3 the next plain or custom
// tag, 4 adds all tags, 7 a separator, and 8 and 9 put a bar or column break on the next entry. In
// "00080005567" the first three 0s use up p1 to p3, 8 waits, the later 0s, 5s and 6 add nothing,
// and 7 takes the bar: "bar:---". In NEGATIVE, n sorts first and is not plain, so 0 stops at once
// while 1 walks all four items.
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

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override
    {
        LoadAppIcon();
        // Zeroed memory leaves every unused slot NULL, which is what ends the item and tag lists.
        cat_ = (Catalogue *)calloc(1, sizeof(Catalogue));
        tagMenu_ = CreatePopupMenu();
        Shape shape = GetParam().shape;
        if (shape == STANDARD) {
            // The slots are filled out of order, so the expected lists come out only after
            // sorting: p1, p2, p3 by falling last (300, 200, 100), then c1 and c2 by rising
            // custom.
            Item *items[] = {MakeItem("c2", 2), MakeItem("p3", 0, 100), MakeItem("c1", 1, 5),
                             MakeItem("p1", 0, 300), MakeItem("p2", 0, 200)};
            memcpy(cat_->items, items, sizeof items);
            // The first items are picked by their unsorted slots: c1 for u1, p3 for t2, p1 for t1.
            // After SortItems the same indexes would name other items.
            cat_->tags[0] = MakeTag("u1", 1, cat_->items[2]);
            cat_->tags[1] = MakeTag("t2", 0, cat_->items[1]);
            cat_->tags[2] = MakeTag("t1", 0, cat_->items[3]);
        } else if (shape == NEGATIVE) {
            Item *items[] = {MakeItem("p2", 0, 10), MakeItem("c1", 1), MakeItem("n", -1), MakeItem("p1", 0, 20)};
            memcpy(cat_->items, items, sizeof items);
        }
        // The layout cursors walk the slots in order, so both sorts must come before any menu is
        // built.
        SortItems(cat_);
        SortTags(cat_);
    }
    void TearDown() override { free(cat_); }
    Catalogue *cat_ = NULL;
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
    // Copies the leading slots, which hold all the items and tags of each shape and at least one
    // empty slot behind them. The comparison is of pointers, so it shows a slot moved or replaced,
    // not a change inside a record.
    Item *items[8];
    Tag *tags[4];
    memcpy(items, cat_->items, sizeof items);
    memcpy(tags, cat_->tags, sizeof tags);
    BuildLayoutMenu(cat_, GetParam().layout, tagMenu_);
    EXPECT_EQ(memcmp(items, cat_->items, sizeof items), 0);
    EXPECT_EQ(memcmp(tags, cat_->tags, sizeof tags), 0);
    // The tag menu is only hung into the new menu; building a layout must add nothing to it.
    EXPECT_EQ(GetMenuItemCount(tagMenu_), 0);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutTable, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase> &c) { return std::string(c.param.name); });

// The two items stand in their sorted order already (last 2, then 1), so no sort is needed, and
// each has its own tag for the tag index.
class PendingFlags : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        LoadAppIcon();
        cat_ = (Catalogue *)calloc(1, sizeof(Catalogue));
        cat_->items[0] = MakeItem("p1", 0, 2, "x");
        cat_->items[1] = MakeItem("p2", 0, 1, "y");
    }
    void TearDown() override
    {
        free(cat_);
        TempDirTest::TearDown();
    }
    Catalogue *cat_ = NULL;
};

TEST_F(PendingFlags, TrailingColumnCodesNeverReachALaterMenu)
{
    HMENU tagMenu = CreatePopupMenu();
    // After 0 adds p1, the codes 8 and 9 wait for an entry that never comes. Neither the next
    // layout menu nor the tag index may pick them up.
    BuildLayoutMenu(cat_, "089", tagMenu);
    EXPECT_EQ(DescribeMenu(BuildLayoutMenu(cat_, "00", tagMenu), tagMenu), (std::vector<std::string>{"p1", "p2"}));

    HMENU tags = BuildTagIndex(cat_, ".\\Kivo.ini");
    for (const Entry &e : ReadMenu(tags))
        EXPECT_EQ(e.type, (UINT)MFT_STRING) << e.text;
    EXPECT_EQ(GetMenuItemCount(tags), 2);
}

// ---- Reload and the menu bar ------------------------------------------------

class MenuBar : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        LoadAppIcon();
        cat_ = (Catalogue *)calloc(1, sizeof(Catalogue));
        // The resource supplies only the command popup; the launcher and the tag menu join it at
        // the first Reload.
        bar_ = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDM_MAIN));
        ASSERT_TRUE(IsMenu(bar_));
    }
    void TearDown() override
    {
        // DestroyMenu also destroys the popups still attached to the bar, so a handle taken from
        // it is dead from here on.
        DestroyMenu(bar_);
        free(cat_);
        TempDirTest::TearDown();
    }
    void Reload() { ReloadCatalogue(cat_, bar_, SETTINGS_FILE); }
    // Also checks that each position holds a popup, so a test that compares only texts still
    // notices a plain entry in the bar.
    std::vector<std::string> BarTexts()
    {
        std::vector<std::string> texts;
        int n = GetMenuItemCount(bar_);
        for (int i = 0; i < n; i++) {
            char text[64] = "";
            GetMenuStringA(bar_, i, text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
            EXPECT_TRUE(IsMenu(GetSubMenu(bar_, i))) << "position " << i << " is a popup";
        }
        return texts;
    }
    // Position 1 holds only after a Reload. The handle changes with each replacement, so it is
    // asked for anew each time.
    HMENU Launcher() { return GetSubMenu(bar_, 1); }
    HMENU Tags() { return CurrentTagMenu(bar_); }
    std::vector<std::string> PopupOf(const char *tagName)
    {
        std::vector<std::string> names;
        // No slot, or an empty one, both mean that there is no such tag. NULL goes to Describe
        // below because a tag's popup holds items only.
        Tag **slot = FindByName(cat_->tags, TAG_SLOTS, tagName);
        if (!slot || !*slot)
            return {"<no tag>"};
        for (const Entry &e : ReadMenu((*slot)->menu))
            names.push_back(Describe(e, NULL));
        return names;
    }
    Item *ItemNamed(const char *name)
    {
        for (int i = 0; cat_->items[i]; i++)
            if (strcmp(cat_->items[i]->name, name) == 0)
                return cat_->items[i];
        return NULL;
    }
    Catalogue *cat_ = NULL;
    HMENU bar_ = NULL;
};

// menu=0072384 gives 乙 (last 200), 甲 (100), a separator, the plain tag 工具, the custom tag 后, and a
// bar before all tags. 甲 has two tags, split at "|". 丙 has none, so it lands in 未分类, and being
// custom it is not reached by the 0 codes.
const char kSettings[] =
    "[Kivo]\r\nmenu=0072384\r\ncustom=后\r\n"
    "[甲]\r\ncmd=a.exe\r\ntag=工具|后\r\nlast=100\r\n"
    "[乙]\r\ncmd=b.exe\r\ntag=工具\r\nlast=200\r\n"
    "[丙]\r\ncmd=c.exe\r\ncustom=1\r\n";

TEST_F(MenuBar, ReloadPutsLauncherAndTagMenuBesideTheCommandMenu)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_EQ(DescribeMenu(Launcher(), Tags()),
              (std::vector<std::string>{"乙", "甲", "---", "T:工具", "T:后", "bar:ALL"}));
    std::vector<std::string> tagTexts;
    for (const Entry &e : ReadMenu(Tags()))
        tagTexts.push_back(e.text);
    EXPECT_EQ(tagTexts, (std::vector<std::string>{"工具", "后", "未分类"}));
    // The most recent item heads the popup and is its default entry.
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"乙*", "甲"}));
    EXPECT_EQ(PopupOf("未分类"), (std::vector<std::string>{"丙*"}));
}

TEST_F(MenuBar, ReloadingTwiceLeavesThreePopupsAndDestroysTheOldOnes)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    HMENU oldLauncher = Launcher(), oldTags = Tags();
    HMENU oldPopup = cat_->tags[0]->menu;

    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=40\r\n[新]\r\ncmd=n.exe\r\ntag=新标签\r\n");
    Reload();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_FALSE(IsMenu(oldLauncher));
    EXPECT_FALSE(IsMenu(oldTags));
    EXPECT_FALSE(IsMenu(oldPopup));
    EXPECT_EQ(DescribeMenu(Launcher(), Tags()), (std::vector<std::string>{"ALL", "新"}));
    EXPECT_EQ(PopupOf("新标签"), (std::vector<std::string>{"新*"}));
    // The new file does not name this tag, so a reload must drop the old records rather than add
    // to them.
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"<no tag>"}));

    // Reloading the same file once more must replace the popups again, not append further ones to
    // the bar.
    Reload();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
}

// The test folder starts empty, so there is no Kivo.ini: the bar still gets its three popups, with
// nothing in the last two.
TEST_F(MenuBar, MissingFileGivesEmptyMenus)
{
    Reload();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_EQ(GetMenuItemCount(Launcher()), 0);
    EXPECT_EQ(GetMenuItemCount(Tags()), 0);
    EXPECT_EQ(cat_->items[0], nullptr);
}

TEST_F(MenuBar, TagPopupKeepsItsOrderAcrossLaunchesUntilReload)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    HMENU tags = Tags();
    Item *jia = ItemNamed("甲");
    ASSERT_NE(jia, nullptr);

    // A launch of 甲: it becomes the most recent item.
    jia->last = 300;
    // The record in memory serves the refresh, the file serves the later Reload: without this line
    // 甲 would come back with last=100, behind 乙.
    WritePrivateProfileStringA("甲", "last", "300", SETTINGS_FILE);
    HMENU before = Launcher();
    RefreshAfterLaunch(cat_, bar_);

    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_NE(Launcher(), before);
    EXPECT_TRUE(IsMenu(before)) << "the old launcher is only detached";
    EXPECT_EQ(Tags(), tags);
    EXPECT_EQ(DescribeMenu(Launcher(), tags),
              (std::vector<std::string>{"甲", "乙", "---", "T:工具", "T:后", "bar:ALL"}));
    // The launcher already lists 甲 (300) before 乙 (200), but the tag's popup was not rebuilt and
    // keeps its order.
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"乙*", "甲"}));
    Tag **tool = FindByName(cat_->tags, TAG_SLOTS, "工具");
    EXPECT_STREQ((*tool)->first->name, "乙") << "a tag entry still launches the item that heads its popup";

    Reload();
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"甲*", "乙"}));
}

TEST_F(MenuBar, ReplacingTheLauncherLeavesTheTagMenuAlive)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    HMENU tags = Tags();
    HMENU popup = cat_->tags[0]->menu;
    int tagEntries = GetMenuItemCount(tags);

    // In "4980" the 9 and the 8 both wait for the 0, and Describe writes bar before col whatever
    // their order. The 4 hangs the tag menu into the launcher, so the second replacement removes a
    // launcher that holds it.
    strcpy(cat_->layout, "4980");
    ReplaceLauncherMenu(cat_, bar_);
    ReplaceLauncherMenu(cat_, bar_);

    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_TRUE(IsMenu(tags));
    EXPECT_TRUE(IsMenu(popup));
    EXPECT_EQ(Tags(), tags);
    EXPECT_EQ(GetMenuItemCount(tags), tagEntries);
    EXPECT_EQ(DescribeMenu(Launcher(), tags), (std::vector<std::string>{"ALL", "bar:col:乙"}));
}

// Every launch replaces the launcher menu; the replaced ones are released at
// the next tray click, or a resident program would run out of menu handles.
TEST_F(MenuBar, RetiredLaunchersAreReleasedWithoutTheirSubmenus)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    // Retired launchers are kept outside the catalogue, so those left by earlier tests are
    // released first.
    ReleaseRetiredLaunchers();
    HMENU tags = Tags();
    HMENU popup = cat_->tags[0]->menu;
    // The tag menu now hangs twice in each new launcher. DestroyMenu takes submenus with it, so a
    // release must detach both before it destroys the launcher. The launcher saved next still has
    // the layout of the file.
    strcpy(cat_->layout, "044");

    HMENU first = Launcher();
    RefreshAfterLaunch(cat_, bar_);
    HMENU second = Launcher();
    RefreshAfterLaunch(cat_, bar_);
    EXPECT_TRUE(IsMenu(first)) << "a replaced launcher may still be on screen until the next click";
    EXPECT_TRUE(IsMenu(second));

    ReleaseRetiredLaunchers();
    EXPECT_FALSE(IsMenu(first));
    EXPECT_FALSE(IsMenu(second));
    EXPECT_TRUE(IsMenu(Launcher()));
    EXPECT_TRUE(IsMenu(tags));
    EXPECT_TRUE(IsMenu(popup));
    EXPECT_EQ(DescribeMenu(Launcher(), tags), (std::vector<std::string>{"乙", "ALL", "ALL"}));

    // A launcher replaced before a reload destroyed its tag menu is released
    // without touching that menu again.
    RefreshAfterLaunch(cat_, bar_);
    Reload();
    EXPECT_FALSE(IsMenu(tags));
    ReleaseRetiredLaunchers();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_TRUE(IsMenu(Tags()));
    EXPECT_TRUE(IsMenu(Launcher()));
}

} // namespace
