// Times the launch path without the child: composing the command line,
// working directory and environment, recording the counters in the settings
// file, and the refresh after a launch (re-sort, replace the launcher menu),
// for catalogues of several sizes.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/settings.h"
#include "launcher/launch.h"
#include "menus/layout_menu.h"
#include "resources/ids.h"

namespace {

const char kLayout[] = "00000000000000000000" "7" "1111111111" "7" "2222222222" "84";

double Now()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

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
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD done = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &done, NULL);
    CloseHandle(h);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    char base[MAX_PATH], dir[MAX_PATH], previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    GetTempPathA(MAX_PATH, base);
    wsprintfA(dir, "%skivo-bench-launch-%u", base, GetCurrentProcessId());
    CreateDirectoryA(dir, NULL);
    SetCurrentDirectoryA(dir);

    g_appIcon = (HICON)LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0);
    HMENU bar = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDM_MAIN));
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));

    printf("Median of 40 launches per size, no child started; layout \"%s\"\n", kLayout);
    const int sizes[] = {100, 1000, 5000};
    for (int count : sizes)
        Bench(count, bar, cat);

    DeleteFileA(SETTINGS_FILE);
    SetCurrentDirectoryA(previous);
    RemoveDirectoryA(dir);
    return 0;
}
