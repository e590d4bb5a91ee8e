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

#endif
