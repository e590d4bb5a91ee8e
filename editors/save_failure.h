// Telling the user that a save they asked for did not reach the settings file.
#ifndef KIVO_SAVE_FAILURE_H
#define KIVO_SAVE_FAILURE_H

#include <windows.h>
#include <string>

// The error code of the write that just failed; never 0, as a failure with no
// code must still be reported.
DWORD FailedWriteError();

// The message: the file's full path and the system's text for error.
std::string SaveFailureText(const char *file, DWORD error);

// Shows SaveFailureText in a message box owned by dialog, and returns once
// the user has answered it.
void ReportSaveFailure(HWND dialog, const char *file, DWORD error);

// The question a dialog that saves on closing asks when its save failed: the
// file's full path, the system's text for error, and whether to drop the
// changes and close.
std::string DropChangesText(const char *file, DWORD error);

// Asks DropChangesText in a message box owned by dialog (Yes drops them, No
// keeps the dialog open to try again). True when the user drops them.
bool AskDropChanges(HWND dialog, const char *file, DWORD error);

#endif
