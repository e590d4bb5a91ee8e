// What the settings layer remembers while Kivo runs, in one record. Changes'
// writes may come from a worker thread, so each part has a lock of its own.
#ifndef KIVO_SETTINGS_STATE_H
#define KIVO_SETTINGS_STATE_H

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/lock.h"
#include "settings/write_log.h"

struct SettingsChange;

// A file's state as one look at it found it.
struct FileState {
    bool exists = false;
    DWORD links = 0, attributes = 0;
    ULONGLONG size = 0;
    FILETIME written = {};
};

// A copy whose writes are noted, and the log they go into.
struct LoggedFile {
    std::string path;
    WriteLog *log;
};

struct SettingsRun {
    // The changes open now, under books (their logs too). Making a copy and
    // replacing a file are done under files, one at a time, so a commit never
    // races another commit or the copy a new change makes of its file.
    Lock books, files;
    std::vector<SettingsChange *> open;
    // What Kivo's last replacement of each file left there, by the file's
    // key: such a file needs no waiting before it is read. Under books.
    std::map<std::wstring, FileState> ours;

    // The copies whose writes are noted into a change's log.
    Lock loggedLock;
    std::vector<LoggedFile> logged;

    // Where passing notices go (the tray balloon), and the topics told once
    // a run.
    void (*noticeSink)(const char *text) = NULL;
    Lock toldLock;
    std::set<std::string> toldTopics;

    // The name in the way of the last change that failed for it.
    Lock inTheWayLock;
    std::string inTheWay;

    // By file key: the local day of its last settled backup, the files the
    // last load could not read, the files the user kept at the start, and
    // the files whose backups are kept in a folder of Kivo's own.
    Lock backupLock;
    std::map<std::wstring, long> settledDay;
    std::set<std::wstring> unreadable, accepted;
    std::map<std::wstring, std::string> elsewhere;
};

extern SettingsRun g_settingsRun;

#endif
