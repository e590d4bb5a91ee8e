// How long loading the catalogue and saving an item take at 100 to 5,000 items,
// each next to a bare loop of the same platform calls, and what the icons of
// programs that are not there cost a load.
#include "catalogue/icons.h"
#include "settings/profile.h"
#include "catalogue/records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "bench_bare.h"
#include "bench_support.h"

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

static Catalogue *NewCatalogue()
{
    return (Catalogue *)calloc(1, sizeof(Catalogue));
}

static int ItemCount(const Catalogue *cat)
{
    int n = 0;
    while (cat->items[n])
        n++;
    return n;
}

static int MissingItems(const Catalogue *cat)
{
    int n = 0;
    for (int i = 0; cat->items[i]; i++)
        n += cat->items[i]->hicon == NULL;
    return n;
}

// LoadCatalogue against the bare loop of its calls. A file not written in the
// last seconds unless fresh; a fresh file is written again before each load.
// Records and icons are kept for the whole run, as Kivo keeps them.
static void BenchLoad(int items, bool fresh, int rounds)
{
    WriteCatalogue(SETTINGS_FILE, items);
    AgeFile(SETTINGS_FILE);
    Catalogue *first = NewCatalogue();
    LoadCatalogue(first, SETTINGS_FILE);        // the icons found are shared from here on
    LoadPlan plan = PlanLoad(SETTINGS_FILE, first);
    if (ItemCount(first) != items || plan.sections.size() != (size_t)items)
        Fail("the load did not give every item");
    auto prepare = [&] {
        if (fresh)
            WriteCatalogue(SETTINGS_FILE, items);
    };
    Paired p = Alternate(
        rounds,
        [&] {
            prepare();
            Catalogue *cat = NewCatalogue();
            double t = Now();
            LoadCatalogue(cat, SETTINGS_FILE);
            double ms = Now() - t;
            free(cat);
            return ms;
        },
        [&] {
            prepare();
            return BareLoad(plan, SETTINGS_FILE);
        });
    char what[96];
    wsprintfA(what, "%d items%s", items, fresh ? ", file just written" : "");
    PrintPaired(what, p);
    free(first);
}

// What the icons of programs that are not there cost a load: Kivo looks for
// each missing spec once per load (a program may be installed later); looking
// for it once per item naming it would cost a look-up for each of those items.
static void BenchMissingIcons(int items)
{
    WriteCatalogue(SETTINGS_FILE, items);
    AgeFile(SETTINGS_FILE);
    Catalogue *cat = NewCatalogue();
    LoadCatalogue(cat, SETTINGS_FILE);
    LoadPlan plan = PlanLoad(SETTINGS_FILE, cat);
    int missing = MissingItems(cat);
    if (plan.missingFiles.empty() || missing == 0)
        Fail("no item of the catalogue names a missing program");
    std::vector<double> once;
    for (int r = 0; r < 5; r++)
        once.push_back(BareMissingIcons(plan) / plan.missingFiles.size());
    double each = Median(once);
    printf("  %d items, %d of them naming %d missing programs: one look-up %.3f ms; Kivo makes %d per load (%.2f ms),\n"
           "  one per item would be %d (%.2f ms)\n",
           items, missing, (int)plan.missingFiles.size(), each, (int)plan.missingFiles.size(),
           each * plan.missingFiles.size(), missing, each * missing);
    fflush(stdout);
    free(cat);
}

// SaveItem at 1,000 items against its calls made bare: the key names, a read
// of each listed key, and the writes of the keys that differ.
static void BenchSave(bool change, int rounds)
{
    WriteCatalogue(SETTINGS_FILE, 1000);
    Item *item = ReadItem("项目 500", SETTINGS_FILE);
    SaveItem(item, SETTINGS_FILE);
    static const char *const textKeys[] = {"cmd", "line", "path", "env", "tag", "icon"};
    static const char *const intKeys[] = {"show", "custom", "time", "last"};
    std::vector<char> list(4096);
    DWORD n = GetPrivateProfileStringA(item->name, NULL, "", list.data(), (DWORD)list.size(), SETTINGS_FILE);
    std::vector<const char *> listed;
    for (const char *k : textKeys)
        for (DWORD pos = 0; pos < n && list[pos]; pos += (DWORD)strlen(&list[pos]) + 1)
            if (lstrcmpiA(&list[pos], k) == 0)
                listed.push_back(k);
    for (const char *k : intKeys)
        for (DWORD pos = 0; pos < n && list[pos]; pos += (DWORD)strlen(&list[pos]) + 1)
            if (lstrcmpiA(&list[pos], k) == 0)
                listed.push_back(k);
    Paired p = Alternate(
        rounds,
        [&] {
            if (change)
                item->time++;
            AgeFile(SETTINGS_FILE);
            double t = Now();
            SaveItem(item, SETTINGS_FILE);
            return Now() - t;
        },
        [&] {
            char value[VALUE_SIZE];
            if (change)
                item->time++;
            wsprintfA(value, "%d", item->time);
            std::string time = value;
            AgeFile(SETTINGS_FILE);
            double t = Now();
            GetPrivateProfileStringA(item->name, NULL, "", list.data(), (DWORD)list.size(), SETTINGS_FILE);
            for (const char *k : listed)
                GetPrivateProfileStringA(item->name, k, "\n#", value, VALUE_SIZE, SETTINGS_FILE);
            if (change)
                WritePrivateProfileStringA(item->name, "time", time.c_str(), SETTINGS_FILE);
            return Now() - t;
        });
    PrintPaired(change ? "changed item (time)" : "unchanged item", p);
}

// For scale: the ten writes as they would be made without comparing first.
static double MeasurePlainWrites(const Item *item, int rounds)
{
    char value[16];
    std::vector<double> times;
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
        times.push_back(Now() - t);
    }
    return Median(times);
}

int main()
{
    LoadAppIcon();

    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench");

    printf("LoadCatalogue (a third of the items name a missing program)\n");
    PrintPairedHeader();
    BenchLoad(100, false, 9);
    BenchLoad(1000, false, 7);
    BenchLoad(5000, false, 3);
    BenchLoad(100, true, 5);
    printf("Icons of missing programs\n");
    BenchMissingIcons(1000);

    printf("\nSaveItem at 1,000 items\n");
    PrintPairedHeader();
    BenchSave(false, 15);
    BenchSave(true, 15);
    WriteCatalogue(SETTINGS_FILE, 1000);
    Item *item = ReadItem("项目 500", SETTINGS_FILE);
    printf("  %-44s %9.3f ms (median of 15)\n", "for scale: ten plain writes, same values", MeasurePlainWrites(item, 15));

    LeaveScratchFolder(&folder);
    return 0;
}
