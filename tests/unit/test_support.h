// Helpers shared by the unit tests.
#ifndef KIVO_TEST_SUPPORT_H
#define KIVO_TEST_SUPPORT_H

#include <windows.h>
#include <gtest/gtest.h>
#include <string>

// Runs each test in a fresh empty folder as the current directory, so
// "./Kivo.ini" is the test's own file; removes it afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char base[MAX_PATH], dir[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous_);
        GetTempPathA(MAX_PATH, base);
        for (unsigned n = GetTickCount();; n++) {
            wsprintfA(dir, "%skivo-test-%u-%u", base, GetCurrentProcessId(), n);
            if (CreateDirectoryA(dir, NULL))
                break;
        }
        dir_ = dir;
        SetCurrentDirectoryA(dir);
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(previous_);
        RemoveTree(dir_);
    }
    static void RemoveTree(const std::string &dir)
    {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string n = fd.cFileName;
                if (n == "." || n == "..")
                    continue;
                std::string p = dir + "\\" + n;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(p);
                else
                    DeleteFileA(p.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    // Writes raw bytes to a file of the test folder.
    static void WriteFile(const char *name, const std::string &bytes)
    {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD done = 0;
        ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, NULL);
        CloseHandle(h);
    }
    static std::string ReadFile(const char *name)
    {
        std::string out;
        HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return out;
        char buf[65536];
        DWORD got;
        while (::ReadFile(h, buf, sizeof buf, &got, NULL) && got)
            out.append(buf, got);
        CloseHandle(h);
        return out;
    }
    // A key as the profile functions see it, "<absent>" when missing.
    static std::string Key(const char *section, const char *key, const char *file = ".\\Kivo.ini")
    {
        char buf[1024];
        DWORD n = GetPrivateProfileStringA(section, key, "\x01", buf, sizeof buf, file);
        if (n == 1 && buf[0] == '\x01')
            return "<absent>";
        return std::string(buf, n);
    }
    std::string dir_;
    char previous_[MAX_PATH];
};

#endif
