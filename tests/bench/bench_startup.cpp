// How long after its start Kivo's tray icon is there, and how long until it
// answers its first message (its catalogue loaded and its menus built), with
// 0, 100 and 1,000 items, next to a bare tray program started the same way in
// turn: this same program run with --tray, which makes a hidden window, adds
// its icon, then makes the load's profile calls (BareLoadInOneGo and the
// custom tag order: one GetPrivateProfileSectionNamesA, the layout, per item
// one key-name list and one read per listed key, then "custom") and waits for
// messages. Kivo's side adds the sorts and its menus. Also each program's
// working set and private memory once it answers.
//
// The programs run on a Wine desktop of their own with a taskbar (started
// here and ended here); an icon is there when an empty modification of it
// succeeds, which the taskbar answers only for an icon it holds. A program
// answers when a WM_NULL sent to its window returns. The items name no
// command and no icon, so no icon is looked up; then, at 1,000 and 10,000
// items, items as users keep them (UserCatalogue: programs there and not
// there, documents, library icons), whose icons Kivo looks up (the bare
// program makes the profile calls alone, so the ratio shows what the icons
// cost). Programs named on the command
// line (another build of Kivo, say) are started in turn with the two.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// Kernel32 has the memory query on every system Kivo runs on.
#define PSAPI_VERSION 2
#include <psapi.h>

#include "resources/ids.h"

#include "bench_bare.h"
#include "bench_support.h"

namespace {

const char kDesktop[] = "kivo-bench";
const double kDeadlineMs = 60000;

// ---- The bare tray program ------------------------------------------------

NOTIFYICONDATAA s_icon;

LRESULT CALLBACK TrayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wp) == IDM_EXIT)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        Shell_NotifyIconA(NIM_DELETE, &s_icon);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int RunBareTray()
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TrayProc;
    wc.hInstance = instance;
    wc.lpszClassName = "KivoBareTray";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "bare tray", WS_POPUP, 0, 0, 1, 1, NULL, NULL, instance, NULL);
    s_icon.cbSize = NOTIFYICONDATAA_V3_SIZE;
    s_icon.hWnd = hwnd;
    s_icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    s_icon.uCallbackMessage = WM_USER;
    s_icon.hIcon = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0);
    lstrcpyA(s_icon.szTip, "bare tray");
    Shell_NotifyIconA(NIM_ADD, &s_icon);
    char value[VALUE_SIZE];
    BareLoadInOneGo(SETTINGS_FILE);
    GetPrivateProfileStringA(APP_SECTION, "custom", "", value, VALUE_SIZE, SETTINGS_FILE);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

// ---- The measurement --------------------------------------------------------

struct Child {
    PROCESS_INFORMATION pi;
    HWND window;        // the window whose icon is there
};

bool StartOnDesktop(const std::string &line, const char *dir, PROCESS_INFORMATION *pi)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.lpDesktop = (LPSTR)kDesktop;
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    return CreateProcessA(NULL, text.data(), NULL, NULL, FALSE, DETACHED_PROCESS, NULL, dir, &si, pi) != FALSE;
}

struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp)
{
    WindowSearch *search = (WindowSearch *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid)
        search->found.push_back(hwnd);
    return TRUE;
}

// A window of the process whose icon (id 0) the taskbar holds, else NULL.
HWND WindowWithIcon(DWORD pid)
{
    WindowSearch search = {pid, {}};
    EnumWindows(CollectWindow, (LPARAM)&search);
    for (HWND hwnd : search.found) {
        NOTIFYICONDATAA data = {};
        data.cbSize = NOTIFYICONDATAA_V3_SIZE;
        data.hWnd = hwnd;
        if (Shell_NotifyIconA(NIM_MODIFY, &data))
            return hwnd;
    }
    return NULL;
}

// Milliseconds from the start of the program to its icon in the tray.
double TimeToIcon(const std::string &line, const char *dir, Child *child)
{
    double t = Now();
    if (!StartOnDesktop(line, dir, &child->pi))
        Fail(("could not start " + line).c_str());
    while (!(child->window = WindowWithIcon(child->pi.dwProcessId))) {
        if (Now() - t > kDeadlineMs)
            Fail(("no tray icon from " + line).c_str());
        Sleep(1);       // the polling step, not a wait for the result
    }
    return Now() - t;
}

void End(Child *child)
{
    PostMessageA(child->window, WM_COMMAND, IDM_EXIT, 0);
    if (WaitForSingleObject(child->pi.hProcess, (DWORD)kDeadlineMs) != WAIT_OBJECT_0) {
        TerminateProcess(child->pi.hProcess, 1);
        Fail("a started program did not end when told");
    }
    CloseHandle(child->pi.hThread);
    CloseHandle(child->pi.hProcess);
}

struct Start {
    double icon, answer;     // milliseconds from the start
    double residentKb;       // its working set once it answered
    double privateKb;        // and its private memory
};

Start Measure(const std::string &line, const char *dir)
{
    Child child;
    double t = Now();
    Start s;
    s.icon = TimeToIcon(line, dir, &child);
    DWORD_PTR result;
    if (!SendMessageTimeoutA(child.window, WM_NULL, 0, 0, SMTO_NORMAL, (UINT)kDeadlineMs, &result))
        Fail(("no answer from " + line).c_str());
    s.answer = Now() - t;
    // Private memory is the page-file share: Wine leaves PrivateUsage empty
    // for another process but fills this from its anonymous resident pages,
    // and Windows counts the same committed private bytes in it.
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(child.pi.hProcess, &memory, sizeof memory))
        Fail(("no memory figures for " + line).c_str());
    s.residentKb = memory.WorkingSetSize / 1024.0;
    s.privateKb = memory.PagefileUsage / 1024.0;
    End(&child);
    return s;
}

