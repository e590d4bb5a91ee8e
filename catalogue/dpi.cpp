// Display scale, with the functions of newer systems looked up at run time.
#include "catalogue/dpi.h"

// Not in the headers for the systems Kivo is built for.
typedef HANDLE DpiContext;
static const DpiContext CONTEXT_PER_MONITOR_V2 = (DpiContext)-4;
enum { EFFECTIVE_DPI = 0 };    // MDT_EFFECTIVE_DPI

static FARPROC UserFunction(const char *name)
{
    HMODULE user = GetModuleHandleA("user32.dll");
    return user ? GetProcAddress(user, name) : NULL;
}

int ScaleForDpi(int value, int dpi)
{
    return MulDiv(value, dpi, BASE_DPI);
}

int SmallIconSize(int dpi)
{
    return ScaleForDpi(16, dpi);
}

int SystemDpi()
{
    typedef UINT(WINAPI * ForSystem)();
    static const ForSystem forSystem = (ForSystem)(void (*)())UserFunction("GetDpiForSystem");
    if (forSystem)
        return (int)forSystem();
    HDC screen = GetDC(NULL);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(NULL, screen);
    return dpi > 0 ? dpi : BASE_DPI;
}

int WindowDpi(HWND window)
{
    typedef UINT(WINAPI * ForWindow)(HWND);
    static const ForWindow forWindow = (ForWindow)(void (*)())UserFunction("GetDpiForWindow");
    UINT dpi = forWindow && window ? forWindow(window) : 0;
    return dpi ? (int)dpi : SystemDpi();
}

int MonitorDpiAt(POINT pt)
{
    // Windows 8.1 and later, in shcore.dll.
    typedef HRESULT(WINAPI * ForMonitor)(HMONITOR, int, UINT *, UINT *);
    static ForMonitor forMonitor;
    static bool looked;
    if (!looked) {
        looked = true;
        HMODULE shcore = LoadLibraryA("shcore.dll");
        forMonitor = shcore ? (ForMonitor)(void (*)())GetProcAddress(shcore, "GetDpiForMonitor") : NULL;
    }
    UINT x = 0, y = 0;
    HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
    if (forMonitor && monitor && SUCCEEDED(forMonitor(monitor, EFFECTIVE_DPI, &x, &y)) && y)
        return (int)y;
    return SystemDpi();
}

bool IsPerMonitorV2()
{
    typedef DpiContext(WINAPI * ThreadContext)();
    typedef BOOL(WINAPI * SameContext)(DpiContext, DpiContext);
    static const ThreadContext thread = (ThreadContext)(void (*)())UserFunction("GetThreadDpiAwarenessContext");
    static const SameContext same = (SameContext)(void (*)())UserFunction("AreDpiAwarenessContextsEqual");
    return thread && same && same(thread(), CONTEXT_PER_MONITOR_V2);
}

int MenuDpiAt(POINT pt)
{
    return IsPerMonitorV2() ? MonitorDpiAt(pt) : SystemDpi();
}

int MetricForDpi(int index, int dpi)
{
    typedef int(WINAPI * ForDpi)(int, UINT);
    static const ForDpi forDpi = (ForDpi)(void (*)())UserFunction("GetSystemMetricsForDpi");
    if (forDpi)
        return forDpi(index, (UINT)dpi);
    return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}
