// Entry: the hidden main window and the message loop.
#include <windows.h>
#include "shell/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    InitControlClasses();
    return RunMainWindow(instance);
}
