// The settings file's backups beside it: "Kivo.ini.bak" (the newest),
// "Kivo.ini.bak2" and "Kivo.ini.bak3", each a copy of the file as it was
// before Kivo's first write to it in a run, or in a new day of one.
#ifndef KIVO_BACKUP_H
#define KIVO_BACKUP_H

#include <windows.h>
#include <time.h>
#include <string>

#include "settings/disk.h"

enum { BACKUP_COUNT = 3 };

// The backup of file: its name with ".bak" added.
std::string BackupName(const char *file);

// The rank-th backup of file, 1 the newest: ".bak", ".bak2", ".bak3".
std::string BackupName(const char *file, int rank);

// Whether a section-name read that gave sectionBytes bytes found no sections
// in a file that is there and not empty: held by a program without sharing,
// all zeros, or in an encoding the profile functions cannot read.
bool IsUnreadableSettings(const char *file, DWORD sectionBytes);

// Records what the last load of file found (see IsUnreadableSettings).
void NoteSettingsLoad(const char *file, bool unreadable);

// Called before the first write of a change to file, now being the time.
// The first call of the run, and the first of each new local day, moves the
// backups down one rank (the oldest goes) and copies the file to the newest
// through a copy beside it that replaces it, so a backup that is a link is
// replaced, never written through. Only a file that loaded whole is kept:
// none that is not there, holds no section, or the last load could not read;
// the backups there stay then. A backup that cannot be made is told once per
// run (see TellSettingsNotice) and tried again at the next write.
void BackUpBeforeChange(const char *file, time_t now);

// The same for a file whose names a change worked out.
void BackUpBeforeChange(const SettingsFile &file, time_t now);

// Forgets what this run backed up and told, as a new run would.
void ForgetBackups();

enum RestoreOutcome {
    RESTORE_NOT_OFFERED,     // nothing to bring back
    RESTORE_DECLINED,        // the user said no: everything stays
    RESTORE_DONE,            // the backup is the file now
    RESTORE_FILE_KEPT,       // the file held sections by the time of the answer
    RESTORE_FAILED,          // the copy could not replace the file
};

// Asks (ask returns true for yes) whether to bring back the newest backup
// holding items, when file holds none, and does as answered. The file is read
// again just before: one that holds sections by then is kept.
RestoreOutcome OfferRestore(const char *file, bool (*ask)(const char *question));

#endif
