// Times the launch path without the child: composing the command line,
// working directory and environment, recording the counters in the settings
// file, and the refresh after a launch (re-sort, replace the launcher menu),
// for catalogues of several sizes.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"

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

    const int launches = 40;
    std::vector<double> compose, record, refresh, total;
    int now = 1800000000;
    for (int r = 0; r < launches; r++) {
        // An item from the far end of the order, so every launch moves one.
        Item *item = cat->items[count - 1 - (r * 37) % count];
        double t0 = Now();
        std::string line = ComposeCommandLine(item->cmd, item->line);
        char dir[MAX_PATH];
        WorkingDirectory(item, dir);
        std::vector<char> env;
        BuildEnvironmentBlock(item->env, &env);
        double t1 = Now();
        RecordLaunch(item, now + r, SETTINGS_FILE);
        double t2 = Now();
        RefreshAfterLaunch(cat, bar);
        double t3 = Now();
        compose.push_back(t1 - t0);
        record.push_back(t2 - t1);
        refresh.push_back(t3 - t2);
        total.push_back(t3 - t0);
    }
    printf("%5d items: launch path %7.3f ms  (compose %6.3f, record counters %7.3f, re-sort and replace menu %7.3f)\n",
           count, Median(total), Median(compose), Median(record), Median(refresh));
    fflush(stdout);
}

} // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-launch");

    LoadAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));

    printf("Median of 40 launches per size, no child started; layout \"%s\"\n", kLayout);
    const int sizes[] = {100, 1000, 5000};
    for (int count : sizes)
        Bench(count, bar, cat);

    LeaveScratchFolder(&folder);
    return 0;
}
