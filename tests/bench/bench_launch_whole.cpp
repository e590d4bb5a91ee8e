// Times a whole launch: StartItem creating a child process (this program,
// which exits at once) and recording the counters as one change that
// replaces Kivo.ini, for a 1,500-item file. Paired with two bare loops: the
// same process creation with the two counter writes made in place (what the
// replacing change costs), and the same calls the change makes (BareChange:
// the file read, a new copy written, its names read, two writes, flush, the
// copy and the file read again, the replacing move). Beside them, for
// reference: the two counters patched by hand into the file's bytes, read
// once, and written, flushed and moved (BarePatch).
// On both sides the counters are written while the child starts, and the
// child's end is waited for outside the figures.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "launcher/launch.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

void WriteSettings(int count)
{
    std::string text = "[Kivo]\r\nmenu=0\r\n";
    char buf[256];
    for (int i = 0; i < count; i++) {
        int n = wsprintfA(buf, "[item %05d]\r\ncmd=C:\\windows\\system32\\notepad.exe\r\ntag=group%d\r\ntime=%d\r\nlast=%d\r\n",
                          i, i % 50, i % 17 + 1, 1700000000 + i);
        text.append(buf, n);
    }
    WriteWholeFile(SETTINGS_FILE, text);
}

// Starts the child as Kivo does; its end is waited for once the counters
// are written, as Kivo's child still starts while Kivo writes them.
double BareStart(const std::string &line, const char *dir, HANDLE *process)
{
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi;
    double t = Now();
    if (!CreateProcessA(NULL, buf.data(), NULL, NULL, FALSE, 0, NULL, dir, &si, &pi))
        Fail("CreateProcessA");
    CloseHandle(pi.hThread);
    *process = pi.hProcess;
    return Now() - t;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "child") == 0)
        return 0;
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof self);
    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-launch-whole");
    const int count = 1500;
    WriteSettings(count);

    Item item = {};
    item.name = (char *)"item 00700";
    item.cmd = self;
    item.line = (char *)"child";
    item.show = SW_SHOW;
    std::string line = "\"" + std::string(self) + "\" child";
    std::string dir = DirName(self);
    int now = 1800000000, r = 0;

    printf("A whole launch, %d items\n", count);
    PrintPairedHeader();
    // Each round begins on a file dated back, outside the figures: the last
    // round (the bare one, say) wrote it a moment ago, and a change waits for
    // a file another program wrote a moment ago to hold still.
    auto kivo = [&] {
        HANDLE process = NULL;
        AgeFile(SETTINGS_FILE);
        double t = Now();
        LaunchOutcome outcome = StartItem(&item, SETTINGS_FILE, (int)time(NULL), &process);
        double ms = Now() - t;
        if (!outcome.started || !process)
            Fail("StartItem");
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
        return ms;
    };
    // The bare launch: the same process creation, then the counters either
    // written in place or through the change's calls.
    auto bare = [&](bool replacing) {
        char time[16], last[16];
        wsprintfA(time, "%d", item.time + 1);
        wsprintfA(last, "%d", now + r++);
        HANDLE process = NULL;
        AgeFile(SETTINGS_FILE);
        double ms = BareStart(line, dir.c_str(), &process);
        double t = Now();
        if (replacing) {
            std::vector<BareWrite> writes = {{item.name, "time", time}, {item.name, "last", last}};
            BareChange(SETTINGS_FILE, [&](const char *copy) { BareOverwrites(writes, copy); });
        } else {
            WritePrivateProfileStringA(item.name, "time", time, SETTINGS_FILE);
            WritePrivateProfileStringA(item.name, "last", last, SETTINGS_FILE);
        }
        ms += Now() - t;
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
        return ms;
    };
    Paired inPlace = Alternate(21, kivo, [&] { return bare(false); });
    PrintPaired("launch, counters replacing / written in place", inPlace);
    Paired same = Alternate(21, kivo, [&] { return bare(true); });
    PrintPaired("launch, counters replacing / the same calls bare", same);
    std::vector<double> patched;
    for (int i = 0; i < 21; i++) {
        AgeFile(SETTINGS_FILE);
        patched.push_back(BarePatch({{item.name, "time", std::to_string(item.time + 1)},
                                     {item.name, "last", std::to_string(now + r++)}}));
    }
    PrintReference("the counters patched by hand", patched);

    LeaveScratchFolder(&folder);
    return 0;
}
