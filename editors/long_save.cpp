// One writer at a time: the long save of one editor, written on a worker
// thread, shuts the others until it is settled.
#include "editors/long_save.h"

#include <commctrl.h>
#include <string>
#include <vector>

#include "settings/settings_change.h"
#include "editors/state.h"

EditorsRun g_editorsRun;

static const char EDITOR_PROP[] = "Kivo.Editor";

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
    if (g_editorsRun.saving && !IsWindow(g_editorsRun.saving))
        g_editorsRun.saving = NULL;
    return g_editorsRun.saving;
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
    if (!saving)
        return false;
    char caption[128] = "";
    GetWindowTextA(saving, caption, sizeof caption);
    std::string text = std::string("“") + caption + "”正在保存，" + refused + "。\r\n\r\n请在它保存完成后再试一次。";
    // The box gives its owner input back as it closes: a shut one stays shut.
    bool shut = !IsWindowEnabled(dlg);
    MessageBoxA(dlg, text.c_str(), "Kivo", MB_OK | MB_ICONINFORMATION);
    if (shut && LongSaveDialog())
        EnableWindow(dlg, FALSE);
    BringLongSaveForward();
    return true;
}

static BOOL CALLBACK ShutOtherEditor(HWND wnd, LPARAM saving)
{
    // One shut already (a box of its own is up) opens again with its box.
    if (wnd != (HWND)saving && IsEditor(wnd) && IsWindowEnabled(wnd)) {
        EnableWindow(wnd, FALSE);
        g_editorsRun.shut.push_back(wnd);
    }
    return TRUE;
}

// Marks dlg's long save as running: the other editors are shut to input
// until EndLongSave(dlg).
static void BeginLongSave(HWND dlg)
{
    // Still its own (a failure asked about after the writes): shut as it was.
    if (g_editorsRun.saving == dlg)
        return;
    g_editorsRun.saving = dlg;
    g_editorsRun.shut.clear();
    EnumThreadWindows(GetCurrentThreadId(), ShutOtherEditor, (LPARAM)dlg);
}

void EndLongSave(HWND dlg)
{
    if (g_editorsRun.saving != dlg)
        return;
    g_editorsRun.saving = NULL;
    for (HWND wnd : g_editorsRun.shut) {
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
    }
    g_editorsRun.shut.clear();
}

// ---- The writes on the worker thread ---------------------------------------

// The long save whose writes are pending: one at a time.
struct LongSaveJob {
    HWND dlg;
    SettingsChange *change;
    std::string path;
    LongSaveWrites writes;
    LongSaveProgress progress;
    HANDLE thread;
    DWORD writeError;
    volatile LONG done;         // steps the worker has made
    HWND bar;
};

// The timer that shows and fills the bar on the saving dialog.
enum { PROGRESS_TIMER = 0x4B53, PROGRESS_PERIOD_MS = 100 };

static DWORD WINAPI RunWrites(void *param)
{
    LongSaveJob *job = (LongSaveJob *)param;
    job->writeError = job->writes(job->path.c_str(), [job] { InterlockedIncrement(&job->done); });
    PostMessageA(job->dlg, WM_KIVO_LONG_SAVE_DONE, 0, 0);
    return 0;
}

// A progress bar across dlg at the dialog units area, on top of its controls.
static HWND ShowSaveProgress(HWND dlg, RECT area)
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    MapDialogRect(dlg, &area);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, area.left, area.top,
                               area.right - area.left, area.bottom - area.top, dlg, NULL, GetModuleHandleA(NULL), NULL);
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return bar;
}

static void CALLBACK ShowProgress(HWND dlg, UINT, UINT_PTR, DWORD)
{
    LongSaveJob *job = g_editorsRun.job;
    if (!job || job->dlg != dlg) {
        KillTimer(dlg, PROGRESS_TIMER);
        return;
    }
    if (!job->bar) {
        job->bar = ShowSaveProgress(dlg, job->progress.area);
        SendMessageA(job->bar, PBM_SETRANGE32, 0, job->progress.steps);
        SetTimer(dlg, PROGRESS_TIMER, PROGRESS_PERIOD_MS, ShowProgress);
    }
    SendMessageA(job->bar, PBM_SETPOS, job->done, 0);
}

DWORD StartLongSave(HWND dlg, const char *file, const LongSaveWrites &writes, const LongSaveProgress &progress)
{
    if (g_editorsRun.job)
        return ERROR_BUSY;
    // A file that cannot be written now (held, read-only) begins no change.
    SettingsChange *change = BeginSettingsChange(file);
    if (!change) {
        DWORD error = GetLastError();
        return error ? error : ERROR_WRITE_FAULT;
    }
    LongSaveJob *job = new LongSaveJob{dlg, change, SettingsChangePath(change), writes, progress, NULL, 0, 0, NULL};
    BeginLongSave(dlg);
    EnableWindow(dlg, FALSE);
    g_editorsRun.job = job;
    job->thread = CreateThread(NULL, 0, RunWrites, job, 0, NULL);
    if (!job->thread) {
        // No thread to spare: written here, the tray waiting until it is done.
        RunWrites(job);
    }
    SetTimer(dlg, PROGRESS_TIMER, progress.afterMs, ShowProgress);
    return 0;
}

bool LongSaveWritesPending(HWND dlg)
{
    return g_editorsRun.job && g_editorsRun.job->dlg == dlg;
}

DWORD FinishLongSave(HWND dlg)
{
    LongSaveJob *job = g_editorsRun.job;
    if (!job || job->dlg != dlg)
        return ERROR_INVALID_HANDLE;
    if (job->thread) {
        WaitForSingleObject(job->thread, INFINITE);
        CloseHandle(job->thread);
    }
    g_editorsRun.job = NULL;
    KillTimer(dlg, PROGRESS_TIMER);
    DWORD error = CommitSettingsChange(job->change, job->writeError);
    if (job->bar)
        DestroyWindow(job->bar);
    EnableWindow(dlg, TRUE);
    delete job;
    return error;
}

void FinishLongSaveNow()
{
    // wParam 1: a failure is asked about later, not inside the caller.
    if (g_editorsRun.job)
        SendMessageA(g_editorsRun.job->dlg, WM_KIVO_LONG_SAVE_DONE, 1, 0);
}

void TellLongSaveOutcome(HWND dlg, DWORD error, bool later, UINT msg, void (*tell)(HWND dlg, DWORD error))
{
    // Told over the dialog: no other editor saves meanwhile either.
    BeginLongSave(dlg);
    if (later)
        PostMessageA(dlg, msg, error, 0);
    else
        tell(dlg, error);
}
