// One writer at a time. A long save (closing 自定义 after a move, a drop of
// files onto 管理) is one change of Kivo.ini of its own whose writes run on a
// worker thread, while its dialog is shut to input and the dialog's modal
// loop keeps the tray and the hotkeys answering. Meanwhile the other editors
// are shut to input too, and every editor's save, delete or load waits for
// it (refused, the saving dialog brought forward): nothing another editor
// does meets the save half done, and nothing is told saved before Kivo.ini
// holds it. The records change on the UI thread only, once the file holds
// the save.
#ifndef KIVO_LONG_SAVE_H
#define KIVO_LONG_SAVE_H

#include <windows.h>
#include <functional>
#include "resources/messages.h"

// Marks dlg as an editor (at its WM_INITDIALOG): a long save of another
// editor shuts it to input while it runs.
void MarkEditor(HWND dlg);

// Whether wnd is a window MarkEditor marked.
bool IsEditor(HWND wnd);

// The dialog whose long save runs now, NULL when none does. The save counts
// as running from StartLongSave until EndLongSave: its dialog ends it once
// the save is settled (a failure told or asked about).
HWND LongSaveDialog();

// With a long save running: brings its dialog, or the box it asks in,
// forward and gives true; the caller then does nothing. False when none runs.
bool BringLongSaveForward();

// With a long save running (dlg's own too): tells over dlg that
// what the user asked for was not done (refused names it: "修改没有保存"),
// brings the saving dialog forward and gives true. False when none runs:
// the caller goes on.
bool RefuseDuringLongSave(HWND dlg, const char *refused);

// Marks dlg's long save as over (its outcome settled): the editors it shut
// to input take input again.
void EndLongSave(HWND dlg);

// The writes of a long save, run on the worker thread into path (the
// change's copy) through the profile wrappers only, never touching a window
// or a record; step is called after each of them. Gives 0, or the error of
// the write that failed (the writes stop there).
typedef std::function<DWORD(const char *path, const std::function<void()> &step)> LongSaveWrites;

// How a long save shows its progress: steps in all, the bar's place in
// dialog units, and how long the save runs before the bar shows.
struct LongSaveProgress {
    int steps;
    RECT area;
    DWORD afterMs;
};

// Begins dlg's long save: a change of file begins, dlg and the other
// editors are shut to input, and writes runs on a worker thread into
// the change's copy; dlg is posted WM_KIVO_LONG_SAVE_DONE when it has ended.
// 0 when under way, else the error that kept the change from beginning
// (nothing is shut then).
DWORD StartLongSave(HWND dlg, const char *file, const LongSaveWrites &writes, const LongSaveProgress &progress);

// Whether dlg's long save has writes not yet finished (running, or done and
// waiting for FinishLongSave).
bool LongSaveWritesPending(HWND dlg);

// Finishes dlg's long save: waits for its writes if they still run, then
// commits the change (drops it when a write failed); dlg takes input again
// and its progress bar goes. Gives 0 when Kivo.ini holds the writes, else
// the error. EndLongSave is the caller's, once the outcome is settled.
DWORD FinishLongSave(HWND dlg);

// With writes of a long save pending: has its dialog finish it now (sends
// WM_KIVO_LONG_SAVE_DONE), before the caller goes on (the session ends).
void FinishLongSaveNow();

// Tells how dlg's long save ended (error: why it failed) through tell, which
// settles it and calls EndLongSave; until then the save counts as running.
// Told now, or posted to dlg as msg (wParam the error) when later: the system
// waits for an answer (the session ends).
void TellLongSaveOutcome(HWND dlg, DWORD error, bool later, UINT msg, void (*tell)(HWND dlg, DWORD error));

#endif
