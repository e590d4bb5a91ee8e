// What the editors layer remembers while Kivo runs, in one record.
#ifndef KIVO_EDITORS_STATE_H
#define KIVO_EDITORS_STATE_H

#include <windows.h>

#include <vector>

struct LongSaveJob;
struct StartMenuWatch;

struct EditorsRun {
    // The dialog whose long save runs now, the editors it shut to input, and
    // the save's job while its writes are pending (a worker thread's).
    HWND saving = NULL;
    std::vector<HWND> shut;
    LongSaveJob *job = NULL;
    // The thread watching the Start menu's folders, once started.
    StartMenuWatch *startMenuWatch = NULL;
    // The find window open now.
    HWND findWindow = NULL;
};

extern EditorsRun g_editorsRun;

#endif
