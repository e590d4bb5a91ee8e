// Pieces the benchmark programs share: a scratch folder as the current
// directory, a millisecond clock and medians, the app icon and menu bar as
// the main window has them, and writing a generated settings file whole.
#ifndef KIVO_BENCH_SUPPORT_H
#define KIVO_BENCH_SUPPORT_H

#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "resources/ids.h"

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

// The app icon items without one fall back on, as the main window loads it.
inline void LoadAppIcon()
{
    g_appIcon = (HICON)LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0);
}

// The main window's menu bar, loaded from its resource.
inline HMENU LoadMenuBar()
{
    return LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDM_MAIN));
}

// Writes text as the whole of file, replacing what was there.
inline void WriteWholeFile(const char *file, const std::string &text)
{
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD done = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &done, NULL);
    CloseHandle(h);
}

#endif
