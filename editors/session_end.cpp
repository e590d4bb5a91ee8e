// Holding the end of the session while an editor keeps unsettled work.
#include "editors/session_end.h"

#include <vector>

typedef BOOL (WINAPI *HoldCall)(HWND, LPCWSTR);
typedef BOOL (WINAPI *ReleaseCall)(HWND);

static FARPROC User32Function(const char *name)
{
    HMODULE user = GetModuleHandleA("user32.dll");
    return user ? GetProcAddress(user, name) : NULL;
}

static BOOL WINAPI HoldThroughSystem(HWND window, LPCWSTR reason)
{
    HoldCall hold = (HoldCall)(void (*)())User32Function("ShutdownBlockReasonCreate");
    return hold ? hold(window, reason) : FALSE;
}

static BOOL WINAPI ReleaseThroughSystem(HWND window)
{
    ReleaseCall release = (ReleaseCall)(void (*)())User32Function("ShutdownBlockReasonDestroy");
    return release ? release(window) : FALSE;
}

BOOL (WINAPI *g_holdSessionEnd)(HWND window, LPCWSTR reason) = HoldThroughSystem;
BOOL (WINAPI *g_releaseSessionEnd)(HWND window) = ReleaseThroughSystem;

// Marks a window that holds the end, whatever the system made of the reason.
static const char HOLD_PROP[] = "Kivo.HoldsSessionEnd";

void HoldSessionEnd(HWND window, const char *reason)
{
    int n = MultiByteToWideChar(CP_ACP, 0, reason, -1, NULL, 0);
    std::vector<WCHAR> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, reason, -1, wide.data(), n);
    g_holdSessionEnd(window, wide.data());
    SetPropA(window, HOLD_PROP, (HANDLE)1);
}

void ReleaseSessionEnd(HWND window)
{
    if (!RemovePropA(window, HOLD_PROP))
        return;
    g_releaseSessionEnd(window);
}

bool HoldsSessionEnd(HWND window)
{
    return GetPropA(window, HOLD_PROP) != NULL;
}

INT_PTR AnswerQueryEndSession(HWND dlg, bool mayEnd)
{
    // A dialog procedure hands this answer back through DWLP_MSGRESULT.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, mayEnd ? TRUE : FALSE);
    return TRUE;
}
