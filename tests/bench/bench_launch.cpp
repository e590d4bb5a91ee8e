// Times a launch, for catalogues of several sizes, each figure next to a bare
// side run in turn with Kivo's:
// - compose: Kivo's command line, working directory and environment block
//   (ComposeCommandLine, WorkingDirectory, BuildEnvironmentBlock); bare: the
//   same text work done plainly (BareCompose), buffers made inside the timer.
//   Each side: one GetFullPathNameA, one CharNextA per character of the
//   command, and for an item with an environment one ExpandEnvironmentStringsA,
//   one MultiByteToWideChar and one CharNextA per character of the expanded
//   text.
// - record counters: RecordLaunch; bare: the two values formatted and written
//   through the calls of a change (BareRecord, BareChange): the file checked
//   for writing and resolved, read whole twice (before and after), a new copy
//   written and dated, its section names and last section read, two
//   WritePrivateProfileStringA on the copy, one flush, the copy read whole,
//   one MoveFileExA, and the name conversions of the names folded.
//   Beside it, for reference: the same two values patched by hand into the
//   file's bytes, read once, and written, flushed and moved (BarePatch): what
//   a launch would cost if the file were not read through the profile
//   functions.
// - re-sort and replace the launcher menu: RefreshAfterLaunch with the
//   launched item; bare: the same launcher menu built entry by entry from a
//   plan (one InsertMenuItemA per entry, the old popup removed, the new one
//   inserted). Kivo's side adds the moving of the launched item into place.
// - whole launch: an item command sent to the real main window, which starts
//   a real child process (this program with --child), writes the counters,
//   re-sorts and replaces the launcher menu; bare: the same child started with
//   the same command line, folder and start-up information, then the same two
//   writes through the change (BareLaunch). Each side: one CreateProcessA,
//   two CloseHandle, the change's calls; Kivo's side adds the composing (one
//   GetFullPathNameA) and the refresh above (the menu bar is redrawn only
//   while the main window shows, and it stays hidden here). The child
//   ends before the next round, outside the figures.
// The call counts are checked by the unit tests
// (LaunchBenchmark.BareSidesMakeKivosCalls).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "menus/menu_entry.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"
#include "shell/main_window.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

const char kLayout[] = "00000000000000000000" "7" "1111111111" "7" "2222222222" "84";
const char kChildMutex[] = "kivo-bench-launch-child";
const char kChildStarted[] = "kivo-bench-launch-started";
const double kDeadlineMs = 60000;

// The child: holds the mutex until it ends, so the parent sees it gone.
int RunChild()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kChildMutex);
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildStarted);
    if (!mutex || !started)
        return 1;
    WaitForSingleObject(mutex, (DWORD)kDeadlineMs);
    SetEvent(started);
    return 0;
}

struct ChildWatch {
    HANDLE mutex, started;
};

ChildWatch WatchChildren()
{
    ChildWatch w = {CreateMutexA(NULL, FALSE, kChildMutex), CreateEventA(NULL, TRUE, FALSE, kChildStarted)};
    if (!w.mutex || !w.started)
        Fail("could not make the child's mutex and event");
    return w;
}

// Waits until the child of the last launch has started and ended.
void AwaitChild(const ChildWatch &w)
{
    if (WaitForSingleObject(w.started, (DWORD)kDeadlineMs) != WAIT_OBJECT_0)
        Fail("the launched child did not start");
    DWORD got = WaitForSingleObject(w.mutex, (DWORD)kDeadlineMs);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED)
        Fail("the launched child did not end");
    ReleaseMutex(w.mutex);
    ResetEvent(w.started);
}

std::string SelfPath()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    return self;
}

