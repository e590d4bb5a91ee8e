// Reload into a real menu bar, the launcher replaced after launches, the
// commands its menus send, all read back from the menus themselves, and the
// icons a reload looks up for programs that are not there.
#include "menu_support.h"
#include "file_holder.h"
#include "import_counter.h"

#include <shellapi.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "finding/find.h"
#include "catalogue/joined.h"
#include "settings/notices.h"
#include "catalogue/order.h"
#include "menus/layout_menu.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

namespace {

const char INI[] = ".\\Kivo.ini";

// ---- Reload and the menu bar ------------------------------------------------

class MenuBar : public CatalogueTest {
protected:
    // The assertion stops the test before its body runs when the bar's resource cannot be loaded.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        LoadAppIcon();
        bar_ = LoadMenuBar();
        ASSERT_TRUE(IsMenu(bar_));
    }
    // This bar is attached to no window, so no DestroyWindow frees it. DestroyMenu also destroys
    // the popups still attached to it.
    void TearDown() override
    {
        DestroyMenu(bar_);
        CatalogueTest::TearDown();
    }
    void Reload() { ReloadCatalogue(cat_, bar_, SETTINGS_FILE); }
    // Reads the bar's texts in order and, on the way, checks that every position opens a popup. Do
    // not use it where a popup is expected to be missing.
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
    // The launcher and the tag menu are looked up afresh at each call, because a reload replaces
    // both. A test that needs the old handle has to keep it beforehand.
    HMENU Launcher() { return GetSubMenu(bar_, BAR_LAUNCHER); }
    HMENU Tags() { return CurrentTagMenu(bar_); }
    // Describes the popup of the named tag. A tag that is not there gives "<no tag>", which keeps
    // it apart from a tag with an empty popup. NULL is passed as the tag menu, so an entry with a
    // submenu would read as BAD.
    std::vector<std::string> PopupOf(const char *tagName)
    {
        std::vector<std::string> names;
        Tag **slot = FindByName(cat_->tags, TAG_SLOTS, tagName);
        if (!slot || !*slot)
            return {"<no tag>"};
        for (const Entry &e : ReadMenu((*slot)->menu))
            names.push_back(Describe(e, NULL));
        return names;
    }
    HMENU bar_ = NULL;
};

// The layout 0072384 reads: 乙 (200), 甲 (100), a separator, the plain tag 工具, the custom tag 后,
// then the all-tags entry with the bar flag from 8. 丙 is a custom item and the layout has no 1, so
// it is missing from the launcher; having no tag, it is listed under 未分类.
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
    // The star marks the default entry, which is the first of each popup: 乙 is more recent than 甲.
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"乙*", "甲"}));
    EXPECT_EQ(PopupOf("未分类"), (std::vector<std::string>{"丙*"}));
}

TEST_F(MenuBar, ReloadingTwiceLeavesThreePopupsAndDestroysTheOldOnes)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    // The handles are taken before the second reload, since afterwards the bar and the catalogue
    // only lead to the new menus.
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
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"<no tag>"}));

    // Loading the same file once more must still leave three positions, so a reload replaces the
    // popups rather than adding to them.
    Reload();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
}

TEST_F(MenuBar, MissingFileGivesEmptyMenus)
{
    // No Kivo.ini was written for this test. The reload still sets up both popups, so the bar
    // keeps its three positions with nothing in the last two.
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
    // The refresh sorts by the records in memory; the file is written for the reload at the end,
    // which reads 300 for 甲 against 200 for 乙 and only then reorders the tag's popup.
    WritePrivateProfileStringA("甲", "last", "300", SETTINGS_FILE);
    HMENU before = Launcher();
    RefreshAfterLaunch(cat_, bar_);

    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    // The old launcher is still alive, as the next check shows, so its handle cannot have been
    // given out again and a different value does mean a new menu.
    EXPECT_NE(Launcher(), before);
    EXPECT_TRUE(IsMenu(before)) << "the old launcher is only detached";
    EXPECT_EQ(Tags(), tags);
    EXPECT_EQ(DescribeMenu(Launcher(), tags),
              (std::vector<std::string>{"甲", "乙", "---", "T:工具", "T:后", "bar:ALL"}));
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"乙*", "甲"}));
    Tag **tool = FindByName(cat_->tags, TAG_SLOTS, "工具");
    EXPECT_STREQ((*tool)->first->name, "乙") << "a tag entry still launches the item that heads its popup";

    Reload();
    EXPECT_EQ(PopupOf("工具"), (std::vector<std::string>{"甲*", "乙"}));
}

