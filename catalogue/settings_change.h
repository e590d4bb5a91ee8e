// Changes of a settings file made whole or not at all: the writes of one user
// action go to a copy beside the file, which replaces it in one step once it
// is flushed and reads back as written.
#ifndef KIVO_SETTINGS_CHANGE_H
#define KIVO_SETTINGS_CHANGE_H

#include <windows.h>
#include <functional>
#include <string>

// Begins a change of file and returns the path every read and write of the
// change uses (a copy of the file, or of the file a link names, in that
// file's folder). A change begun while another of the same file is open
// joins it: same copy, and only the outermost commit replaces the file.
// The first change of a run, and of each new day, backs the file up first.
// NULL when no copy can be made (GetLastError tells why): nothing is written.
const char *BeginSettingsChange(const char *file);

// Ends a change; writeError is 0 when its writes succeeded, else the error
// of the one that failed. The outermost commit flushes the copy, checks
// that it holds every section it should and reads back what was written,
// then puts it in place of the file, keeping the file's attributes.
// Returns 0 when that is done (or, for a joined change, nothing has failed
// yet), else the error; a failed change leaves the file as it was.
DWORD CommitSettingsChange(const char *file, DWORD writeError);

// One change of file: write is given the change's path and tells whether its
// writes succeeded. 0 when file holds them now, else the error.
DWORD ChangeSettings(const char *file, const std::function<bool(const char *path)> &write);

// Records a write made through the profile functions; true when path is the
// copy of an open change (such a write needs no backup of its own).
bool NoteChangeWrite(const char *path, const char *section, const char *key, const char *text);

// The name of the copy a change of file writes.
std::string ChangeCopyName(const char *file);

// Removes copies a run that was ended during a change left beside file.
void RemoveLeftoverCopies(const char *file);

// The file a name leads to: the file a link names, else the name's full path.
std::string LinkedFile(const char *file);

// Puts source in place of target in one step, the data flushed first.
bool ReplaceWithCopy(const char *source, const char *target);

// The system's text for error, without its line end.
std::string SystemErrorText(DWORD error);

// Where passing notices about the settings files go (the tray balloon), and
// showing one through it; nothing is shown before a sink is set.
void SetSettingsNoticeSink(void (*show)(const char *text));
void TellSettingsNotice(const std::string &text);

// TellSettingsNotice once a run for each topic.
void TellSettingsNoticeOnce(const std::string &topic, const std::string &text);

// Forgets the topics told, as a new run would.
void ForgetToldNotices();

// A notice: pattern holds "%s" for the file's full path, then the reason.
std::string SettingsNotice(const char *pattern, const char *file, DWORD error);

#endif