// count items with a tag and counters, no command and no icon.
void WriteItems(int count)
{
    std::string text = "[Kivo]\r\nmenu=000000000072384\r\ncustom=group3\r\n";
    char buf[256];
    for (int i = 0; i < count; i++)
        text.append(buf, wsprintfA(buf, "[item %05d]\r\nline=file%d.txt\r\ntag=group%d\r\ntime=%d\r\nlast=%d\r\n", i, i,
                                   i % 20, i % 17 + 1, 1700000000 + (i * 7919) % 31536000));
    WriteWholeFile(SETTINGS_FILE, text);
    AgeFile(SETTINGS_FILE);
}

// The programs started in turn, each round in another order; users: the
// items are UserCatalogue's, as users keep them.
void BenchSize(int count, const std::vector<std::string> &lines, const std::vector<std::string> &labels,
               const char *dir, int rounds, bool users = false)
{
    DeleteFileA(SETTINGS_FILE);
    if (count && users) {
        WriteWholeFile(SETTINGS_FILE, UserCatalogue(count));
        AgeFile(SETTINGS_FILE);
    } else if (count)
        WriteItems(count);
    // One untimed start of each brings its files into the cache.
    for (const std::string &line : lines)
        Measure(line, dir);
    std::vector<std::vector<double>> icon(lines.size()), answer(lines.size()), resident(lines.size()),
        privately(lines.size());
    for (int r = 0; r < rounds; r++) {
        for (size_t k = 0; k < lines.size(); k++) {
            size_t which = (k + r) % lines.size();
            Start s = Measure(lines[which], dir);
            icon[which].push_back(s.icon);
            answer[which].push_back(s.answer);
            resident[which].push_back(s.residentKb);
            privately[which].push_back(s.privateKb);
        }
    }
    printf("%d items%s (ms, %d rounds)\n", count,
           !count ? ", no settings file" : users ? " as users keep them (commands, icons, long names)" : "", rounds);
    printf("  %-28s %21s %21s  %21s %21s  %17s  %17s\n", "", "to the icon: min", "median", "to the answer: min",
           "median", "resident KB", "private KB");
    for (size_t k = 0; k < lines.size(); k++)
        printf("  %-28s %9.2f (%5.2f) %9.2f (%5.2f)  %9.2f (%5.2f) %9.2f (%5.2f)  %9.0f (%5.2f)  %9.0f (%5.2f)\n",
               labels[k].c_str(), Min(icon[k]), Min(icon[k]) / Min(icon[1]), Median(icon[k]),
               Median(icon[k]) / Median(icon[1]), Min(answer[k]), Min(answer[k]) / Min(answer[1]), Median(answer[k]),
               Median(answer[k]) / Median(answer[1]), Median(resident[k]), Median(resident[k]) / Median(resident[1]),
               Median(privately[k]), Median(privately[k]) / Median(privately[1]));
    fflush(stdout);
}

// Starts the desktop with its taskbar and moves this thread onto it.
PROCESS_INFORMATION StartDesktop()
{
    PROCESS_INFORMATION pi = {};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string line = std::string("explorer.exe /desktop=") + kDesktop + ",800x600";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    if (!CreateProcessA(NULL, text.data(), NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &si, &pi))
        Fail("could not start the Wine desktop");
    double t = Now();
    HDESK desk = NULL;
    while (!(desk = OpenDesktopA(kDesktop, 0, FALSE, GENERIC_ALL))) {
        if (Now() - t > kDeadlineMs)
            Fail("the Wine desktop did not come up (is there a display?)");
        Sleep(10);      // the polling step
    }
    SetThreadDesktop(desk);
    while (!FindWindowA("Shell_TrayWnd", NULL)) {
        if (Now() - t > kDeadlineMs)
            Fail("the desktop has no taskbar");
        Sleep(10);
    }
    return pi;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--tray") == 0)
        return RunBareTray();

    char self[MAX_PATH], kivo[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string folderOfSelf(self, strrchr(self, '\\') - self);
    GetFullPathNameA((folderOfSelf + "\\..\\Kivo.exe").c_str(), MAX_PATH, kivo, NULL);
    if (GetFileAttributesA(kivo) == INVALID_FILE_ATTRIBUTES)
        Fail("Kivo.exe is not built next to the benchmark folder");

    ScratchFolder folder;
    EnterScratchFolder(&folder, "kivo-bench-startup");
    PROCESS_INFORMATION desktop = StartDesktop();

    // Kivo, the bare tray program, then any programs named on the command
    // line (another build of Kivo, say), started in turn, each round in
    // another order.
    std::vector<std::string> lines = {std::string("\"") + kivo + "\"", std::string("\"") + self + "\" --tray"};
    std::vector<std::string> labels = {"Kivo.exe", "bare tray program"};
    for (int i = 1; i < argc; i++) {
        lines.push_back(std::string("\"") + argv[i] + "\"");
        labels.push_back(argv[i]);
    }
    printf("Start of each program; in brackets the ratio to the bare program\n");
    BenchSize(0, lines, labels, folder.dir, 15);
    BenchSize(100, lines, labels, folder.dir, 10);
    BenchSize(1000, lines, labels, folder.dir, 10);
    BenchSize(1000, lines, labels, folder.dir, 7, true);
    BenchSize(10000, lines, labels, folder.dir, 3, true);

    TerminateProcess(desktop.hProcess, 0);
    WaitForSingleObject(desktop.hProcess, (DWORD)kDeadlineMs);
    CloseHandle(desktop.hThread);
    CloseHandle(desktop.hProcess);
    LeaveScratchFolder(&folder);
    return 0;
}