// Items never launched tie on recency: they fill the rows as their sections
// stand in the file, the custom ones of a rank too, their tags likewise, and
// the find window lists them so; a launch moves only the launched item.
TEST_F(MenuBar, TiesStandInFileOrderInTheMenusAndTheFindWindow)
{
    std::string ini = "[Kivo]\r\nmenu=" + std::string(40, '0') + "11122\r\n";
    std::vector<std::string> plain, custom;
    for (int i = 0; i < 40; i++) {
        std::string name = "i" + std::to_string(100 + i);
        // Every tenth is custom, all of one rank (a hand edit can give that).
        bool isCustom = i % 10 == 3;
        ini += "[" + name + "]\r\ncmd=x.exe\r\ntag=t" + std::to_string(i % 7) + "\r\n" +
               (isCustom ? "custom=1\r\n" : "");
        (isCustom ? custom : plain).push_back(name);
    }
    WriteFile("Kivo.ini", ini);
    Reload();
    std::vector<std::string> want = plain;
    want.insert(want.end(), custom.begin(), custom.begin() + 3);
    want.insert(want.end(), {"T:t0", "T:t1"});
    EXPECT_EQ(DescribeMenu(Launcher(), Tags()), want);

    std::vector<std::string> all, found;
    for (int i = 0; i < 40; i++)
        all.push_back("i" + std::to_string(100 + i));
    for (Item *item : FindItems(PrepareFind(cat_, nullptr, (int)time(NULL)), ""))
        found.push_back(item->name);
    EXPECT_EQ(found, all) << "the find window's empty list";

    Item *launched = ItemNamed("i120");
    launched->last = 500;
    RefreshAfterLaunch(cat_, bar_, launched);
    want.erase(std::find(want.begin(), want.end(), "i120"));
    want.insert(want.begin(), "i120");
    EXPECT_EQ(DescribeMenu(Launcher(), Tags()), want);
}

TEST_F(MenuBar, ReplacingTheLauncherLeavesTheTagMenuAlive)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    HMENU tags = Tags();
    HMENU popup = cat_->tags[0]->menu;
    int tagEntries = GetMenuItemCount(tags);

    // Only the layout changes, so a rebuilt launcher must come from it: 4 gives the all-tags
    // entry, 9 and 8 wait together, and 0 puts both flags on 乙.
    strcpy(cat_->layout, "4980");
    ReplaceLauncherMenu(cat_, bar_);
    // The second call replaces a launcher that itself holds the tag menu as a submenu. DestroyMenu
    // works recursively, so destroying that launcher as it stands would take the tag menu along.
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
    ReleaseRetiredMenus();
    HMENU tags = Tags();
    HMENU popup = cat_->tags[0]->menu;
    strcpy(cat_->layout, "044");

    HMENU first = Launcher();
    RefreshAfterLaunch(cat_, bar_);
    HMENU second = Launcher();
    RefreshAfterLaunch(cat_, bar_);
    EXPECT_TRUE(IsMenu(first)) << "a replaced launcher may still be on screen until the next click";
    EXPECT_TRUE(IsMenu(second));

    ReleaseRetiredMenus();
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
    ReleaseRetiredMenus();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"Kivo", "菜单", "标签"}));
    EXPECT_TRUE(IsMenu(Tags()));
    EXPECT_TRUE(IsMenu(Launcher()));
}

TEST_F(MenuBar, EachPopupSitsAtItsNamedPosition)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    char text[64] = "";
    struct {
        BarPosition position;
        const char *text;
    } popups[] = {{BAR_COMMANDS, "Kivo"}, {BAR_LAUNCHER, "菜单"}, {BAR_TAGS, "标签"}};
    // The enum values are used directly as positions in the bar, so moving a popup without
    // changing BarPosition fails here.
    for (const auto &p : popups) {
        GetMenuStringA(bar_, p.position, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, p.text) << "position " << p.position;
    }
}

