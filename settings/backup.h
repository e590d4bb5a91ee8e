// The settings file's backups: "Kivo.ini.bak" (the newest), "Kivo.ini.bak2"
// and "Kivo.ini.bak3", each a copy of the file as it was before Kivo's first
// write to it in a run, or in a new day of one. They sit beside the file, or
// in a folder of Kivo's own when the file's folder takes no new file.
#ifndef KIVO_BACKUP_H
#define KIVO_BACKUP_H

#include <windows.h>
#include <time.h>
#include <string>
#include <vector>

#include "settings/disk.h"

enum { BACKUP_COUNT = 3 };

// The backup of file beside it: its name with ".bak" added.
std::string BackupName(const char *file);

// The rank-th backup of file beside it, 1 the newest: ".bak", ".bak2", ".bak3".
std::string BackupName(const char *file, int rank);

// The rank-th backup of file where its backups are kept: beside it, or, when
// its folder takes no new file, in a folder for it under the user's local
// application data.
std::string BackupPlace(const char *file, int rank);

// Whether a section-name read that gave sectionBytes bytes found no sections
// in a file that is there and not empty: held by a program without sharing,
// all zeros, or in an encoding the profile functions cannot read.
bool IsUnreadableSettings(const char *file, DWORD sectionBytes);

// Records what the last load of file found (see IsUnreadableSettings).
void NoteSettingsLoad(const char *file, bool unreadable);

// Whether a file holding `items` items lost most of what a backup holding
// `backed` items had: none left, or fewer than two thirds (a file cut inside
// a section keeps its start).
bool ShrankSharply(int items, int backed);

// Called before the first write of a change to file, now being the time.
// The first call of the run, and the first of each new local day, moves the
// backups down one rank (the oldest goes) and copies the file to the newest
// through a copy that replaces it, so no backup is written through a link.
// Only a file that loaded whole is kept: none that is not there, holds no
// section, or the last load could not read; nor, unless the user kept it at
// the start (AcceptSettingsFile), one that shrank sharply since the newest
// backup (told once: the next start asks). A backup holding more items than
// the file and the other backups is never the one that goes, so a good
// generation outlives any number of days on a damaged file. A backup that
// is a link is left alone, it and the older ones, and told. A backup that
// cannot be made is told once per run and tried again at the next write.
void BackUpBeforeChange(const char *file, time_t now);

// The same for a file whose names a change worked out; 0, or
// SETTINGS_ERROR_KEEPS_CHANGING when another program kept the file changing
// (not told: the change fails with it).
DWORD BackUpBeforeChange(const SettingsFile &file, time_t now);

// The user kept file as it is when asked at the start: its backups rotate
// from now on this run, shrunk or not.
void AcceptSettingsFile(const char *file);

// Forgets what this run backed up, accepted and told, as a new run would.
void ForgetBackups();

// What the start asks when Kivo.ini holds no item, or shrank sharply since
// the newest backup: why, and one answer per backup holding items (its
// name, date and item count), the newest first. The last answer keeps the
// file.
struct RestoreQuestion {
    std::string text;
    std::vector<std::string> answers;
};

enum RestoreOutcome {
    RESTORE_NOT_OFFERED,     // nothing to bring back
    RESTORE_DECLINED,        // the user kept the file: everything stays
    RESTORE_DONE,            // the backup chosen is the file now
    RESTORE_FILE_KEPT,       // the file changed while the question was open
    RESTORE_FAILED,          // the copy could not replace the file (GetLastError tells why)
};

// Asks (choose gives the index of the answer) whether to bring back one of
// the backups, and does as answered. The file is read again just before: one
// that changed meanwhile is kept.
RestoreOutcome OfferRestore(const char *file, size_t (*choose)(const RestoreQuestion &question));

#endif