// count items with parameters, tags and counters, every 25th custom. Their
// command is cmd; every third has an environment that refers to the
// launcher's PATH, unless the items start the child (which needs no block).
void WriteSettings(const char *file, int count, const std::string &cmd, const char *line, bool envs)
{
    // No Start menu reading: its thread would share the benchmark's CPU
    // with the launches measured.
    std::string text = "[Kivo]\r\nstartmenu=0\r\nmenu=";
    text += kLayout;
    text += "\r\ncustom=group3|group1\r\n";
    char buf[1024];
    for (int i = 0; i < count; i++) {
        int n = wsprintfA(buf,
                          "[item %05d]\r\ncmd=%s\r\nline=%s\r\n"
                          "tag=group%d|kind%d\r\ntime=%d\r\nlast=%d\r\n%s",
                          i, cmd.c_str(), line, i % 50, i % 10, i % 17 + 1, 1700000000 + (i * 7919) % 31536000,
                          envs && i % 3 == 0 ? "env=PATH=%PATH%;C:\\bin|LANG=zh_CN\r\n" : "");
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
    WriteSettings(SETTINGS_FILE, count, "C:\\windows\\system32\\notepad.exe", "file.txt", true);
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
            return BareCompose(item->cmd, item->line, item->env);
        });
    PrintPaired("compose (full path, environment)", compose);

    // Each launch writes the file, so every profile call after it parses the
    // file again: that is what a launch costs in use. Each round begins on the
    // file dated back, outside the figures: a change waits for a file another
    // program (here the other side) wrote a moment ago to hold still.
    Paired record = Alternate(
        launches,
        [&] {
            Item *item = pick();
            AgeFile(SETTINGS_FILE);
            double t = Now();
            RecordLaunch(item, now + r, SETTINGS_FILE);
            return Now() - t;
        },
        [&] {
            Item *item = pick();
            AgeFile(SETTINGS_FILE);
            return BareRecord(item->name, item->time + 1, now + r, SETTINGS_FILE);
        });
    PrintPaired("record counters (two writes)", record);
    std::vector<double> patched;
    for (int i = 0; i < launches; i++) {
        Item *item = pick();
        patched.push_back(BarePatch({{item->name, "time", std::to_string(item->time + 1)},
                                     {item->name, "last", std::to_string(now + r)}}));
    }
    PrintReference("record counters patched by hand", patched);

    // The bare loop builds the launcher menu Kivo built, entry by entry. The
    // menus replaced are released after each round, outside the figures.
    Paired refresh = Alternate(
        launches,
        [&] {
            Item *item = pick();
            item->last = now + 100 + r;
            double t = Now();
            RefreshAfterLaunch(cat, bar, item);
            double ms = Now() - t;
            ReleaseRetiredMenus();
            return ms;
        },
        [&] {
            pick();
            MenuPlan plan = PlanMenus({GetSubMenu(bar, BAR_LAUNCHER)}, {CurrentTagMenu(bar)});
            double t = Now();
            HMENU old = GetSubMenu(bar, BAR_LAUNCHER);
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

// Whole launches through the real main window, against the bare start of the
// same child with the same two writes.
void BenchWholeLaunch(int count, const ChildWatch &watch)
{
    const std::string self = SelfPath();
    WriteSettings(SETTINGS_FILE, count, self, "--child", false);
    HWND main = CreateMainWindow(GetModuleHandleA(NULL));
    if (!main)
        Fail("the main window could not be created");
    if (!g_catalogue.items[count - 1])
        Fail("the main window loaded no catalogue");
    const std::string line = ComposeCommandLine(QuotedCommand(self.c_str()).c_str(), "--child");
    char dir[MAX_PATH];
    WorkingDirectory(g_catalogue.items[0], dir);

    int r = 0;
    auto pick = [&] { return g_catalogue.items[count - 1 - (r++ * 37) % count]; };
    Paired p = Alternate(
        15,
        [&] {
            Item *item = pick();
            int before = item->time;
            AgeFile(SETTINGS_FILE);
            double t = Now();
            SendMessageA(main, WM_COMMAND, ItemCommand(item), 0);
            double ms = Now() - t;
            if (item->time != before + 1)
                Fail("the main window's launch did not count");
            AwaitChild(watch);
            ReleaseRetiredMenus();
            return ms;
        },
        [&] {
            Item *item = pick();
            AgeFile(SETTINGS_FILE);
            double ms = BareLaunch(line.c_str(), dir, item->show, item->name, item->time + 1, 1800000000 + r,
                                   SETTINGS_FILE);
            AwaitChild(watch);
            return ms;
        });
    char what[96];
    wsprintfA(what, "%d items: whole launch of a child", count);
    PrintPaired(what, p);
    DestroyWindow(main);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--child") == 0)
        return RunChild();

    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-launch");

    LoadAppIcon();
    HMENU bar = LoadMenuBar();
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));

    printf("Launch path, layout \"%s\"\n", kLayout);
    PrintPairedHeader();
    const int sizes[] = {100, 1000, 5000};
    for (int count : sizes)
        Bench(count, bar, cat);

    printf("Whole launches from the main window (a child started and counted)\n");
    PrintPairedHeader();
    InitControlClasses();
    ChildWatch watch = WatchChildren();
    for (int count : {100, 1000})
        BenchWholeLaunch(count, watch);

    LeaveScratchFolder(&folder);
    return 0;
}
