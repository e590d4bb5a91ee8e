// Times the full reload (load, both sorts, tag index, launcher menu) for
// catalogues of several sizes, each phase on its own, and the refresh after a
// launch; the reload and the tag index next to a bare loop of the same
// platform calls made in turn with Kivo's (BareReload: the old menus deleted,
// the load's reads, each menu entry Kivo built inserted, the custom tag order
// read). Each whole reload is timed twice: on a file written just before each
// round (as after a save: Wine parses such a file again at every profile
// call) and on a settled one (written more than a few seconds before).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/order.h"
#include "catalogue/records.h"
#include "menus/layout_menu.h"
#include "menus/menu_bar.h"
#include "menus/tag_menu.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

const char kLayout[] = "00000000000000000000" "7" "1111111111" "7" "2222222222" "7" "33333" "84";

// One settings file of count items: 60 shared tags, some items with three
// tags, every 25th item custom, launch times spread over a year. Items with a
// command get their icon from it; items without take the app icon, which
// leaves the profile reads and the menus.
void WriteSettings(const char *file, int count, bool commands)
{
    std::string text = "[Kivo]\r\nmenu=";
    text += kLayout;
    text += "\r\ncustom=group3|group1|kind2\r\n";
    char buf[512];
    for (int i = 0; i < count; i++) {
        int n = wsprintfA(buf,
                          "[item %05d]\r\n%sline=file%d.txt\r\n"
                          "tag=group%d|kind%d%s\r\ntime=%d\r\nlast=%d\r\n",
                          i, commands ? "cmd=C:\\windows\\system32\\notepad.exe\r\n" : "", i, i % 50, i % 10, i % 3 ? "" : "|extra", i % 17 + 1, 1700000000 + (i * 7919) % 31536000);
        text.append(buf, n);
        if (i % 25 == 0) {
            n = wsprintfA(buf, "custom=%d\r\n", i / 25 + 1);
            text.append(buf, n);
        }
    }
    WriteWholeFile(file, text);
}

struct Phases {
    double load, sortItems, deleteOld, tagIndex, sortTags, launcher, total;
};

// The steps of ReloadCatalogue one by one, so each can be timed.
Phases TimedReload(Catalogue *cat, HMENU bar, const char *file)
{
    Phases p;
    double t0 = Now();
    ClearCatalogue(cat);
    LoadCatalogue(cat, file);
    double t1 = Now();
    SortItems(cat);
    double t2 = Now();
    DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
    DeleteMenu(bar, BAR_LAUNCHER, MF_BYPOSITION);
    double t3 = Now();
    HMENU tags = BuildTagMenu(cat, file);
    InsertMenuA(bar, BAR_TAGS, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)tags, "标签");
    double t4 = Now();
    SortTags(cat);
    double t5 = Now();
    HMENU launcher = BuildLayoutMenu(cat, cat->layout, tags);
    InsertMenuA(bar, BAR_LAUNCHER, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)launcher, "菜单");
    double t6 = Now();
    p = {t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4, t6 - t5, t6 - t0};
    return p;
}

int TagCount(const Catalogue *cat)
{
    int tags = 0;
    while (tags < TAG_SLOTS && cat->tags[tags])
        tags++;
    return tags;
}

void PrintPhases(const char *what, double load, double sortItems, double deleteOld, double tagIndex,
                 double sortTags, double launcher)
{
    printf("    %-18s load %8.2f | sort items %5.2f | delete old %5.2f | tag index %6.2f | sort tags %5.2f | "
           "launcher %5.2f\n",
           what, load, sortItems, deleteOld, tagIndex, sortTags, launcher);
}

// The reload's platform calls made bare: the old menus deleted, the load's
// reads, the tag index and launcher menu Kivo built rebuilt entry by entry,
// the custom tag order read, both inserted into the bar.
struct ReloadPlan {
    LoadPlan load;
    MenuPlan menus;         // the tag index, then the launcher menu
};

ReloadPlan PlanReload(Catalogue *cat, HMENU bar, const char *file)
{
    ReloadCatalogue(cat, bar, file);
    return {PlanLoad(file, cat), PlanMenus({GetSubMenu(bar, BAR_TAGS), GetSubMenu(bar, BAR_LAUNCHER)})};
}

double BareReload(const ReloadPlan &plan, HMENU bar, const char *file)
{
    char value[VALUE_SIZE];
    double t = Now();
    DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
    DeleteMenu(bar, BAR_LAUNCHER, MF_BYPOSITION);
    BareLoad(plan.load, file);
    std::vector<HMENU> menus = BuildPlannedMenus(plan.menus);
    GetPrivateProfileStringA(APP_SECTION, "custom", "", value, VALUE_SIZE, file);
    InsertMenuA(bar, BAR_TAGS, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)menus[0], "标签");
    InsertMenuA(bar, BAR_LAUNCHER, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)menus[1], "菜单");
    return Now() - t;
}

// A whole reload against the bare one, on a file written just before each
// round (fresh) or on one dated back before the rounds (settled).
Paired WholeReloads(int count, HMENU bar, Catalogue *cat, const char *file, bool fresh, int rounds)
{
    WriteSettings(file, count, false);
    AgeFile(file);
    ReloadPlan plan = PlanReload(cat, bar, file);
    auto prepare = [&] {
        if (fresh)
            WriteSettings(file, count, false);
    };
    return Alternate(
        rounds,
        [&] {
            prepare();
            double t = Now();
            ReloadCatalogue(cat, bar, file);
            return Now() - t;
        },
        [&] {
            prepare();
            return BareReload(plan, bar, file);
        });
}

