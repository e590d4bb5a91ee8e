// Test helper started by the launcher tests: writes down how it was started.
//
// The record goes next to the program itself, "<exe path>.out", so it does not
// depend on the command line, the working directory or the environment, which
// are what the tests vary. Tests copy the program into their own folder, so each
// copy has its own record. The record is written to a scratch file and renamed
// at the end: once "<exe>.out" exists it is complete.
//
// Layout: fields ended by NUL bytes, in this order: command line, current
// directory, wShowWindow, dwFlags (both decimal), process id, then the whole
// environment block as GetEnvironmentStringsA gives it (entries ended by NUL,
// the block by one more NUL).
#include <windows.h>

#include <stdio.h>
#include <string>

static void Field(std::string *out, const char *text)
{
    out->append(text);
    out->push_back('\0');
}

static void Number(std::string *out, unsigned long value)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%lu", value);
    Field(out, buf);
}

int main()
{
    std::string record;
    Field(&record, GetCommandLineA());

    char dir[32768];
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    Field(&record, n && n < sizeof dir ? dir : "");

    STARTUPINFOA si;
    GetStartupInfoA(&si);
    Number(&record, si.wShowWindow);
    Number(&record, si.dwFlags);
    Number(&record, GetCurrentProcessId());

    char *env = GetEnvironmentStringsA();
    if (env) {
        const char *p = env;
        while (*p) {
            size_t len = strlen(p);
            record.append(p, len + 1);
            p += len + 1;
        }
        FreeEnvironmentStringsA(env);
    }
    record.push_back('\0');

    char self[MAX_PATH];
    DWORD len = GetModuleFileNameA(NULL, self, MAX_PATH - 8);
    if (!len || len >= MAX_PATH - 8)
        return 2;
    std::string done = std::string(self) + ".out";
    std::string scratch = std::string(self) + ".tmp";

    HANDLE h = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(h, record.data(), (DWORD)record.size(), &written, NULL);
    CloseHandle(h);
    if (!ok || written != record.size())
        return 4;
    return MoveFileExA(scratch.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
