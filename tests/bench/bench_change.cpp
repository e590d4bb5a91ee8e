// Times one change of Kivo.ini, for catalogues of 1,000, 5,000 and 10,000
// items as users keep them (UserCatalogue: long mixed names, real and
// missing programs, icons, parameters, folders, tags, counters; about 250
// bytes an item), each figure next to the same writes made bare, in turn,
// on the same file:
// - a launch's counters: RecordLaunch, a change of its own (the file read
//   whole once it holds still, a new copy written and dated a moment ago,
//   its section names and last section read, the two writes, the copy
//   flushed, dated again and checked through the profile functions, the
//   file read again and compared with what the copy was made of, the copy
//   moved over it); bare: CopyFileA, the same two WritePrivateProfileStringA
//   on the copy, FlushFileBuffers and MoveFileExA (BareCopyWriteMove), with
//   no check. Kivo's side is held to 1.5 times the bare one.
// - a save of one item's three changed fields (parameters, folder, window
//   mode) through SaveItemChanges in a change, as √ in the item manager
//   makes it (it compares the keys first, from what the copy's first parse
//   left); bare: the same three writes in the same way.
// Each round begins on the file dated back, outside the figures, as a
// change finds it a while after the last one (and as it must not find one
// another program wrote a moment ago, which it waits to see hold still): the
// profile functions then parse the file's copy on either side.
// Beside each, for reference only: reading the file once and writing,
// flushing and moving a copy patched by hand (BarePatch), which is what a
// change would cost if the file were not read through the profile
// functions. The first change of the run (it makes the day's backup) is
// left out of the figures.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "launcher/launch.h"
#include "settings/profile.h"
#include "settings/settings_change.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

const char kCopy[] = ".\\Kivo.ini.new";


// The calls of a change without its check: a copy, the writes, a flush and
// the move. Returns the milliseconds.
double BareCopyWriteMove(const std::vector<PatchWrite> &writes)
{
    double t = Now();
    CopyFileA(SETTINGS_FILE, kCopy, FALSE);
    for (const PatchWrite &w : writes)
        WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(), w.value.c_str(), kCopy);
    HANDLE h = CreateFileA(kCopy, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    FlushFileBuffers(h);
    CloseHandle(h);
    MoveFileExA(kCopy, SETTINGS_FILE, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    return Now() - t;
}

// The record of an item of the file, read as a load reads it.
Item *Record(int index)
{
    std::string name = UserItemName(index);
    return ReadItem(name.c_str(), SETTINGS_FILE);
}

void Bench(int count, int rounds)
{
    WriteWholeFile(SETTINGS_FILE, UserCatalogue(count));
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExA(SETTINGS_FILE, GetFileExInfoStandard, &data);
    printf("%d items, %lu bytes\n", count, (unsigned long)data.nFileSizeLow);
    int r = 0, now = 1800000000;
    auto pick = [&] { return (r++ * 7919) % count; };
    // The day's backup, outside the figures.
    Item *first = Record(0);
    RecordLaunch(first, now, SETTINGS_FILE);

    Paired launch = Alternate(
        rounds,
        [&] {
            Item *item = Record(pick());
            AgeFile(SETTINGS_FILE);
            double t = Now();
            RecordLaunch(item, now + r, SETTINGS_FILE);
            double ms = Now() - t;
            char last[16] = "";
            GetPrivateProfileStringA(item->name, "last", "", last, sizeof last, SETTINGS_FILE);
            if (atoi(last) != now + r)
                Fail("the launch's counters did not reach Kivo.ini");
            return ms;
        },
        [&] {
            int index = pick();
            AgeFile(SETTINGS_FILE);
            return BareCopyWriteMove({{UserItemName(index), "time", std::to_string(r + 200)},
                                      {UserItemName(index), "last", std::to_string(now + r)}});
        });
    PrintPaired("a launch's counters: change / copy, writes, move", launch);
    std::vector<double> patched;
    for (int i = 0; i < rounds; i++) {
        int index = pick();
        patched.push_back(BarePatch({{UserItemName(index), "time", std::to_string(r + 300)},
                                     {UserItemName(index), "last", std::to_string(now + r)}}));
    }
    PrintReference("a launch's counters patched by hand", patched);

    Paired save = Alternate(
        rounds,
        [&] {
            Item *before = Record(pick());
            AgeFile(SETTINGS_FILE);
            Item next = *before;
            std::string line = "--profile \"E:\\新文件夹\\" + std::to_string(r) + "\"";
            std::string path = "E:\\新文件夹\\" + std::to_string(r);
            next.line = (char *)line.c_str();
            next.path = (char *)path.c_str();
            // A mode the item does not have, so all three fields change.
            next.show = (signed char)(before->show == 7 ? 8 : 7);
            double t = Now();
            DWORD error = ChangeSettings(SETTINGS_FILE, [&](const char *p) { return SaveItemChanges(&next, before, p); });
            double ms = Now() - t;
            if (error)
                Fail("the item's save failed");
            return ms;
        },
        [&] {
            int index = pick();
            std::string name = UserItemName(index);
            AgeFile(SETTINGS_FILE);
            return BareCopyWriteMove({{name, "line", "--profile \"E:\\新文件夹\\" + std::to_string(r) + "\""},
                                      {name, "path", "E:\\新文件夹\\" + std::to_string(r)},
                                      {name, "show", r % 2 ? "7" : "8"}});
        });
    PrintPaired("an item's three fields saved: change / copy, writes, move", save);
    patched.clear();
    for (int i = 0; i < rounds; i++) {
        std::string name = UserItemName(pick());
        patched.push_back(BarePatch({{name, "line", "--profile \"F:\\" + std::to_string(r) + "\""},
                                     {name, "path", "F:\\" + std::to_string(r)}, {name, "show", "6"}}));
    }
    PrintReference("an item's three fields patched by hand", patched);
}

} // namespace

int main()
{
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-change");
    printf("One change of Kivo.ini against its writes made bare (copy, writes, flush, move; no check)\n");
    PrintPairedHeader();
    Bench(1000, 21);
    Bench(5000, 11);
    Bench(10000, 9);
    DeleteFileA(".\\Kivo.ini.bak");
    LeaveScratchFolder(&folder);
    return 0;
}