// Profile reads and menus only: median of a few reloads, and of twenty refreshes.
void BenchWithoutIcons(int count, HMENU bar, Catalogue *cat)
{
    const char *file = ".\\Kivo.ini";
    const int rounds = count >= 5000 ? 3 : 5;
    Paired fresh = WholeReloads(count, bar, cat, file, true, rounds);
    Paired whole = WholeReloads(count, bar, cat, file, false, rounds);

    std::vector<double> load, sortItems, deleteOld, tagIndex, sortTags, launcher;
    for (int r = 0; r < rounds; r++) {
        Phases p = TimedReload(cat, bar, file);
        load.push_back(p.load);
        sortItems.push_back(p.sortItems);
        deleteOld.push_back(p.deleteOld);
        tagIndex.push_back(p.tagIndex);
        sortTags.push_back(p.sortTags);
        launcher.push_back(p.launcher);
    }

    // A launch moves one item to the front; then the refresh re-sorts and rebuilds.
    std::vector<double> refresh;
    for (int r = 0; r < 20; r++) {
        Item *launched = cat->items[(r * 37) % count];
        launched->last = 1800000000 + r;
        double t = Now();
        RefreshAfterLaunch(cat, bar, launched);
        refresh.push_back(Now() - t);
    }

    char what[96];
    wsprintfA(what, "%d items, %d tags: full reload, file just written", count, TagCount(cat));
    PrintPaired(what, fresh);
    wsprintfA(what, "%d items, %d tags: full reload, settled file", count, TagCount(cat));
    PrintPaired(what, whole);
    printf("    refresh after launch %5.2f ms (bare: see the launch benchmark)\n", Median(refresh));
    PrintPhases("phases (ms):", Median(load), Median(sortItems), Median(deleteOld), Median(tagIndex),
                Median(sortTags), Median(launcher));
    fflush(stdout);
}

// The tag index alone when every loaded item carries a name of its own, the
// worst case of the lookup by name.
void BenchDistinctTags(HMENU bar, Catalogue *cat)
{
    int count = 0;
    char name[32];
    for (; count < ITEM_SLOTS && cat->items[count]; count++) {
        wsprintfA(name, "tag %05d", count);
        cat->items[count]->tag = CopyText(name);
    }
    auto kivo = [&] {
        memset(cat->tags, 0, sizeof cat->tags);
        DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
        double t = Now();
        HMENU tags = BuildTagMenu(cat, ".\\Kivo.ini");
        double built = Now() - t;
        InsertMenuA(bar, BAR_TAGS, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)tags, "标签");
        return built;
    };
    kivo();
    MenuPlan plan = PlanMenus({GetSubMenu(bar, BAR_TAGS)});
    Paired p = Alternate(3, kivo, [&] {
        char value[VALUE_SIZE];
        DeleteMenu(bar, BAR_TAGS, MF_BYPOSITION);
        double t = Now();
        HMENU tags = BuildPlannedMenus(plan)[0];
        GetPrivateProfileStringA(APP_SECTION, "custom", "", value, VALUE_SIZE, ".\\Kivo.ini");
        double built = Now() - t;
        InsertMenuA(bar, BAR_TAGS, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)tags, "标签");
        return built;
    });
    double t = Now();
    SortTags(cat);
    double sorted = Now() - t;
    char what[96];
    wsprintfA(what, "%d items, %d tags, one per item: tag index", count, TagCount(cat));
    PrintPaired(what, p);
    printf("    sort tags %.2f ms\n", sorted);
    fflush(stdout);
}

// Every item's icon extracted from its program: one reload per size, since
// icons are kept for the whole run and the handle tables are finite. The bare
// loop then makes the reload's calls with the icons already found.
void BenchWithIcons(int count, HMENU bar, Catalogue *cat)
{
    const char *file = ".\\Kivo.ini";
    WriteSettings(file, count, true);
    Phases p = TimedReload(cat, bar, file);
    printf("  %d items, %d tags: first reload %8.2f ms\n", count, TagCount(cat), p.total);
    PrintPhases("phases (ms):", p.load, p.sortItems, p.deleteOld, p.tagIndex, p.sortTags, p.launcher);
    ReloadPlan plan = PlanReload(cat, bar, file);
    Paired again = Alternate(
        3,
        [&] {
            double t = Now();
            ReloadCatalogue(cat, bar, file);
            return Now() - t;
        },
        [&] { return BareReload(plan, bar, file); });
    char what[96];
    wsprintfA(what, "%d items: reload, icons found before", count);
    PrintPaired(what, again);
}

} // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench");

    LoadAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));

    printf("Layout \"%s\"\n", kLayout);
    const int sizes[] = {100, 1000, 5000};
    printf("Items without a command (app icon), 5 rounds (3 at 5000), median of 20 refreshes:\n");
    PrintPairedHeader();
    for (int count : sizes)
        BenchWithoutIcons(count, bar, cat);
    BenchDistinctTags(bar, cat);
    printf("Items started from C:\\windows\\system32\\notepad.exe:\n");
    PrintPairedHeader();
    for (int count : sizes)
        BenchWithIcons(count, bar, cat);

    LeaveScratchFolder(&folder);
    return 0;
}
