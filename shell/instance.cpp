// One running Kivo per settings file. The first Kivo of a file owns a named
// mutex for its whole run and publishes its main window in a named mapping;
// a later start on the same file finds the mutex owned, tells that window and
// ends. The system releases a killed owner's mutex, so a killed Kivo never
// blocks the next start.
#include "shell/instance.h"
#include "catalogue/joined.h"
#include "settings/names.h"

#include <stdio.h>
#include <string.h>
#include <vector>

const char ALREADY_RUNNING_NOTICE[] = "Kivo 已在运行。";

// The folder in its long form, so a short (8.3) spelling of it names the same
// file; the file itself may not exist yet.
static std::wstring LongFolder(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return path;
    std::wstring folder = path.substr(0, slash + 1);
    DWORD need = GetLongPathNameW(folder.c_str(), NULL, 0);
    if (!need)
        return path;
    std::vector<WCHAR> buf(need + 1);
    DWORD n = GetLongPathNameW(folder.c_str(), buf.data(), (DWORD)buf.size());
    if (!n || n >= buf.size())
        return path;
    return std::wstring(buf.data(), n) + path.substr(slash + 1);
}

// 64-bit FNV-1a over the UTF-16 code units.
static unsigned long long Hash(const std::wstring &text)
{
    unsigned long long h = 14695981039346656037ull;
    for (WCHAR c : text) {
        h = (h ^ (c & 0xFF)) * 1099511628211ull;
        h = (h ^ (c >> 8)) * 1099511628211ull;
    }
    return h;
}

std::string InstanceName(const char *file)
{
    std::wstring full = WideFullPath(file);
    if (full.empty())
        return "";
    unsigned long long h = Hash(Folded(LongFolder(full)));
    char name[64];
    // Local: one Kivo per settings file in each logon session.
    snprintf(name, sizeof name, "Local\\Kivo-%08lx%08lx", (unsigned long)(h >> 32), (unsigned long)h);
    return name;
}

static std::string ObjectName(const char *file, const char *suffix)
{
    std::string name = InstanceName(file);
    return name.empty() ? name : name + suffix;
}

static void CloseIfOpen(HANDLE *handle)
{
    if (*handle)
        CloseHandle(*handle);
    *handle = NULL;
}

// The mapping of one window handle, read only once the ready event is set.
static void PrepareMapping(InstanceGuard *guard, const char *file)
{
    guard->mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(DWORD),
                                        ObjectName(file, ".window").c_str());
    guard->ready = CreateEventA(NULL, TRUE, FALSE, ObjectName(file, ".ready").c_str());
    // Taken over from a Kivo that was killed: its window is offered no more
    // until this one publishes its own.
    if (guard->ready)
        ResetEvent(guard->ready);
}

bool ClaimInstance(const char *file, InstanceGuard *guard)
{
    memset(guard, 0, sizeof *guard);
    std::string name = InstanceName(file);
    if (name.empty())
        return true;
    SetLastError(ERROR_SUCCESS);
    guard->mutex = CreateMutexA(NULL, TRUE, name.c_str());
    if (!guard->mutex)
        // It exists and belongs to a Kivo this one may not open (another
        // account, or elevated): that Kivo runs on the file.
        return GetLastError() != ERROR_ACCESS_DENIED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Someone holds the name open: ours only when nobody owns it, or its
        // owner ended without letting go.
        DWORD wait = WaitForSingleObject(guard->mutex, 0);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            CloseIfOpen(&guard->mutex);
            return false;
        }
    }
    PrepareMapping(guard, file);
    return true;
}

void PublishMainWindow(InstanceGuard *guard, HWND window)
{
    if (!guard->mapping)
        return;
    DWORD *slot = (DWORD *)MapViewOfFile(guard->mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD));
    if (!slot)
        return;
    // Window handles are 32 bits wide in every process of a session.
    *slot = (DWORD)(ULONG_PTR)window;
    UnmapViewOfFile(slot);
    if (window && guard->ready)
        SetEvent(guard->ready);
}

void ReleaseInstance(InstanceGuard *guard)
{
    if (guard->mutex)
        ReleaseMutex(guard->mutex);
    CloseIfOpen(&guard->ready);
    CloseIfOpen(&guard->mapping);
    CloseIfOpen(&guard->mutex);
}

HWND RunningMainWindow(const char *file, DWORD ms)
{
    HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, ObjectName(file, ".ready").c_str());
    if (!ready)
        return NULL;
    // The running Kivo may still be loading its catalogue.
    DWORD wait = WaitForSingleObject(ready, ms);
    CloseHandle(ready);
    if (wait != WAIT_OBJECT_0)
        return NULL;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, ObjectName(file, ".window").c_str());
    if (!mapping)
        return NULL;
    HWND window = NULL;
    const DWORD *slot = (const DWORD *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD));
    if (slot) {
        window = (HWND)(ULONG_PTR)*slot;
        UnmapViewOfFile(slot);
    }
    CloseHandle(mapping);
    return IsWindow(window) ? window : NULL;
}

static const char MAIN_WINDOW_PROP[] = "Kivo.MainWindow";

void MarkKivoMainWindow(HWND window)
{
    SetPropA(window, MAIN_WINDOW_PROP, (HANDLE)1);
}

static const char *BaseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p = NextCharacter(p)) {
        if (*p == '\\' || *p == '/')
            base = p + 1;
    }
    return base;
}

// The program file of process pid, "" when it cannot be asked.
static std::string ProgramOf(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return "";
    char path[MAX_PATH * 4];
    DWORD size = sizeof path;
    BOOL ok = QueryFullProcessImageNameA(process, 0, path, &size);
    CloseHandle(process);
    return ok ? std::string(path, size) : std::string();
}

bool IsKivoMainWindow(HWND window, const char *program)
{
    if (!window || !IsWindow(window))
        return false;
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || !GetPropA(window, MAIN_WINDOW_PROP))
        return false;
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(window, &pid) || !pid)
        return false;
    std::string file = ProgramOf(pid);
    return !file.empty() && lstrcmpiA(BaseName(file.c_str()), BaseName(program)) == 0;
}

std::string OwnProgramName()
{
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    if (!n || n >= sizeof path)
        return "Kivo.exe";
    return BaseName(path);
}

std::string UnreachableKivoText(const char *file)
{
    std::string text = "另一个 Kivo 似乎正在使用 ";
    text += FullPathOr(file);
    text += "，但无法与它联系：可能是另一个程序占用了 Kivo 的运行标记。\r\n\r\n"
            "这次启动已结束。请先退出那个程序，再启动 Kivo。";
    return text;
}

UINT AlreadyRunningMessage()
{
    return RegisterWindowMessageA("Kivo.AlreadyRunning");
}
