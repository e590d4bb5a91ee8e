// Test helper for the end-to-end tests: looks at and pokes the windows of the
// Wine desktop the tests run Kivo in. One command per run, results on stdout,
// one line per window, fields separated by tabs, texts in the ANSI code page.
//
// Window messages that carry only numbers and texts (WM_GETTEXT, WM_SETTEXT,
// BM_CLICK, posted mouse messages) work across processes, so the tests drive
// Kivo through this program instead of reading its memory.
//
// The probe attaches itself to the desktop named by KIVO_DESKTOP ("shell" when
// unset), the one `wine explorer /desktop=shell,...` made: windows of other
// desktops are invisible to FindWindow and EnumWindows.
//
// Exit status: 0 done, 1 nothing found / failed, 2 bad usage; "wait-exit"
// returns the exit code of the process it waited for.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "../version_info.h"
#include "shortcut_maker.h"
#include "shell/instance.h"

static const char USAGE[] =
    "usage: probe <command> [arguments]\n"
    "  list [class]                 top-level windows: hwnd pid visible x y w h class title\n"
    "  find <class|*> [title|*]     the first such top-level window\n"
    "  children <hwnd>              child windows: hwnd id visible x y w h class text\n"
    "  item <dialog> <id>           the dialog control with that id\n"
    "  tray                         tray icon windows: hwnd x y w h\n"
    "  menus                        open popup menus: hwnd hmenu x y w h\n"
    "  balloon                      texts of visible tooltip windows\n"
    "  text <hwnd>                  window text (WM_GETTEXT)\n"
    "  visible <hwnd>               1 or 0\n"
    "  rect <hwnd>                  x y w h on the screen\n"
    "  pid <hwnd>                   process id of the window's owner\n"
    "  focus <hwnd>                 the keyboard focus of the window's thread (0: none)\n"
    "  alive <pid>                  1 while the process runs, else 0\n"
    "  processes <exe name>         process ids of the running programs of that name\n"
    "  message <name>               number of a registered window message\n"
    "  send <hwnd> <msg> <wp> <lp>  SendMessage; prints the result\n"
    "  post <hwnd> <msg> <wp> <lp>  PostMessage\n"
    "  post-many <hwnd> <msg> <n>   PostMessage n times (0, 0), as a storm from another program\n"
    "  click <dialog> <id>          BM_CLICK on the control with that id\n"
    "  settext <dialog> <id> <text> WM_SETTEXT on the control (id 0: the window itself)\n"
    "  tray-delete <hwnd> <uid>     removes a tray icon as its owner would\n"
    "  tray-has <hwnd> <uid>        status 0 when that tray icon exists (an empty NIM_MODIFY)\n"
    "  kill <pid>                   ends the process (exit code 1)\n"
    "  wait-exit <pid> [ms]         waits for the process; prints and returns its exit code\n"
    "  end-session                  runs \"wineboot -e\" on the test desktop, as a log-off tells\n"
    "                               its programs; prints \"ended\" or \"refused\" by its status\n"
    "  programs                     the user's Start menu Programs folder\n"
    "  shortcut <lnk> <target> [args]  a shortcut made through the shell's link interface\n"
    "  hold <file> <event>          opens the file without sharing, sets event \"<event>-held\",\n"
    "                               prints \"held\" and keeps it until event <event> is set\n"
    "  signal <event>               sets the named event\n"
    "  version <file>               the version resource: name<TAB>value lines, \"fixed\" the numbers\n"
    "  guard <file> <event> [own]   holds Kivo's guard of that settings file as another program\n"
    "                               could (with own: publishes a window of its own in Kivo's\n"
    "                               place), prints \"held\", and once event <event> is set prints\n"
    "                               \"posted<TAB>n\": the already-running messages that window got\n"
    "Numbers are decimal or 0x hex; a message written @Name is the registered message Name.\n";

static bool ParseNumber(const char *text, unsigned long *value)
{
    if (!text || !*text)
        return false;
    if (text[0] == '@') {
        *value = RegisterWindowMessageA(text + 1);
        return *value != 0;
    }
    char *end;
    // Accept negative numbers too (NM_CLICK and friends are written -2 etc.).
    long long v = strtoll(text, &end, 0);
    if (*end)
        return false;
    *value = (unsigned long)v;
    return true;
}