// With no menu handle left, what a menu would hold is left out, and every
// popup that is there stays at its named position.
int g_popupCalls, g_failingPopup;
// The replacement is a plain function and can carry no state, so it reaches the real
// CreatePopupMenu through this pointer.
ImportStandIn<decltype(&CreatePopupMenu)> *g_createPopup;

// Counts the calls from 1 and fails from the chosen one onwards. With 5, calls one to four make
// real popups and the fifth and later ones give NULL.
HMENU WINAPI FailingPopup()
{
    return ++g_popupCalls >= g_failingPopup ? NULL : g_createPopup->Real()();
}

// A reload of kSettings makes its popups in a fixed order: the tag menu first, then one for each
// of 工具, 后 and 未分类, and the launcher fifth. Failing from 2 therefore leaves an empty tag menu, and
// failing from 5 leaves a full one without a launcher. A change in that order or in the number of
// tags changes these numbers.
struct MissingPopupCase : Case {
    int failing;                    // the creation of the reload from which on none is made
                                    // (1: the tag menu), as when the handles have run out
    bool launcher, tags;            // which popups the bar then holds
    const char *tagTexts;           // the tag menu's entries joined with "|", when it is there
};

class MissingPopupTest : public MenuBar, public ::testing::WithParamInterface<MissingPopupCase> {};

TEST_P(MissingPopupTest, LeavesOutWhatItWouldHoldAndKeepsThePositions)
{
    const MissingPopupCase &c = GetParam();
    WriteFile("Kivo.ini", kSettings);
    ImportStandIn<decltype(&CreatePopupMenu)> create("user32.dll", "CreatePopupMenu", FailingPopup);
    ASSERT_TRUE(create.Hooked());
    // The pointer and both counters must be set before the reload, whose first popup already goes
    // through FailingPopup. They are globals, so each case has to set them again.
    g_createPopup = &create;
    g_popupCalls = 0;
    g_failingPopup = c.failing;
    Reload();
    g_createPopup = NULL;
    ASSERT_EQ(GetMenuItemCount(bar_), 3);
    char text[64] = "";
    GetMenuStringA(bar_, BAR_LAUNCHER, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "菜单");
    GetMenuStringA(bar_, BAR_TAGS, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "标签");
    // GetSubMenu gives NULL for a position without a popup, and IsMenu is false for NULL.
    // Comparing with FALSE turns the BOOL into a bool that can be matched with the case.
    EXPECT_EQ(IsMenu(Launcher()) != FALSE, c.launcher);
    EXPECT_EQ(IsMenu(Tags()) != FALSE, c.tags);
    // What is missing shows as unusable.
    EXPECT_EQ((GetMenuState(bar_, BAR_LAUNCHER, MF_BYPOSITION) & MF_GRAYED) != 0, !c.launcher);
    // For an entry with a popup GetMenuState also returns the number of its items in the high
    // byte, so only the grayed bit is compared.
    EXPECT_EQ((GetMenuState(bar_, BAR_TAGS, MF_BYPOSITION) & MF_GRAYED) != 0, !c.tags);
    // The expected texts are NULL when no tag menu is expected, so they are read only under this
    // condition.
    if (c.tags) {
        std::string texts;
        for (const Entry &e : ReadMenu(Tags()))
            texts += (texts.empty() ? "" : "|") + e.text;
        EXPECT_EQ(texts, c.tagTexts);
    }
    if (c.launcher) {
        std::vector<Entry> entries = ReadMenu(Launcher());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].text, "乙");
    }
}

INSTANTIATE_TEST_SUITE_P(Failing, MissingPopupTest, ::testing::Values(
    MissingPopupCase{{"TagMenu"}, 1, false, false, NULL},
    MissingPopupCase{{"FirstTagPopup"}, 2, false, true, ""},
    MissingPopupCase{{"Launcher"}, 5, false, true, "工具|后|未分类"}),
    CaseName());

