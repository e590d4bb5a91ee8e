// Helpers shared by the unit tests.
#ifndef KIVO_TEST_SUPPORT_H
#define KIVO_TEST_SUPPORT_H

#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/icons.h"
#include "catalogue/records.h"
#include "resources/ids.h"

#include "main_window_parts.h"

// The start of every table case: its name, which names the case's test and
// stands for the case wherever a failure prints it.
struct Case {
    const char *name;
};

inline std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

// Names each test of a table after its case.
struct CaseName {
    template <class C>
    std::string operator()(const ::testing::TestParamInfo<C> &info) const
    {
        return info.param.name;
    }
};

// s with every from replaced by to.
inline std::string Replace(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// s in capitals, as the system's ANSI case mapping gives them.
inline std::string Upper(std::string s)
{
    CharUpperBuffA(&s[0], (DWORD)s.size());
    return s;
}

// s n times over.
inline std::string Repeat(const std::string &s, int n)
{
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// A file's bytes, "" when it cannot be opened.
inline std::string FileBytes(const char *name)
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

// Removes dir and everything in it.
inline void RemoveFolderTree(const std::string &dir)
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
                RemoveFolderTree(p);
            else
                DeleteFileA(p.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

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
    // For tests that start children: one that has just ended may hold its
    // working directory (the test folder) a moment longer.
    void RemoveFolderOnceFree()
    {
        for (DWORD start = GetTickCount();
             GetFileAttributesA(dir_.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 5000; Sleep(50))
            RemoveTree(dir_);
    }
    static void RemoveTree(const std::string &dir) { RemoveFolderTree(dir); }
    // Writes raw bytes to a file of the test folder.
    static void WriteFile(const char *name, const std::string &bytes)
    {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD done = 0;
        ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, NULL);
        CloseHandle(h);
    }
    static std::string ReadFile(const char *name) { return FileBytes(name); }
    // A key as the profile functions see it, "<absent>" when missing.
    static std::string Key(const char *section, const char *key, const char *file = ".\\Kivo.ini")
    {
        char buf[1024];
        DWORD n = GetPrivateProfileStringA(section, key, "\x01", buf, sizeof buf, file);
        if (n == 1 && buf[0] == '\x01')
            return "<absent>";
        return std::string(buf, n);
    }
    // Section names of the test's Kivo.ini in file order.
    static std::vector<std::string> SectionNames()
    {
        std::vector<char> buf(65535, '\0');
        DWORD n = GetPrivateProfileSectionNamesA(buf.data(), (DWORD)buf.size(), ".\\Kivo.ini");
        std::vector<std::string> names;
        for (DWORD pos = 0; pos < n && buf[pos]; pos += (DWORD)strlen(&buf[pos]) + 1)
            names.push_back(&buf[pos]);
        return names;
    }
    std::string dir_;
    char previous_[MAX_PATH];
};

// A catalogue on the heap (it is too large for the stack), empty at the start of each test.
class CatalogueTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        cat_ = (Catalogue *)calloc(1, sizeof(Catalogue));
    }
    void TearDown() override
    {
        free(cat_);
        TempDirTest::TearDown();
    }
    // The catalogue's item of that name, NULL when it has none.
    Item *ItemNamed(const char *name) const
    {
        for (int i = 0; i < ITEM_SLOTS && cat_->items[i]; i++)
            if (cat_->items[i]->name && !strcmp(cat_->items[i]->name, name))
                return cat_->items[i];
        return NULL;
    }
    Catalogue *cat_ = NULL;
};

// A record as the settings file would give it, with only these fields set
// (the others as a new record has them); without a name, the record of a row
// not yet saved.
inline Item *MakeItem(const char *name, int custom = 0, int last = 0, const char *tag = NULL)
{
    Item *item = NewItem();
    item->name = CopyText(name);
    item->custom = custom;
    item->last = last;
    item->tag = CopyText(tag);
    return item;
}

// ---- Windows of this thread, driven from inside their modal loops -------