static HWND ParseWindow(const char *text)
{
    unsigned long v = 0;
    return ParseNumber(text, &v) ? (HWND)(ULONG_PTR)v : NULL;
}

static std::string ClassOf(HWND hwnd)
{
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// Text through WM_GETTEXT, which crosses processes. A window whose thread is
// busy (a modal loop elsewhere, a stopped program) must not stop the probe.
static std::string TextOf(HWND hwnd)
{
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &len) || !len)
        return "";
    std::vector<char> buf((size_t)len + 2);
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, (WPARAM)buf.size(), (LPARAM)buf.data(), SMTO_ABORTIFHUNG,
                             3000, &got))
        return "";
    return std::string(buf.data(), got < buf.size() ? (size_t)got : 0);
}

// Tabs and line ends in a text would break the line format.
static std::string OneLine(std::string text)
{
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

static void PrintWindowLine(HWND hwnd, bool child)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    printf("0x%08lx\t", (unsigned long)(ULONG_PTR)hwnd);
    if (child)
        printf("%ld\t", (long)GetDlgCtrlID(hwnd));
    else
        printf("%lu\t", (unsigned long)pid);
    printf("%d\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n", IsWindowVisible(hwnd) ? 1 : 0, r.left, r.top,
           r.right - r.left, r.bottom - r.top, ClassOf(hwnd).c_str(), OneLine(TextOf(hwnd)).c_str());
}

static std::vector<HWND> g_found;

static BOOL CALLBACK Collect(HWND hwnd, LPARAM)
{
    g_found.push_back(hwnd);
    return TRUE;
}

static std::vector<HWND> TopWindows()
{
    g_found.clear();
    EnumWindows(Collect, 0);
    return g_found;
}

static std::vector<HWND> ChildWindows(HWND parent)
{
    g_found.clear();
    EnumChildWindows(parent, Collect, 0);
    return g_found;
}

static bool Matches(const char *pattern, const std::string &value)
{
    return !pattern || strcmp(pattern, "*") == 0 || value == pattern;
}

static int List(const char *cls)
{
    for (HWND hwnd : TopWindows())
        if (Matches(cls, ClassOf(hwnd)))
            PrintWindowLine(hwnd, false);
    return 0;
}

static int Find(const char *cls, const char *title)
{
    for (HWND hwnd : TopWindows())
        if (Matches(cls, ClassOf(hwnd)) && Matches(title, TextOf(hwnd))) {
            PrintWindowLine(hwnd, false);
            return 0;
        }
    return 1;
}

static int Children(HWND parent)
{
    if (!IsWindow(parent))
        return 1;
    for (HWND hwnd : ChildWindows(parent))
        PrintWindowLine(hwnd, true);
    return 0;
}

static bool IsTrayIconClass(const std::string &cls)
{
    // Wine 8 names the class __winex11_tray_icon, later versions __wine_tray_icon.
    return cls == "__winex11_tray_icon" || cls == "__wine_tray_icon";
}

static int Tray()
{
    int count = 0;
    std::vector<HWND> candidates = TopWindows();
    HWND tray = FindWindowA("Shell_TrayWnd", NULL);
    if (tray) {
        std::vector<HWND> kids = ChildWindows(tray);
        candidates.insert(candidates.end(), kids.begin(), kids.end());
    }
    for (HWND hwnd : candidates) {
        if (!IsTrayIconClass(ClassOf(hwnd)) || !IsWindowVisible(hwnd))
            continue;
        RECT r;
        GetWindowRect(hwnd, &r);
        printf("0x%08lx\t%ld\t%ld\t%ld\t%ld\n", (unsigned long)(ULONG_PTR)hwnd, r.left, r.top,
               r.right - r.left, r.bottom - r.top);
        count++;
    }
    return count ? 0 : 1;
}

