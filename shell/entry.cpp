// Entry: one Kivo per settings file, the hidden main window and the message loop.
#include <windows.h>
#include "catalogue/catalogue.h"
#include "catalogue/memory.h"
#include "shell/instance.h"
#include "shell/main_window.h"

// How long a later start waits for the running Kivo to finish starting.
enum { RUNNING_WINDOW_WAIT_MS = 10000 };

// The settings file has its Kivo already: tell that one and write nothing.
static int TellRunningKivo()
{
    HWND running = RunningMainWindow(SETTINGS_FILE, RUNNING_WINDOW_WAIT_MS);
    if (running)
        PostMessageA(running, AlreadyRunningMessage(), 0, 0);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    KeepAllocationsChecked();
    InstanceGuard guard;
    if (!ClaimInstance(SETTINGS_FILE, &guard))
        return TellRunningKivo();
    InitControlClasses();
    int code = RunMainWindow(instance, &guard);
    ReleaseInstance(&guard);
    return code;
}
