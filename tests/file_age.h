// Dating a file back, shared by the unit tests and the benchmarks: a file
// written in the last seconds is parsed again on every profile call under Wine.
#ifndef KIVO_FILE_AGE_H
#define KIVO_FILE_AGE_H

#include <windows.h>

// Sets the last write time of name an hour back.
inline void AgeFile(const char *name)
{
    HANDLE h = CreateFileA(name, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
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

#endif