static int Menus()
{
    int count = 0;
    for (HWND hwnd : TopWindows()) {
        if (ClassOf(hwnd) != "#32768" || !IsWindowVisible(hwnd))
            continue;
        RECT r;
        GetWindowRect(hwnd, &r);
        DWORD_PTR menu = 0;
        SendMessageTimeoutA(hwnd, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 3000, &menu);
        printf("0x%08lx\t0x%08lx\t%ld\t%ld\t%ld\t%ld\n", (unsigned long)(ULONG_PTR)hwnd,
               (unsigned long)menu, r.left, r.top, r.right - r.left, r.bottom - r.top);
        count++;
    }
    return count ? 0 : 1;
}

static int Balloon()
{
    int count = 0;
    for (HWND hwnd : TopWindows()) {
        if (ClassOf(hwnd) != "tooltips_class32" || !IsWindowVisible(hwnd))
            continue;
        std::string text = TextOf(hwnd);
        if (text.empty())
            continue;
        printf("0x%08lx\t%s\n", (unsigned long)(ULONG_PTR)hwnd, OneLine(text).c_str());
        count++;
    }
    return count ? 0 : 1;
}

static int Processes(const char *exe)
{
    int count = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32First(snap, &entry); ok; ok = Process32Next(snap, &entry)) {
        if (lstrcmpiA(entry.szExeFile, exe) == 0) {
            printf("%lu\n", (unsigned long)entry.th32ProcessID);
            count++;
        }
    }
    CloseHandle(snap);
    return count ? 0 : 1;
}

static int Alive(unsigned long pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    bool alive = h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    if (h)
        CloseHandle(h);
    printf("%d\n", alive ? 1 : 0);
    return 0;
}

static int WaitExit(unsigned long pid, DWORD ms)
{
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!h) {
        printf("gone\n");
        return 1;
    }
    // Tell the caller the handle is held: from now on the exit code is ours to read.
    printf("waiting\n");
    fflush(stdout);
    if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0) {
        printf("timeout\n");
        CloseHandle(h);
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    printf("exit\t%lu\n", (unsigned long)code);
    return (int)code;
}

// The end of the session for the programs of the test desktop: wineboot -e
// sends each of their top-level windows WM_QUERYENDSESSION, then
// WM_ENDSESSION with the answer; it ends with status 0 when every program
// let the session end, 1 when one refused.
static int EndSession()
{
    const char *name = getenv("KIVO_DESKTOP");
    char desktop[64];
    snprintf(desktop, sizeof desktop, "%s", name && *name ? name : "shell");
    char line[] = "wineboot.exe -e";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.lpDesktop = desktop;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return 1;
    CloseHandle(pi.hThread);
    DWORD code = 1;
    bool done = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (done)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    printf("%s\n", !done ? "timeout" : code == 0 ? "ended" : "refused");
    return done ? 0 : 1;
}

static int TrayDelete(HWND owner, unsigned long uid)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V3_SIZE;
    data.hWnd = owner;
    data.uID = uid;
    return Shell_NotifyIconA(NIM_DELETE, &data) ? 0 : 1;
}

// A modification that changes nothing succeeds exactly when the icon exists.
static int TrayHas(HWND owner, unsigned long uid)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V3_SIZE;
    data.hWnd = owner;
    data.uID = uid;
    return Shell_NotifyIconA(NIM_MODIFY, &data) ? 0 : 1;
}

static int Kill(unsigned long pid)
{
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h)
        return 1;
    BOOL ok = TerminateProcess(h, 1);
    CloseHandle(h);
    return ok ? 0 : 1;
}

// Holds file as a sync client or a virus scanner can: open, sharing nothing.
// Never longer than two minutes, so a test that failed leaves no holder behind.
static int Hold(const char *file, const char *event)
{
    HANDLE h = CreateFileA(file, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, event);
    HANDLE held = CreateEventA(NULL, TRUE, FALSE, (std::string(event) + "-held").c_str());
    if (!release || !held)
        return 1;
    SetEvent(held);
    printf("held\n");
    fflush(stdout);
    DWORD waited = WaitForSingleObject(release, 120000);
    CloseHandle(h);
    return waited == WAIT_OBJECT_0 ? 0 : 1;
}

