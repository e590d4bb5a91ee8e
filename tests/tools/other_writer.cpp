// Test helper: another program writing a settings file while Kivo uses it,
// the ways programs do. One command per run; exit status 0 done, 1 failed,
// 2 bad usage.
//   profile <file> <section> <key> <value>   one write through the profile functions
//   rename <file> <text>                      the file read whole, text added at its
//                                             end, saved as a new file moved over it,
//                                             as editors and sync clients save
//   churn <file> <milliseconds>               the file rewritten in place, a line added
//                                             every few milliseconds, that long
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static bool ReadAll(const char *file, std::string *text)
{
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, NULL) && got)
        text->append(buf, got);
    CloseHandle(h);
    return true;
}

static bool WriteAll(const char *file, const std::string &text, DWORD disposition)
{
    HANDLE h = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = WriteFile(h, text.data(), (DWORD)text.size(), &done, NULL) && done == text.size();
    CloseHandle(h);
    return ok;
}

static int Rename(const char *file, const char *added)
{
    std::string text;
    if (!ReadAll(file, &text))
        return 1;
    text += added;
    std::string temp = std::string(file) + ".other-save";
    if (!WriteAll(temp.c_str(), text, CREATE_ALWAYS))
        return 1;
    return MoveFileExA(temp.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

// Rewrites the file in place, truncated first, as some editors save, a line
// more each time; the last time succeeds or the command fails.
static int Churn(const char *file, DWORD ms)
{
    std::string text;
    if (!ReadAll(file, &text))
        return 1;
    for (DWORD start = GetTickCount(), n = 0; GetTickCount() - start < ms; n++) {
        char line[64];
        snprintf(line, sizeof line, "[churn %lu]\r\nk=v\r\n", (unsigned long)n);
        text += line;
        // A file held a moment by another program is written at the next turn.
        WriteAll(file, text, CREATE_ALWAYS);
        Sleep(20);      // the other program's own pace
    }
    for (DWORD start = GetTickCount(); !WriteAll(file, text, CREATE_ALWAYS); Sleep(20)) {
        if (GetTickCount() - start > 10000)
            return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "profile") == 0)
        return WritePrivateProfileStringA(argv[3], argv[4], argv[5], argv[2]) ? 0 : 1;
    if (argc == 4 && strcmp(argv[1], "rename") == 0) {
        std::string added = argv[3];
        // "\n" in the argument stands for a line end.
        for (size_t at; (at = added.find("\\n")) != std::string::npos;)
            added.replace(at, 2, "\r\n");
        return Rename(argv[2], added.c_str());
    }
    if (argc == 4 && strcmp(argv[1], "churn") == 0)
        return Churn(argv[2], (DWORD)atoi(argv[3]));
    fprintf(stderr, "usage: other_writer profile|rename|churn ...\n");
    return 2;
}
