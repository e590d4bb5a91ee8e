// One writer at a time: the long save of one editor shuts the others.
#include "editors/long_save.h"

#include <commctrl.h>
#include <string>
#include <vector>

static const char EDITOR_PROP[] = "Kivo.Editor";

// The dialog of the long save running now, and the editors it shut.
static HWND s_saving;
static std::vector<HWND> s_shut;

void MarkEditor(HWND dlg)
{
    SetPropA(dlg, EDITOR_PROP, (HANDLE)1);
}

bool IsEditor(HWND wnd)
{
    return wnd && GetPropA(wnd, EDITOR_PROP) != NULL;
}

HWND LongSaveDialog()
{
    if (s_saving && !IsWindow(s_saving))
        s_saving = NULL;
    return s_saving;
}

bool BringLongSaveForward()
{
    HWND saving = LongSaveDialog();
    if (!saving)
        return false;
    // The box it asks in, when it asks one, is what wants the user now.
    HWND front = GetLastActivePopup(saving);
    SetForegroundWindow(front ? front : saving);
    return true;
}

bool RefuseDuringLongSave(HWND dlg, const char *refused)
{
    HWND saving = LongSaveDialog();
    if (!saving || saving == dlg)
        return false;
    char caption[128] = "";
    GetWindowTextA(saving, caption, sizeof caption);
    std::string text = std::string("“") + caption + "”正在保存，" + refused + "。\r\n\r\n请在它保存完成后再试一次。";
    MessageBoxA(dlg, text.c_str(), "Kivo", MB_OK | MB_ICONINFORMATION);
    BringLongSaveForward();
    return true;
}

static BOOL CALLBACK ShutOtherEditor(HWND wnd, LPARAM saving)
{
    // One that is shut already (a box of its own is up) opens again with
    // its box, not with the save's end.
    if (wnd != (HWND)saving && IsEditor(wnd) && IsWindowEnabled(wnd)) {
        EnableWindow(wnd, FALSE);
        s_shut.push_back(wnd);
    }
    return TRUE;
}

void BeginLongSave(HWND dlg)
{
    s_saving = dlg;
    s_shut.clear();
    EnumThreadWindows(GetCurrentThreadId(), ShutOtherEditor, (LPARAM)dlg);
}

void EndLongSave(HWND dlg)
{
    if (s_saving != dlg)
        return;
    s_saving = NULL;
    for (HWND wnd : s_shut) {
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
    }
    s_shut.clear();
}

void FinishLongSaveNow()
{
}

HWND ShowSaveProgress(HWND dlg, RECT area)
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    MapDialogRect(dlg, &area);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, area.left, area.top,
                               area.right - area.left, area.bottom - area.top, dlg, NULL, GetModuleHandleA(NULL), NULL);
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return bar;
}