// Holds the guard of a settings file, as another program may, until event is
// set; never longer than two minutes.
static int Guard(const char *file, const char *event, bool publish)
{
    InstanceGuard guard;
    if (!ClaimInstance(file, &guard) || !guard.mutex)
        return 1;
    // A dialog window like Kivo's main window, but of another program.
    HWND own = NULL;
    if (publish) {
        own = CreateWindowExA(0, (LPCSTR)WC_DIALOG, "Kivo", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        if (!own)
            return 1;
        PublishMainWindow(&guard, own);
    }
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, event);
    if (!release)
        return 1;
    printf("held\n");
    fflush(stdout);
    // The window answers others (a window list sends it WM_GETTEXT) while
    // the already-running messages it gets are counted, not handled.
    UINT running = AlreadyRunningMessage();
    int posted = 0;
    DWORD start = GetTickCount(), waited = WAIT_TIMEOUT;
    while (GetTickCount() - start < 120000) {
        waited = MsgWaitForMultipleObjects(1, &release, FALSE, 120000 - (GetTickCount() - start), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == running)
                posted++;
            else
                DispatchMessageA(&msg);
        }
        if (waited != WAIT_OBJECT_0 + 1)
            break;
    }
    printf("posted\t%d\n", posted);
    ReleaseInstance(&guard);
    return waited == WAIT_OBJECT_0 ? 0 : 1;
}

static int Programs()
{
    char path[MAX_PATH];
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, path)))
        return 1;
    printf("%s\n", path);
    return 0;
}

// As Explorer makes one; the folders it is in are made first.
static int Shortcut(const char *lnk, const char *target, const char *args)
{
    std::string folder = lnk;
    size_t cut = folder.find_last_of('\\');
    if (cut != std::string::npos)
        SHCreateDirectoryExA(NULL, folder.substr(0, cut).c_str(), NULL);
    return SaveShortcut(lnk, target, args, NULL) ? 0 : 1;
}

static int Signal(const char *event)
{
    HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, event);
    return h && SetEvent(h) ? 0 : 1;
}

static int Version(const char *file)
{
    static const char *const names[] = {"ProductName", "ProductVersion", "FileVersion", "FileDescription",
                                        "LegalCopyright", "CompanyName"};
    std::vector<char> block = VersionBlock(file);
    if (block.empty())
        return 1;
    printf("fixed\t%s\n", VersionNumbers(block).c_str());
    for (const char *name : names)
        printf("%s\t%s\n", name, VersionText(block, name).c_str());
    return 0;
}

static HWND DialogItem(HWND dialog, const char *id)
{
    unsigned long n;
    if (!ParseNumber(id, &n))
        return NULL;
    return n == 0 ? dialog : GetDlgItem(dialog, (int)n);
}

static void AttachToTestDesktop()
{
    const char *name = getenv("KIVO_DESKTOP");
    HDESK desk = OpenDesktopA(name && *name ? name : "shell", 0, FALSE, GENERIC_ALL);
    if (desk)
        SetThreadDesktop(desk);
}

