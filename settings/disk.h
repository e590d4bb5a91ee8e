// The settings files on disk: their names worked out once, their bytes read
// while they hold still, copies made as new files beside them and put in
// their place in one step, links never followed where a file is removed or
// made.
#ifndef KIVO_DISK_H
#define KIVO_DISK_H

#include <windows.h>
#include <memory>
#include <string>

#include "settings/state.h"

// A settings file's names, worked out once when a change begins and carried.
struct SettingsFile {
    std::string given;       // as the caller named it ("./Kivo.ini")
    std::string full;        // its full path
    std::string target;      // the file it leads to: a link's target, else full
    std::wstring key;        // target folded: one file under any spelling or link
    std::wstring fullKey;    // full folded: the file as its folder knows it
};

SettingsFile ResolveSettingsFile(const char *file);

// The file a name leads to: the file a link names, else the name's full path.
std::string LinkedFile(const char *file);

// Whether name is a link (symbolic link, junction or another reparse point)
// rather than the file or folder it leads to.
bool IsLink(const std::string &name);

// The error of a call that just failed; never 0, as a failure with no code
// must still be told.
DWORD FailedError();

// A file at one moment: how long, when last written, how many names it has.
// A rewrite in place changes the time (and mostly the size); a save by
// rename puts a whole other file under the name.
bool SameState(const FileState &a, const FileState &b);

// A file's bytes as one read found them: shared by the changes that expect
// to find the file so.
struct FileContent {
    bool exists = false;
    std::shared_ptr<const std::string> bytes;
};

bool SameContent(const FileContent &a, const FileContent &b);

// Reads name whole once it holds still: never while it changes during the
// read, nor while it was written in the last moment (another program may be
// halfway through rewriting it, the file shorter than it will be) unless it
// is as ours left it. A file that keeps changing for some seconds gives
// SETTINGS_ERROR_KEEPS_CHANGING; a missing one gives 0 and no bytes.
DWORD ReadStill(const char *name, const FileState *ours, FileContent *bytes, FileState *state);

// Reads name whole into bytes, as it is; 0 or the error.
DWORD ReadWhole(const char *name, std::string *bytes);

// Whether t is past the two seconds within which the profile functions read
// a file written again at every call.
bool IsAMomentAgo(const FILETIME &t);

// The state of name now (not there: exists false), or of the file a handle
// is open on.
FileState StateOf(const char *name);
FileState StateOfHandle(HANDLE h);

// The name of the slot-th copy made beside target ("Kivo.ini.new", then
// "Kivo.ini.new2", ...), which replaces it once written whole.
std::string CopyName(const std::string &target, int slot = 1);

// Makes name a new file holding bytes, last written at `written` (NULL: now).
// Whatever sits at the name is never written through: a file or a link there
// (a leftover) is removed itself first, a folder stays and gives
// SETTINGS_ERROR_IN_THE_WAY. 0, or the error with no file made.
DWORD WriteNewFile(const std::string &name, const std::string &bytes, const FILETIME *written);

// Removes the file or file link at name, never what a link leads to (on
// Windows and under Wine, where removing a link removes its target): a new
// empty file of Kivo's own is moved over the name, which replaces a link
// itself, and then removed. A folder, or a link to one, stays and gives
// SETTINGS_ERROR_IN_THE_WAY. 0 also when nothing is there.
DWORD RemoveWithoutFollowing(const std::string &name);

// A moment ago, by the system clock: a last-write time that makes the
// profile functions read the file again at once and keep what they read
// (they read a file written in the last two seconds again at every call).
// Never equal to avoid.
FILETIME MomentAgo(const FILETIME *avoid = NULL);

// Flushes a file's data to the disk, giving its state then when asked;
// false (GetLastError tells why) when it cannot be opened or flushed.
bool FlushFile(const char *name, FileState *state = NULL);

// Puts source in place of target in one step, the data flushed first.
bool ReplaceWithCopy(const char *source, const char *target);

// The same for a source already flushed.
bool MoveIntoPlace(const char *source, const char *target);

// The size of a file, ~0 when there is none.
ULONGLONG FileSize(const char *name);

// Copies source to copy as a new file (WriteNewFile), for ReplaceWithCopy;
// 0 or the error, and no copy then. A copy cut short is none.
DWORD CopyBeside(const char *source, const std::string &copy);

// ReplaceWithCopy of copy over target; 0 or the error, and the copy gone then.
DWORD PutCopy(const std::string &copy, const std::string &target);

// Whether making name failed (error) because its folder takes no new file:
// a refusal of the system, with nothing in the way at the name.
bool RefusedNewFile(DWORD error, const std::string &name);

// The folder part of a full path, with its separator ("C:\\dir\\").
std::string FolderOf(const std::string &path);

#endif
