// The settings file's backup: "Kivo.ini.bak" beside it, a copy of the file as
// it was before Kivo's first write to it in this run.
#ifndef KIVO_BACKUP_H
#define KIVO_BACKUP_H

#include <windows.h>
#include <string>

// The backup of file: its name with ".bak" added.
std::string BackupName(const char *file);

// Whether a section-name read that gave sectionBytes bytes found no sections
// in a file that is there and not empty: held by a program without sharing,
// all zeros, or in an encoding the profile functions cannot read.
bool IsUnreadableSettings(const char *file, DWORD sectionBytes);

// Records what the last load of file found (see IsUnreadableSettings).
void NoteSettingsLoad(const char *file, bool unreadable);

// Called before every write to file. The first call of the run for a file
// copies it to its backup with the platform's file copy; later calls do
// nothing. No backup when the file is not there yet, and an existing one is
// kept when the last load could not read the file. A copy that fails (the
// file held) is tried again at the next write.
void BackUpBeforeWrite(const char *file);

#endif