// What a command resolves to: only records the menus hold are followed, and a
// command is compared with them, never read as an address first.
TEST_F(MenuBar, CommandsResolveOnlyToRecordsTheMenusHold)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    // Kept only as an old address: after the second reload it must no longer match a record. The
    // check that it differs from the new one matters, as an equal address would rightly resolve.
    Item *old = ItemNamed("甲");
    Reload();
    Item *jia = ItemNamed("甲");
    ASSERT_NE(jia, nullptr);
    ASSERT_NE(old, jia);
    // A copy has the same fields but another address, which shows that records are matched by
    // identity and not by content.
    Item stranger = *jia;
    const Item *allTags = AllTagsRecord();
    // The two results differ only for the all-tags entry: it has an icon to draw but nothing to
    // launch. The notification and the last value lie above 0xFFFF just as item commands do, so
    // their size alone must not make them pass for records.
    struct {
        const char *name;
        UINT_PTR command;
        const Item *launch;
        const Item *draw;
    } cases[] = {
        {"CurrentItem", ItemCommand(jia), jia, jia},
        {"TagEntryCommand", ItemCommand(cat_->tags[0]->first), cat_->tags[0]->first, cat_->tags[0]->first},
        {"AllTagsEntry", ItemCommand(allTags), NULL, allTags},
        {"RecordOfTheLoadBefore", ItemCommand(old), NULL, NULL},
        {"RecordOfNoMenu", ItemCommand(&stranger), NULL, NULL},
        {"FixedCommand", IDM_LOAD, NULL, NULL},
        {"Nothing", 0, NULL, NULL},
        {"ControlNotification", MAKEWPARAM(IDM_LOAD, 0x300), NULL, NULL},
        {"NoAddress", 0xFFFF0010, NULL, NULL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ItemToLaunch(cat_, c.command), c.launch) << c.name;
        EXPECT_EQ(ItemToDraw(cat_, c.command), c.draw) << c.name;
    }
    // Every entry of the launcher and the tag menu resolves for drawing.
    for (HMENU menu : {Launcher(), Tags(), cat_->tags[0]->menu}) {
        for (const Entry &e : ReadMenu(menu)) {
            // Separators have id 0 and no record behind them.
            if (e.id) {
                EXPECT_NE(ItemToDraw(cat_, e.id), nullptr) << e.text;
            }
        }
    }
}

// The records a command may resolve to follow the slots through every sort,
// launch and reload, and through a catalogue emptied or another catalogue.
TEST_F(MenuBar, CommandsFollowTheRecordsThroughSortsAndReloads)
{
    WriteFile("Kivo.ini", kSettings);
    Reload();
    // Copies the pointers out, up to the first empty slot, so that a list taken earlier can still
    // be checked after the slots were sorted, reloaded or cleared.
    auto current = [&] {
        std::vector<Item *> items;
        for (int i = 0; i < ITEM_SLOTS && cat_->items[i]; i++)
            items.push_back(cat_->items[i]);
        return items;
    };
    // Checks launching and drawing together: an item resolves to itself in both, or to NULL in
    // both once its record has left the catalogue.
    auto expectResolved = [&](const std::vector<Item *> &items, bool resolved, const char *when) {
        for (Item *item : items) {
            EXPECT_EQ(ItemToLaunch(cat_, ItemCommand(item)), resolved ? item : NULL) << when << ": " << item->name;
            EXPECT_EQ(ItemToDraw(cat_, ItemCommand(item)), resolved ? item : NULL) << when << ": " << item->name;
        }
    };
    std::vector<Item *> first = current();
    ASSERT_EQ(first.size(), 3u);
    expectResolved(first, true, "loaded");

    // Launches move records between slots.
    Item *yi = ItemNamed("乙");
    // 甲 moves ahead of 乙, as 300 is above 200, so the first two records swap slots.
    ItemNamed("甲")->last = 300;
    RefreshAfterLaunch(cat_, bar_, ItemNamed("甲"));
    expectResolved(current(), true, "after a launch");
    yi->custom = 2;
    RefreshAfterLaunch(cat_, bar_, yi);
    // With custom 2, 乙 sorts behind 甲 (0) and 丙 (1) into slot 2. Without a real move the check
    // after this would prove nothing about sorting.
    ASSERT_EQ(cat_->items[2], yi);
    expectResolved(current(), true, "after an editor's change");

    Reload();
    expectResolved(first, false, "records of the load before");
    expectResolved(current(), true, "reloaded");

    // Zeroed memory makes a catalogue with every slot empty. Its one record is borrowed from cat_,
    // so only the structure itself is freed below.
    Catalogue *other = (Catalogue *)calloc(1, sizeof(Catalogue));
    other->items[0] = cat_->items[1];
    EXPECT_EQ(ItemToLaunch(other, ItemCommand(cat_->items[1])), cat_->items[1]);
    EXPECT_EQ(ItemToLaunch(other, ItemCommand(cat_->items[0])), nullptr) << "a record of another catalogue";
    free(other);

    // Taken before clearing, since the slots no longer hold these pointers afterwards.
    std::vector<Item *> last = current();
    ClearCatalogue(cat_);
    expectResolved(last, false, "emptied");
}

