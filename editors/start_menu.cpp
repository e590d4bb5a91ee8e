// Reading the Start menu's shortcuts on a thread of their own.
#include "editors/start_menu.h"
#include "editors/dropped.h"
#include "catalogue/records.h"
#include "editors/state.h"

#include <objbase.h>
#include <shlobj.h>
#include <string.h>
#include <algorithm>

// Changes come in bursts (an installer writes many files): the folders are
// read again once they have been quiet this long.
enum { SETTLE_MS = 300, STOP_WAIT_MS = 5000, FOLDER_DEPTH = 16 };

std::vector<std::string> StartMenuFolders()
{
    std::vector<std::string> folders;
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
        char path[MAX_PATH];
        if (SUCCEEDED(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path)) &&
            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            folders.push_back(path);
    }
    return folders;
}

static bool IsShortcutName(const char *name)
{
    size_t n = strlen(name);
    return n > 4 && lstrcmpiA(name + n - 4, ".lnk") == 0;
}

static bool NameLess(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
}

static bool Stopped(HANDLE stop)
{
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

// One shortcut as a drop of it would read it; false when it cannot be read.
static bool ReadOne(const std::string &path, const std::string &name, const std::string &folder,
                    StartMenu *list)
{
    Item read = {};
    if (!ReadShortcut(path.c_str(), &read))
        return false;
    StartMenuShortcut shortcut;
    shortcut.path = path;
    shortcut.name = name.substr(0, name.size() - 4);
    shortcut.folder = folder;
    shortcut.cmd = read.cmd ? read.cmd : "";
    shortcut.line = read.line ? read.line : "";
    shortcut.icon = read.icon ? read.icon : "";
    shortcut.dir = read.path ? read.path : "";
    FreeItemTexts(&read);
    PrepareShortcut(&shortcut);
    list->push_back(std::move(shortcut));
    return true;
}

// The shortcuts of dir (folder its name below the root), then those of its
// folders. Links to folders elsewhere are not followed: they may lead back.
static bool ReadFolder(const std::string &dir, const std::string &folder, int depth, StartMenu *list,
                       HANDLE stop)
{
    std::vector<std::string> files, folders;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, ".."))
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    folders.push_back(found.cFileName);
            } else if (IsShortcutName(found.cFileName)) {
                files.push_back(found.cFileName);
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    std::sort(files.begin(), files.end(), NameLess);
    std::sort(folders.begin(), folders.end(), NameLess);
    for (const std::string &name : files) {
        if (Stopped(stop))
            return false;
        std::string path = dir + "\\" + name;
        if (path.size() < MAX_PATH)
            ReadOne(path, name, folder, list);
    }
    for (const std::string &name : folders) {
        std::string below = dir + "\\" + name;
        if (depth < FOLDER_DEPTH && below.size() < MAX_PATH &&
            !ReadFolder(below, folder.empty() ? name : folder + "\\" + name, depth + 1, list, stop))
            return false;
    }
    return true;
}

std::unique_ptr<StartMenu> ReadStartMenu(const std::vector<std::string> &folders, HANDLE stop)
{
    std::unique_ptr<StartMenu> list(new StartMenu);
    for (const std::string &folder : folders)
        if (!ReadFolder(folder, "", 0, list.get(), stop))
            return NULL;
    return list;
}

// ---- The watch ------------------------------------------------------------------

struct StartMenuWatch {
    HWND window;
    UINT message;
    std::vector<std::string> folders;
    HANDLE stop;
    HANDLE thread;
};

// Waits for a change in one of the folders, then for them to be quiet; false
// when the watch is to end.
static bool WaitForChange(const std::vector<HANDLE> &waits)
{
    DWORD timeout = INFINITE;
    for (;;) {
        DWORD got = WaitForMultipleObjects((DWORD)waits.size(), waits.data(), FALSE, timeout);
        if (got == WAIT_TIMEOUT)
            return true;
        if (got == WAIT_OBJECT_0 || got >= WAIT_OBJECT_0 + waits.size())
            return false;
        FindNextChangeNotification(waits[got - WAIT_OBJECT_0]);
        timeout = SETTLE_MS;
    }
}

static DWORD WINAPI WatchThread(void *param)
{
    StartMenuWatch *watch = (StartMenuWatch *)param;
    // The shell's link interface wants COM on the thread that reads.
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    std::vector<HANDLE> waits = {watch->stop};
    for (const std::string &folder : watch->folders) {
        HANDLE change = FindFirstChangeNotificationA(
            folder.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
        if (change != INVALID_HANDLE_VALUE)
            waits.push_back(change);
    }
    for (;;) {
        // Each reading is a list of its own, handed over whole: the window
        // never sees one being made.
        StartMenu *list = ReadStartMenu(watch->folders, watch->stop).release();
        if (!list)
            break;
        if (!PostMessageA(watch->window, watch->message, 0, (LPARAM)list))
            delete list;
        if (!WaitForChange(waits))
            break;
    }
    for (size_t i = 1; i < waits.size(); i++)
        FindCloseChangeNotification(waits[i]);
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

bool WatchStartMenu(HWND window, UINT message, const std::vector<std::string> &folders)
{
    StopWatchingStartMenu();
    StartMenuWatch *watch = new StartMenuWatch{window, message, folders, CreateEventA(NULL, TRUE, FALSE, NULL), NULL};
    if (watch->stop)
        watch->thread = CreateThread(NULL, 0, WatchThread, watch, 0, NULL);
    if (!watch->thread) {
        if (watch->stop)
            CloseHandle(watch->stop);
        delete watch;
        return false;
    }
    g_editorsRun.startMenuWatch = watch;
    return true;
}

void StopWatchingStartMenu()
{
    StartMenuWatch *watch = g_editorsRun.startMenuWatch;
    if (!watch)
        return;
    g_editorsRun.startMenuWatch = NULL;
    SetEvent(watch->stop);
    // A reading stops between two shortcuts. One that does not end in time
    // (a shortcut on a drive that hangs) keeps its record: freed, the
    // thread would go on in freed memory.
    if (WaitForSingleObject(watch->thread, STOP_WAIT_MS) != WAIT_OBJECT_0)
        return;
    CloseHandle(watch->thread);
    CloseHandle(watch->stop);
    delete watch;
}

bool WatchingStartMenu()
{
    return g_editorsRun.startMenuWatch != NULL;
}
