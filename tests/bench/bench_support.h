// Pieces the benchmark programs share: a scratch folder as the current
// directory, a millisecond clock and medians, the main window's parts
// (main_window_parts.h), writing a generated settings file whole, and the
// pairing of each of Kivo's figures with a bare loop of the same platform
// calls, run in turn in the same process.
#ifndef KIVO_BENCH_SUPPORT_H
#define KIVO_BENCH_SUPPORT_H

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/icons.h"
#include "resources/ids.h"
#include "../file_age.h"
#include "../unit/main_window_parts.h"

// Milliseconds from the performance counter.
inline double Now()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A folder of its own under %TEMP% for one run, so "./Kivo.ini" is the
// benchmark's file and never the user's.
struct ScratchFolder {
    char dir[MAX_PATH];
    char previous[MAX_PATH];
};

// Creates "<temp><name>-<pid>" and makes it the current directory.
inline void EnterScratchFolder(ScratchFolder *folder, const char *name)
{
    char base[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder->previous);
    GetTempPathA(MAX_PATH, base);
    wsprintfA(folder->dir, "%s%s-%u", base, name, GetCurrentProcessId());
    CreateDirectoryA(folder->dir, NULL);
    SetCurrentDirectoryA(folder->dir);
}

// Removes the settings file and the folder, back in the directory of before.
inline void LeaveScratchFolder(const ScratchFolder *folder)
{
    DeleteFileA(SETTINGS_FILE);
    SetCurrentDirectoryA(folder->previous);
    RemoveDirectoryA(folder->dir);
}

// Writes text as the whole of file, replacing what was there.
inline void WriteWholeFile(const char *file, const std::string &text)
{
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD done = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &done, NULL);
    CloseHandle(h);
}

// Stops the benchmark with a message and a failing exit status: a benchmark
// that could not do its work must not print figures as if it had.
inline void Fail(const char *what)
{
    fprintf(stderr, "benchmark failed: %s\n", what);
    fflush(stdout);
    exit(1);
}

// Kivo's times and the bare loop's, in milliseconds, one of each per round.
struct Paired {
    std::vector<double> kivo, bare;
};

// Runs kivo() and bare() in turn, rounds times each, the one that goes first
// changing every round. Each returns the milliseconds it measured, so that
// setting up (writing a file, opening a dialog) stays out of the figures.
template <typename Kivo, typename Bare> Paired Alternate(int rounds, Kivo kivo, Bare bare)
{
    Paired p;
    for (int r = 0; r < rounds; r++) {
        if (r % 2 == 0) {
            p.kivo.push_back(kivo());
            p.bare.push_back(bare());
        } else {
            p.bare.push_back(bare());
            p.kivo.push_back(kivo());
        }
    }
    return p;
}

inline double Min(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// One line: Kivo's min and median, the bare loop's, and Kivo's over bare's.
inline void PrintPaired(const char *what, const Paired &p)
{
    double km = Median(p.kivo), bm = Median(p.bare);
    printf("  %-50s Kivo %9.3f / %9.3f  bare %9.3f / %9.3f  ratio %5.2f / %5.2f  (%d rounds)\n", what, Min(p.kivo), km,
           Min(p.bare), bm, Min(p.bare) > 0 ? Min(p.kivo) / Min(p.bare) : 0.0, bm > 0 ? km / bm : 0.0,
           (int)p.kivo.size());
    fflush(stdout);
}

inline void PrintPairedHeader()
{
    printf("  %-50s      %9s / %9s       %9s / %9s        %5s / %5s\n", "(ms)", "min", "median", "min", "median",
           "min", "med");
}

// The names UserCatalogue's items start with, one for each of its kinds.
inline const char *const kUserNames[8] = {"微信 WeChat 工作版", "Visual Studio Code — 项目", "记事本 Notepad 草稿",
                                          "命令提示符 cmd 管理员", "注册表编辑器 Regedit", "每周报告 Weekly Report",
                                          "照片 Photos 2024 春节", "远程桌面 RDP 服务器"};

// A catalogue of count items as users keep them: long names that mix
// Chinese and Latin, programs that are there (system programs of the
// prefix, some quoted with their own parameters), programs that are not,
// documents and folders, icons from libraries and programs, parameters,
// working folders, tags and counters; every 25th item custom. The layout
// shows recent items, custom ones and the tags.
inline std::string UserCatalogue(int count)
{
    static const char *const kCommands[] = {
        "C:\\windows\\system32\\notepad.exe", "\"C:\\windows\\system32\\cmd.exe\" /k title 工作",
        "C:\\windows\\regedit.exe", "\"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe\"",
        "D:\\文档\\报告\\每周报告 第%d期.docx", "C:\\windows\\system32\\winecfg.exe",
        "E:\\照片\\2024\\春节 %d", "C:\\Users\\用户\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe"};
    static const char *const kIcons[] = {"", "C:\\windows\\system32\\shell32.dll,%d", "", "C:\\windows\\regedit.exe",
                                         "", "shell32.dll,-%d", "", "C:\\windows\\system32\\imageres.dll,%d"};
    std::string ini = "[Kivo]\r\nmenu=00000000001111111111722222222223333333333384\r\ncustom=工具|办公|开发\r\n";
    char buf[2048], cmd[512], icon[256];
    for (int i = 0; i < count; i++) {
        int kind = i % 8;
        wsprintfA(cmd, kCommands[kind], i);
        wsprintfA(icon, kIcons[kind], i % 60);
        int n = wsprintfA(buf,
                          "[%s %05d]\r\ncmd=%s\r\nline=--profile \"D:\\用户\\文档\\项目 %d\"\r\n"
                          "path=D:\\工作区\\项目 %d\r\ntag=工具|办公|分组%d\r\n%s%s%s"
                          "show=%d\r\ntime=%d\r\nlast=%d\r\n",
                          kUserNames[kind], i, cmd, i, i, i % 40, *icon ? "icon=" : "", icon, *icon ? "\r\n" : "",
                          i % 3 == 0 ? 3 : 1, i % 97 + 1, 1700000000 + (i * 7919) % 31536000);
        ini.append(buf, n);
        if (i % 25 == 0) {
            n = wsprintfA(buf, "custom=%d\r\n", i / 25 + 1);
            ini.append(buf, n);
        }
    }
    return ini;
}

// The section name of the index-th item of UserCatalogue.
inline std::string UserItemName(int index)
{
    char name[128];
    wsprintfA(name, "%s %05d", kUserNames[index % 8], index);
    return name;
}

#endif
