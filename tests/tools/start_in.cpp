// Test helper for the end-to-end tests: starts a program with a given current
// directory on the test desktop (KIVO_DESKTOP, "shell" when unset), as
// `wine explorer /desktop=...` would, waits for it and hands back its exit code.
//
// usage: start_in <folder> <program> [ms]
// Prints "exit<TAB>code" and returns the code; when the program is still
// running after ms (default 20000) it is ended, "timeout" is printed and the
// status is 1000. Status 1001: the program could not be started.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: start_in <folder> <program> [ms]\n", stderr);
        return 2;
    }
    DWORD ms = argc > 3 ? (DWORD)strtoul(argv[3], NULL, 10) : 20000;
    const char *name = getenv("KIVO_DESKTOP");
    std::string desktop = name && *name ? name : "shell";
    std::string line = std::string("\"") + argv[2] + "\"";

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.lpDesktop = &desktop[0];
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, argv[1], &si, &pi)) {
        printf("failed\t%lu\n", (unsigned long)GetLastError());
        return 1001;
    }
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        printf("timeout\n");
        return 1000;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    printf("exit\t%lu\n", (unsigned long)code);
    return (int)code;
}