// The first window of this thread that match accepts, NULL when none does.
inline HWND FindThreadWindow(const std::function<bool(HWND)> &match)
{
    struct Search {
        const std::function<bool(HWND)> *match;
        HWND found;
    } search = {&match, NULL};
    struct Each {
        static BOOL CALLBACK Window(HWND wnd, LPARAM param)
        {
            Search *s = (Search *)param;
            if (!(*s->match)(wnd))
                return TRUE;
            s->found = wnd;
            return FALSE;
        }
    };
    EnumThreadWindows(GetCurrentThreadId(), Each::Window, (LPARAM)&search);
    return search.found;
}

inline bool HasClass(HWND wnd, const char *name)
{
    char cls[32] = "";
    GetClassNameA(wnd, cls, sizeof cls);
    return strcmp(cls, name) == 0;
}

// A dialog (or message box) of this thread that shows.
inline bool IsShownDialog(HWND wnd)
{
    return HasClass(wnd, "#32770") && IsWindowVisible(wnd);
}

// The popup menu this thread shows, NULL when none is open.
inline HWND OpenPopupMenu()
{
    return FindThreadWindow([](HWND wnd) { return HasClass(wnd, "#32768") && IsWindowVisible(wnd); });
}

// The dialog of this thread that holds the control id, shown or not.
inline HWND DialogWith(int id, HWND other = NULL)
{
    return FindThreadWindow([=](HWND wnd) { return wnd != other && GetDlgItem(wnd, id) != NULL; });
}

// The ticks of the drives running, by timer.
struct DriveTick {
    const std::function<bool()> *tick;
    bool busy;      // a tick runs: a modal loop it enters must not run it again
};
inline std::vector<std::pair<UINT_PTR, DriveTick>> g_drives;

inline void CALLBACK RunDriveTick(HWND, UINT, UINT_PTR timer, DWORD)
{
    for (size_t i = 0; i < g_drives.size(); i++) {
        if (g_drives[i].first != timer)
            continue;
        if (g_drives[i].second.busy)
            return;
        g_drives[i].second.busy = true;
        bool done = (*g_drives[i].second.tick)();
        for (auto &drive : g_drives)
            if (drive.first == timer)
                drive.second.busy = false;
        if (done)
            KillTimer(NULL, timer);
        return;
    }
    KillTimer(NULL, timer);
}

// Runs action; meanwhile, every period ms, from inside whatever modal loop
// action enters (a dialog's, a menu's, a message box's), calls tick until it
// answers that it is done. Drives run within a tick are driven apart.
inline void DriveDuring(const std::function<void()> &action, const std::function<bool()> &tick, UINT period = 20)
{
    UINT_PTR timer = SetTimer(NULL, 0, period, RunDriveTick);
    g_drives.push_back({timer, DriveTick{&tick, false}});
    action();
    KillTimer(NULL, timer);
    for (size_t i = 0; i < g_drives.size(); i++)
        if (g_drives[i].first == timer)
            g_drives.erase(g_drives.begin() + i);
}

// Runs action, handing step the window find gives once there is one, until
// step answers that it is done with it.
inline void DriveWindow(const std::function<void()> &action, const std::function<HWND()> &find,
                        const std::function<bool(HWND)> &step, UINT period = 20)
{
    DriveDuring(action, [&] {
        HWND wnd = find();
        return wnd && step(wnd);
    }, period);
}

// Runs this thread's messages until done() holds or 30 s pass; gives done().
inline bool RunMessagesUntil(const std::function<bool()> &done)
{
    // GetTickCount64: tests count Kivo's own calls of GetTickCount.
    for (ULONGLONG start = GetTickCount64(); !done();) {
        if (GetTickCount64() - start > 30000)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

// One menu entry read back with GetMenuItemInfoA.
struct Entry {
    std::string text;
    UINT id;
    HMENU submenu;
    ULONG_PTR data;
    UINT type;
    UINT state;
    HBITMAP bitmap;
};

inline Entry ReadEntry(HMENU menu, int position)
{
    char text[256] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    EXPECT_TRUE(GetMenuItemInfoA(menu, position, TRUE, &info)) << "entry " << position;
    return {text, info.wID, info.hSubMenu, info.dwItemData, info.fType, info.fState, info.hbmpItem};
}

inline std::vector<Entry> ReadMenu(HMENU menu)
{
    std::vector<Entry> out;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++)
        out.push_back(ReadEntry(menu, i));
    return out;
}

#endif