// ---- Icons of programs that are not there -------------------------------------

TEST_F(MenuBar, MissingProgramIconIsLookedForOncePerReloadUntilItIsThere)
{
    // Seven items share three icon specs: four use later\prog.exe, two use gone.dll,2 and one uses
    // notepad by its full path. lib 2 also has a command that exists, but its missing icon file
    // still leaves it without an icon.
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    for (int i = 0; i < 4; i++)
        ini += "[prog " + std::to_string(i) + "]\r\ncmd=later\\prog.exe\r\n";
    ini += "[lib 1]\r\nicon=gone.dll,2\r\n[lib 2]\r\ncmd=notepad.exe\r\nicon=gone.dll,2\r\n";
    ini += "[notepad]\r\ncmd=C:\\windows\\notepad.exe\r\n";
    WriteFile("Kivo.ini", ini);
    ImportCounter<decltype(&ExtractIconExA)> extracts("shell32.dll", "ExtractIconExA");
    ASSERT_TRUE(extracts.Hooked());

    // Each reload looks for each missing spec once; a found icon is kept.
    struct Round {
        bool installed;     // later\prog.exe exists before the reload
        int extracts;
    } rounds[] = {{false, 3}, {false, 2}, {true, 2}, {true, 1}};
    // The first round looks for all three specs. The second keeps notepad's icon and looks for the
    // two missing ones. In the third prog.exe is there and is found, while gone.dll is tried
    // again, so two once more. In the fourth only gone.dll is left. The rounds build on each other
    // and cannot be reordered.
    for (const Round &r : rounds) {
        if (r.installed) {
            CreateDirectoryA("later", NULL);
            // FALSE lets the copy overwrite the file, so the fourth round can repeat this step
            // with the program already in place.
            CopyFileA("C:\\windows\\notepad.exe", "later\\prog.exe", FALSE);
        }
        extracts.Reset();
        Reload();
        EXPECT_EQ(extracts.Count(), r.extracts) << (r.installed ? "installed" : "missing");
        int progs = 0, libs = 0;
        HICON progIcon = NULL;
        for (int i = 0; cat_->items[i]; i++) {
            const Item *item = cat_->items[i];
            if (strncmp(item->name, "prog", 4) == 0) {
                progs++;
                // The first prog sets the handle that the other three must share; before the
                // program is installed that handle is NULL for all four.
                if (progs == 1)
                    progIcon = item->hicon;
                EXPECT_EQ(item->hicon, progIcon) << item->name;
            } else if (strncmp(item->name, "lib", 3) == 0) {
                libs++;
                EXPECT_EQ(item->hicon, nullptr) << item->name;
            } else {
                EXPECT_NE(item->hicon, nullptr) << item->name;
            }
        }
        // The counts make sure the loop above met every prog and lib item, since a missing item
        // would fail no check there.
        EXPECT_EQ(progs, 4);
        EXPECT_EQ(libs, 2);
        EXPECT_EQ(progIcon != NULL, r.installed);
    }
}

