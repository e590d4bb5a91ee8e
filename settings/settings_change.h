// Changes of a settings file made whole or not at all: the writes of one user
// action go to a copy beside the file, which replaces it in one step once it
// is flushed and reads back as written.
#ifndef KIVO_SETTINGS_CHANGE_H
#define KIVO_SETTINGS_CHANGE_H

#include <windows.h>
#include <functional>
#include <string>

// One change of a settings file: the writes of one user action, made into a
// copy of its own until it ends.
struct SettingsChange;

// Begins a change of file: a copy of the file (or of the file a link names)
// in that file's folder, made as a new file that only this change writes.
// Every change is one of its own: one begun while another of the same file
// is open gets another copy, so neither becomes part of the other. The file
// is read once it holds still (another program may be rewriting it). The
// first change of a run, and of each new day, backs the file up first. NULL
// when no copy can be made (GetLastError tells why: the system's reason, or
// one of settings/errors.h): nothing is written then.
SettingsChange *BeginSettingsChange(const char *file);

// The path every read and write of the change uses: its copy. The writes may
// be made on another thread than the one that began the change.
const char *SettingsChangePath(const SettingsChange *change);

// Ends change and frees it; writeError is 0 when its writes succeeded, else
// the error of the one that failed, which drops the change. Otherwise the
// copy takes in what changes of the same file committed since this one
// began (this change's own writes win where both wrote a key), is flushed,
// checked to hold every section it should and to read back what was
// written, and put in place of the file, keeping the file's attributes. If
// another program wrote the file meanwhile, the change is made again on the
// file as that program left it first; one that keeps the file changing
// fails the change (SETTINGS_ERROR_KEEPS_CHANGING). Returns 0 when the file
// holds the change, else the error; a failed change leaves the file as it
// was.
DWORD CommitSettingsChange(SettingsChange *change, DWORD writeError);

// Ends change and frees it; the file stays as it is. (Where the file's folder
// takes no new file the change writes the file itself, told once when it
// begins; its writes are in the file then, whatever becomes of it.)
void DropSettingsChange(SettingsChange *change);

// One change of file: write is given the change's path and tells whether its
// writes succeeded. 0 when file holds them now, else the error.
DWORD ChangeSettings(const char *file, const std::function<bool(const char *path)> &write);

// Removes copies a run that was ended during changes left beside file; a
// link among them goes itself, never the file it leads to, and one that
// cannot go is told.
void RemoveLeftoverCopies(const char *file);

#endif
