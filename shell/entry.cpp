// Entry: the hidden main window and the message loop.
#include <windows.h>
#include "shell/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    InitControlClasses();
    CreateMainWindow(instance);
    MSG msg;
    // No dialog keyboard handling: the window is hidden and its menus are popups.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
