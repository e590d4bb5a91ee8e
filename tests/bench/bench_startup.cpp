// How long after its start Kivo's tray icon is there, next to a bare tray
// program started the same way in turn: this same program run with --tray,
// which makes a hidden window and adds its icon, nothing else.
//
// The programs run on a Wine desktop of their own with a taskbar (started
// here and ended here); an icon is there when an empty modification of it
// succeeds, which the taskbar answers only for an icon it holds. Kivo starts
// in an empty folder, so it loads no items. Programs named on the command
// line (another build of Kivo, say) are started in turn with the two.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "resources/ids.h"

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

double Measure(const std::string &line, const char *dir)
{
    Child child;
    double ms = TimeToIcon(line, dir, &child);
    End(&child);
    return ms;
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
    // One untimed start of each brings its files into the cache.
    for (const std::string &line : lines)
        Measure(line, folder.dir);
    const int rounds = 15;
    std::vector<std::vector<double>> times(lines.size());
    for (int r = 0; r < rounds; r++) {
        for (size_t k = 0; k < lines.size(); k++) {
            size_t which = (k + r) % lines.size();
            times[which].push_back(Measure(lines[which], folder.dir));
        }
    }
    printf("Start to tray icon, no settings file (ms, %d rounds)\n", rounds);
    printf("  %-50s %9s %9s   ratio to the bare program (min, median)\n", "", "min", "median");
    for (size_t k = 0; k < lines.size(); k++)
        printf("  %-50s %9.2f %9.2f   %5.2f %5.2f\n", labels[k].c_str(), Min(times[k]), Median(times[k]),
               Min(times[k]) / Min(times[1]), Median(times[k]) / Median(times[1]));
    fflush(stdout);

    TerminateProcess(desktop.hProcess, 0);
    WaitForSingleObject(desktop.hProcess, (DWORD)kDeadlineMs);
    CloseHandle(desktop.hThread);
    CloseHandle(desktop.hProcess);
    LeaveScratchFolder(&folder);
    return 0;
}