// ---- A file that cannot be read ------------------------------------------

TEST(UnreadableNotice, NamesTheFullPathAndFitsTheBalloon)
{
    std::string full = FullPath(SETTINGS_FILE);
    EXPECT_EQ(UnreadableNotice(SETTINGS_FILE), "无法读取 " + full + "，菜单保持不变。");

    // A deep folder of double-byte names: the path is cut, the sentence is not.
    std::string deep = "C:\\";
    // Each step adds five bytes, two double-byte characters and a backslash, to the three of
    // "C:\". It stops at 403, and the file name makes 411.
    while (deep.size() < 400)
        deep += "\xb1\xea\xc7\xa9\\";
    deep += "Kivo.ini";
    std::string notice = UnreadableNotice(deep.c_str());
    // One byte of NOTICE_SIZE is left for the terminating zero.
    EXPECT_LE(notice.size(), (size_t)NOTICE_SIZE - 1);
    const std::string tail = "，菜单保持不变。";
    // The subtraction below is unsigned and would wrap around if the notice were shorter than its
    // ending.
    ASSERT_GT(notice.size(), tail.size());
    EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail);
    std::string path = notice.substr(0, notice.size() - tail.size());
    size_t at = 0;
    // Walks the text by whole characters in code page 936. If the cut had split a pair, the last
    // lead byte would still count as two and the walk would end one past the size.
    while (at < path.size())
        at += IsDBCSLeadByteEx(936, (BYTE)path[at]) ? 2 : 1;
    EXPECT_EQ(at, path.size()) << "half a character";
    EXPECT_EQ(path.compare(0, strlen("无法读取 C:\\"), "无法读取 C:\\"), 0);
}

class HeldLoadTest : public MainMenuTest {};

TEST_F(HeldLoadTest, LoadKeepsTheCatalogueAndMenusWhileHeldAndReadsTheFileOnceReleased)
{
    Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n[B]\r\ncmd=b.exe\r\n");
    Item *first = cat_->items[0], *second = cat_->items[1];
    HMENU launcher = Launcher();
    int entries = GetMenuItemCount(launcher);
    // The new file is written before the holder takes hold of it, so what is refused below is a
    // file whose contents have really changed.
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=07\r\n[C]\r\ncmd=c.exe\r\n");
    {
        // The holder lives only in this block, so the file is free again for the reload that
        // follows it.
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
    // The old layout 0 gave one entry; 07 gives C and a separator, one more.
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
        // A missing or empty file counts as read, so the reload reports success although it leaves
        // no items. This is what sets it apart from a held file, which changes nothing.
        EXPECT_TRUE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE)) << remove;
        EXPECT_EQ(cat_->items[0], (Item *)NULL) << remove;
        DestroyWindow(main_);
    }
}

// The first Load of a run has no menus to keep: it builds them empty so the
// tray still answers, and still says the file could not be read.
class UnreadableLoadTest : public MainMenuTest {};

TEST_F(UnreadableLoadTest, FirstLoadBuildsEmptyMenus)
{
    // The file exists and can be opened, but 64 zero bytes are treated as unreadable and not as an
    // empty catalogue. Start is not used, because it would do the first load itself and drop its
    // result.
    WriteFile("Kivo.ini", std::string(64, '\0'));
    main_ = CreateHiddenMainWindow();
    EXPECT_FALSE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    ASSERT_EQ(GetMenuItemCount(GetMenu(main_)), 3);
    EXPECT_TRUE(GetSubMenu(GetMenu(main_), BAR_LAUNCHER) != NULL);
    EXPECT_TRUE(GetSubMenu(GetMenu(main_), BAR_TAGS) != NULL);
    // A later Load of it keeps those.
    HMENU launcher = GetSubMenu(GetMenu(main_), BAR_LAUNCHER);
    // The result is false both times; what differs is that menus now exist, so the launcher must
    // keep the very same handle.
    EXPECT_FALSE(ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE));
    EXPECT_EQ(GetSubMenu(GetMenu(main_), BAR_LAUNCHER), launcher);
}

} // namespace
