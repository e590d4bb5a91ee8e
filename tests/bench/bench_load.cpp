// How long loading the catalogue and saving an item take at 100 to 5,000 items,
// with the profile reads and the icon resolution measured apart.
#include "catalogue/icons.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "bench_support.h"

// Dates a file an hour back, as a settings file not written in the last
// seconds (the profile functions parse a freshly written file on every call).
static void AgeFile(const char *name)
{
    HANDLE h = CreateFileA(name, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 3600ULL * 10000000ULL;
    FILETIME past = {t.LowPart, t.HighPart};
    SetFileTime(h, NULL, NULL, &past);
    CloseHandle(h);
}

// A catalogue as users keep them: a third start a real program, a third name
// a library icon, a third start programs that are not there.
static void WriteCatalogue(const char *file, int items)
{
    std::string ini = "[Kivo]\r\nmenu=0123\r\ncustom=工具|游戏\r\n";
    char section[512];
    for (int i = 0; i < items; i++) {
        const char *cmd = i % 3 == 0 ? "C:\\windows\\notepad.exe" : "C:\\Apps\\程序\\prog.exe";
        wsprintfA(section, "[项目 %d]\r\ncmd=%s\r\nline=-n %d\r\ntag=工具|tag%d\r\n%stime=%d\r\nlast=%d\r\n", i, cmd, i,
                  i % 40, i % 3 == 1 ? "icon=shell32.dll,3\r\n" : "", i % 50 + 1, 1700000000 + i);
        ini += section;
    }
    WriteWholeFile(file, ini);
}

struct LoadFigures {
    int items;
    double load, reads, icons;
};

static LoadFigures MeasureLoad(int items, bool fresh)
{
    LoadFigures f = {items, 0, 0, 0};
    WriteCatalogue(SETTINGS_FILE, items);
    if (!fresh)
        AgeFile(SETTINGS_FILE);
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    double t = Now();
    LoadCatalogue(cat, SETTINGS_FILE);
    f.load = Now() - t;
    f.items = 0;
    while (cat->items[f.items])
        f.items++;

    // The same reads without the icons: the section names and ReadItem.
    std::vector<char> names(SECTION_NAMES_SIZE, '\0');
    std::vector<Item *> read;
    t = Now();
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, SETTINGS_FILE);
    for (const char *name : WholeSectionNames(names.data(), count, SECTION_NAMES_SIZE)) {
        if (strcmp(name, APP_SECTION) != 0)
            read.push_back(ReadItem(name, SETTINGS_FILE));
    }
    f.reads = Now() - t;

    // The icons alone.
    t = Now();
    for (Item *item : read)
        item->hicon = LoadItemIcon(item->icon ? item->icon : item->cmd);
    f.icons = Now() - t;

    // Icons are shared by spec for the whole run, so none is released here.
    free(cat);
    return f;
}

// Mean time of one save of an item at 1,000 items.
static double MeasureSave(Item *item, bool change, int rounds)
{
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        if (change)
            item->time++;
        AgeFile(SETTINGS_FILE);
        double t = Now();
        SaveItem(item, SETTINGS_FILE);
        total += Now() - t;
    }
    return total / rounds;
}

// The ten writes as they would be made without comparing first.
static double MeasurePlainWrites(const Item *item, int rounds)
{
    char value[16];
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        AgeFile(SETTINGS_FILE);
        double t = Now();
        const char *n = item->name;
        WritePrivateProfileStringA(n, "cmd", item->cmd, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "line", item->line, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "path", item->path, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "env", item->env, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "tag", item->tag, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "icon", item->icon, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "show", NULL, SETTINGS_FILE);
        WritePrivateProfileStringA(n, "custom", NULL, SETTINGS_FILE);
        wsprintfA(value, "%d", item->time);
        WritePrivateProfileStringA(n, "time", value, SETTINGS_FILE);
        wsprintfA(value, "%d", item->last);
        WritePrivateProfileStringA(n, "last", value, SETTINGS_FILE);
        total += Now() - t;
    }
    return total / rounds;
}

int main()
{
    LoadAppIcon();

    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench");

    printf("LoadCatalogue (file not written in the last seconds)\n");
    printf("%8s %12s %12s %12s %12s %10s\n", "items", "load ms", "reads ms", "icons ms", "per item ms", "reads/item");
    for (int items : {100, 1000, 5000}) {
        LoadFigures f = MeasureLoad(items, false);
        printf("%8d %12.1f %12.1f %12.1f %12.3f %10.3f\n", f.items, f.load, f.reads, f.icons, f.load / f.items,
               f.reads / f.items);
    }
    LoadFigures fresh = MeasureLoad(1000, true);
    printf("%8d %12.1f %12.1f %12.1f %12.3f %10.3f   (just written)\n", fresh.items, fresh.load, fresh.reads,
           fresh.icons, fresh.load / fresh.items, fresh.reads / fresh.items);

    WriteCatalogue(SETTINGS_FILE, 1000);
    AgeFile(SETTINGS_FILE);
    Item *item = ReadItem("项目 500", SETTINGS_FILE);
    printf("\nSaveItem at 1,000 items (mean of 20)\n");
    printf("%-34s %10.2f ms\n", "unchanged item", MeasureSave(item, false, 20));
    printf("%-34s %10.2f ms\n", "changed item (time)", MeasureSave(item, true, 20));
    printf("%-34s %10.2f ms\n", "ten plain writes, same values", MeasurePlainWrites(item, 20));

    LeaveScratchFolder(&folder);
    return 0;
}
