// Times the launch path without the child: composing the command line,
// working directory and environment, recording the counters in the settings
// file, and the refresh after a launch (re-sort, replace the launcher menu),
// for catalogues of several sizes, each next to a bare loop of the same
// platform calls made in turn with Kivo's.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

const char kLayout[] = "00000000000000000000" "7" "1111111111" "7" "2222222222" "84";

// count items with commands, parameters, tags and counters; every third has an
// environment that refers to the launcher's PATH, every 25th is custom.
void WriteSettings(const char *file, int count)
{
    std::string text = "[Kivo]\r\nmenu=";
    text += kLayout;
    text += "\r\ncustom=group3|group1\r\n";
    char buf[512];
    for (int i = 0; i < count; i++) {
        int n = wsprintfA(buf,
                          "[item %05d]\r\ncmd=C:\\windows\\system32\\notepad.exe\r\nline=file%d.txt\r\n"
                          "tag=group%d|kind%d\r\ntime=%d\r\nlast=%d\r\n%s",
                          i, i, i % 50, i % 10, i % 17 + 1, 1700000000 + (i * 7919) % 31536000,
                          i % 3 ? "" : "env=PATH=%PATH%;C:\\bin|LANG=zh_CN\r\n");
        text.append(buf, n);
        if (i % 25 == 0) {
            n = wsprintfA(buf, "custom=%d\r\n", i / 25 + 1);
            text.append(buf, n);
        }
    }
    WriteWholeFile(file, text);
}

void Bench(int count, HMENU bar, Catalogue *cat)
{
    WriteSettings(SETTINGS_FILE, count);
    ReloadCatalogue(cat, bar, SETTINGS_FILE);
    printf("%d items\n", count);

    const int launches = 21;
    int now = 1800000000, r = 0;
    // An item from the far end of the order, so every launch moves one.
    auto pick = [&] { return cat->items[count - 1 - (r++ * 37) % count]; };

    Paired compose = Alternate(
        launches,
        [&] {
            Item *item = pick();
            double t = Now();
            std::string line = ComposeCommandLine(item->cmd, item->line);
            char dir[MAX_PATH];
            WorkingDirectory(item, dir);
            std::vector<char> env;
            BuildEnvironmentBlock(item->env, &env);
            return Now() - t;
        },
        [&] {
            Item *item = pick();
            std::string folder = DirName(item->cmd);
            std::vector<char> env(ENV_EXPAND_SIZE + 1);
            double t = Now();
            char dir[MAX_PATH];
            GetFullPathNameA(folder.c_str(), MAX_PATH, dir, NULL);
            if (item->env)
                ExpandEnvironmentStringsA(item->env, env.data(), ENV_EXPAND_SIZE);
            return Now() - t;
        });
    PrintPaired("compose (full path, environment)", compose);

    // Each launch writes the file, so every profile call after it parses the
    // file again: that is what a launch costs in use.
    Paired record = Alternate(
        launches,
        [&] {
            Item *item = pick();
            double t = Now();
            RecordLaunch(item, now + r, SETTINGS_FILE);
            return Now() - t;
        },
        [&] {
            Item *item = pick();
            char time[16], last[16];
            wsprintfA(time, "%d", item->time + 1);
            wsprintfA(last, "%d", now + r);
            double t = Now();
            WritePrivateProfileStringA(item->name, "time", time, SETTINGS_FILE);
            WritePrivateProfileStringA(item->name, "last", last, SETTINGS_FILE);
            return Now() - t;
        });
    PrintPaired("record counters (two writes)", record);

    // The bare loop builds the launcher menu Kivo built, entry by entry. The
    // menus replaced are released after each round, outside the figures.
    Paired refresh = Alternate(
        launches,
        [&] {
            pick()->last = now + 100 + r;
            double t = Now();
            RefreshAfterLaunch(cat, bar);
            double ms = Now() - t;
            ReleaseRetiredLaunchers();
            return ms;
        },
        [&] {
            pick();
            MenuPlan plan = PlanMenus({GetSubMenu(bar, 1)}, {CurrentTagMenu(bar)});
            double t = Now();
            HMENU old = GetSubMenu(bar, 1);
            RemoveMenu(bar, 1, MF_BYPOSITION);
            HMENU menu = BuildPlannedMenus(plan)[0];
            InsertMenuA(bar, 1, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)menu, "菜单");
            double ms = Now() - t;
            for (int i = GetMenuItemCount(old) - 1; i >= 0; i--)
                RemoveMenu(old, i, MF_BYPOSITION);
            DestroyMenu(old);
            return ms;
        });
    PrintPaired("re-sort and replace the launcher menu", refresh);
}

} // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-launch");

    LoadAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));

    printf("Launches without a child, layout \"%s\"\n", kLayout);
    PrintPairedHeader();
    const int sizes[] = {100, 1000, 5000};
    for (int count : sizes)
        Bench(count, bar, cat);

    LeaveScratchFolder(&folder);
    return 0;
}
