// One writer at a time. A long save (closing 自定义 after a move, a drop of
// files onto 管理) runs its writes on a worker thread into a change of its
// own, while its dialog is shut to input and the dialog's modal loop keeps
// the tray and the hotkeys answering. Meanwhile the other editors are shut
// to input too, and every editor's save, delete or reload is refused and
// brings the saving dialog forward: nothing another editor does meets the
// save half done, and nothing is told saved before Kivo.ini holds it.
#ifndef KIVO_LONG_SAVE_H
#define KIVO_LONG_SAVE_H

#include <windows.h>

// Marks dlg as an editor (at its WM_INITDIALOG): a long save of another
// editor shuts it to input while it runs.
void MarkEditor(HWND dlg);

// Whether wnd is a window MarkEditor marked.
bool IsEditor(HWND wnd);

// The dialog whose long save runs now, NULL when none does. The save counts
// as running until its dialog has settled it (the question about a failed
// save answered).
HWND LongSaveDialog();

// With a long save running: brings its dialog, or the box it asks in,
// forward and gives true; the caller then does nothing. False when none runs.
bool BringLongSaveForward();

// With a long save running in another dialog than dlg: tells over dlg that
// what the user asked for was not done (refused names it: "修改没有保存"),
// brings the saving dialog forward and gives true. False when none runs:
// the caller goes on.
bool RefuseDuringLongSave(HWND dlg, const char *refused);

// Marks dlg's long save as running: the other editors are shut to input
// until EndLongSave(dlg). dlg shuts itself.
void BeginLongSave(HWND dlg);
void EndLongSave(HWND dlg);

// With a long save running: its writes are waited for and committed now,
// before the caller goes on (the session ends). A failure is not asked about.
void FinishLongSaveNow();

// A progress bar across dlg at the dialog units area, on top of its controls.
HWND ShowSaveProgress(HWND dlg, RECT area);

#endif
