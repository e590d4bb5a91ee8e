// Telling the user that a save they asked for did not reach the settings file.
#ifndef KIVO_SAVE_FAILURE_H
#define KIVO_SAVE_FAILURE_H

#include <windows.h>
#include <string>

// The error code of the write that just failed; never 0, as a failure with no
// code must still be reported.
DWORD FailedWriteError();

// Shows SaveFailureText in a message box owned by dialog, and returns once
// the user has answered it.
void ReportSaveFailure(HWND dialog, const char *file, DWORD error);

// Asks DropChangesText in a message box owned by dialog (Yes drops them, No
// keeps the dialog open to try again). True when the user drops them.
bool AskDropChanges(HWND dialog, const char *file, DWORD error);

#endif