static int Usage()
{
    fputs(USAGE, stderr);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    AttachToTestDesktop();
    std::string cmd = argv[1];
    const char *a1 = argc > 2 ? argv[2] : NULL;
    const char *a2 = argc > 3 ? argv[3] : NULL;
    const char *a3 = argc > 4 ? argv[4] : NULL;
    const char *a4 = argc > 5 ? argv[5] : NULL;
    unsigned long n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    int status = 2;

    if (cmd == "list")
        status = List(a1);
    else if (cmd == "find" && a1)
        status = Find(a1, a2);
    else if (cmd == "children" && a1)
        status = Children(ParseWindow(a1));
    else if (cmd == "item" && a2) {
        HWND item = DialogItem(ParseWindow(a1), a2);
        status = item ? (PrintWindowLine(item, true), 0) : 1;
    } else if (cmd == "tray")
        status = Tray();
    else if (cmd == "menus")
        status = Menus();
    else if (cmd == "balloon")
        status = Balloon();
    else if (cmd == "text" && a1) {
        HWND hwnd = ParseWindow(a1);
        status = IsWindow(hwnd) ? (printf("%s\n", TextOf(hwnd).c_str()), 0) : 1;
    } else if (cmd == "visible" && a1) {
        HWND hwnd = ParseWindow(a1);
        status = IsWindow(hwnd) ? (printf("%d\n", IsWindowVisible(hwnd) ? 1 : 0), 0) : 1;
    } else if (cmd == "rect" && a1) {
        RECT r;
        status = GetWindowRect(ParseWindow(a1), &r)
            ? (printf("%ld\t%ld\t%ld\t%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top), 0) : 1;
    } else if (cmd == "pid" && a1) {
        DWORD pid = 0;
        status = GetWindowThreadProcessId(ParseWindow(a1), &pid) ? (printf("%lu\n", (unsigned long)pid), 0) : 1;
    } else if (cmd == "focus" && a1) {
        // GetGUIThreadInfo reads another thread's focus, which GetFocus cannot.
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        DWORD thread = GetWindowThreadProcessId(ParseWindow(a1), NULL);
        status = thread && GetGUIThreadInfo(thread, &info)
            ? (printf("0x%lx\n", (unsigned long)(ULONG_PTR)info.hwndFocus), 0) : 1;
    } else if (cmd == "alive" && ParseNumber(a1, &n1))
        status = Alive(n1);
    else if (cmd == "processes" && a1)
        status = Processes(a1);
    else if (cmd == "message" && a1) {
        UINT msg = RegisterWindowMessageA(a1);
        status = msg ? (printf("%u\n", msg), 0) : 1;
    } else if ((cmd == "send" || cmd == "post") && ParseNumber(a2, &n2) && ParseNumber(a3, &n3) &&
               ParseNumber(a4, &n4)) {
        HWND hwnd = ParseWindow(a1);
        if (cmd == "send") {
            DWORD_PTR result = 0;
            // A hung receiver must not hang the test.
            LRESULT ok = SendMessageTimeoutA(hwnd, n2, n3, n4, SMTO_NORMAL, 10000, &result);
            status = ok ? (printf("%ld\n", (long)result), 0) : 1;
        } else {
            status = PostMessageA(hwnd, n2, n3, n4) ? 0 : 1;
        }
    } else if (cmd == "post-many" && ParseNumber(a2, &n2) && ParseNumber(a3, &n3)) {
        HWND hwnd = ParseWindow(a1);
        unsigned long posted = 0;
        while (posted < n3 && PostMessageA(hwnd, n2, 0, 0))
            posted++;
        status = posted == n3 ? 0 : 1;
    } else if (cmd == "click" && a2) {
        HWND item = DialogItem(ParseWindow(a1), a2);
        // Posted: a button that opens a modal dialog would keep a sent message waiting.
        status = item && PostMessageA(item, BM_CLICK, 0, 0) ? 0 : 1;
    } else if (cmd == "settext" && a3) {
        HWND item = DialogItem(ParseWindow(a1), a2);
        status = item && SendMessageA(item, WM_SETTEXT, 0, (LPARAM)a3) ? 0 : 1;
    } else if (cmd == "tray-delete" && ParseNumber(a2, &n2))
        status = TrayDelete(ParseWindow(a1), n2);
    else if (cmd == "tray-has" && ParseNumber(a2, &n2))
        status = TrayHas(ParseWindow(a1), n2);
    else if (cmd == "kill" && ParseNumber(a1, &n1))
        status = Kill(n1);
    else if (cmd == "hold" && a2)
        status = Hold(a1, a2);
    else if (cmd == "guard" && a2)
        status = Guard(a1, a2, a3 && strcmp(a3, "own") == 0);
    else if (cmd == "signal" && a1)
        status = Signal(a1);
    else if (cmd == "programs")
        status = Programs();
    else if (cmd == "shortcut" && a2)
        status = Shortcut(a1, a2, a3);
    else if (cmd == "version" && a1)
        status = Version(a1);
    else if (cmd == "end-session")
        status = EndSession();
    else if (cmd == "wait-exit" && ParseNumber(a1, &n1)) {
        if (a2 && !ParseNumber(a2, &n2))
            return Usage();
        status = WaitExit(n1, a2 ? (DWORD)n2 : INFINITE);
    }
    if (status == 2)
        return Usage();
    fflush(stdout);
    fflush(stderr);
    // Skip the orderly detach from the desktop: while the desktop's own
    // process is busy starting a program it can keep an exiting process
    // waiting for many seconds.
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    return status;
}
