// The settings file among the other files of its folder: links made by the
// system's ln (Wine starts Unix programs), another program that writes the
// file (tests/tools/other_writer), and the notices the settings layer tells.
#ifndef KIVO_SETTINGS_FILES_H
#define KIVO_SETTINGS_FILES_H

#include "test_support.h"
#include "../file_age.h"

#include "settings/backup.h"
#include "settings/notices.h"

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> g_notices;

inline void KeepNotice(const char *text)
{
    g_notices.push_back(text);
}

// Starts a command line in the current folder and waits up to 30 s for it
// to end; false when it could not start. Gives its exit code in code, when
// it comes back (not from a Unix program: callers wait for its effect).
inline bool RunCommand(const std::string &command, DWORD *code = NULL)
{
    std::vector<char> buf(command.begin(), command.end());
    buf.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, buf.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    if (code && !(ended && GetExitCodeProcess(pi.hProcess, code)))
        *code = (DWORD)-1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Starts a Unix command line (Wine starts Unix programs) in the current
// folder.
inline bool StartUnix(const std::string &command)
{
    return RunCommand(command);
}

// Another program writing the settings file: other_writer with arguments;
// its exit code, -1 when it did not run.
inline int RunOtherWriter(const std::string &arguments)
{
    DWORD code = (DWORD)-1;
    if (!RunCommand(std::string("\"") + KIVO_TEST_BIN + "\\other_writer.exe\" " + arguments, &code))
        return -1;
    return (int)code;
}

// Waits up to 20 s for done.
inline bool WaitFor(const std::function<bool()> &done)
{
    for (DWORD start = GetTickCount(); !done(); Sleep(20)) {
        if (GetTickCount() - start > 20000)
            return false;
    }
    return true;
}

// A fresh run's settings layer for each test, its notices kept.
class SettingsFileTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        g_notices.clear();
        ForgetBackups();
        SetSettingsNoticeSink(KeepNotice);
    }
    void TearDown() override
    {
        SetSettingsNoticeSink(NULL);
        TempDirTest::TearDown();
    }
    static bool Exists(const char *name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }
    // A link named link to target, both relative to the test folder.
    static void Link(const char *target, const char *link)
    {
        ASSERT_TRUE(StartUnix(std::string("/bin/ln -s ") + target + " " + link));
        ASSERT_TRUE(WaitFor([&] { return Exists(link); })) << "ln made no link";
    }
    // Whether name still leads to target: a new text of target reads through it.
    static bool LeadsTo(const char *name, const char *target)
    {
        std::string was = ReadFile(target);
        WriteFile(target, was + "; marker\r\n");
        bool same = ReadFile(name) == was + "; marker\r\n";
        WriteFile(target, was);
        return same;
    }
};

#endif
