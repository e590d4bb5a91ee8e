// The settings file's backups, made before the first write of a run or a day.
#include "settings/backup.h"
#include "settings/names.h"
#include "settings/disk.h"
#include "settings/lock.h"
#include "settings/notices.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <unordered_set>
#include <vector>

// Files are told apart by full path without regard to case, so "./Kivo.ini"
// and ".\\Kivo.ini" of one folder are one file, and each folder its own.
static std::wstring FileKey(const char *file)
{
    return FoldedSectionName(FullPathOr(file).c_str());
}

// The local day of each file's last settled backup, and files the last load
// could not read; a change may begin on another thread than a load.
static std::map<std::wstring, long> s_settledDay;
static std::set<std::wstring> s_unreadable;
static Lock s_lock;

std::string BackupName(const char *file)
{
    return BackupName(file, 1);
}

std::string BackupName(const char *file, int rank)
{
    std::string name = std::string(file) + ".bak";
    if (rank > 1)
        name += (char)('0' + rank);
    return name;
}

bool IsUnreadableSettings(const char *file, DWORD sectionBytes)
{
    if (sectionBytes > 0)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(file, GetFileExInfoStandard, &data))
        return false;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (data.nFileSizeLow || data.nFileSizeHigh);
}

void NoteSettingsLoad(const char *file, bool unreadable)
{
    std::wstring key = FileKey(file);
    Held held(s_lock);
    if (unreadable)
        s_unreadable.insert(key);
    else
        s_unreadable.erase(key);
}

void ForgetBackups()
{
    {
        Held held(s_lock);
        s_settledDay.clear();
    }
    ForgetToldNotices();
}

static long LocalDay(time_t now)
{
    struct tm *local = localtime(&now);
    return local ? local->tm_year * 400L + local->tm_yday : (long)(now / 86400);
}

static bool IsPlainFile(const std::string &name)
{
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Moves a backup one rank down, as a copy: a backup that is a link stays
// where it leads, and a read-only one left by an earlier run is replaced
// all the same.
static bool MoveDown(const std::string &older, const std::string &target)
{
    if (!IsPlainFile(older))
        return true;
    std::string copy = target + ".new";
    DWORD error = CopyBeside(older.c_str(), copy);
    if (!error)
        error = PutCopy(copy, target);
    SetLastError(error);
    return error == 0;
}

// The copy is made first and replaces the newest last, so a failure at any
// step leaves whole files behind. A rank that cannot move down does not keep
// the newest from being made: it is the one a damaged file needs. Returns
// the error, and in name the file it concerns.
static DWORD MakeBackup(const char *file, std::string *name)
{
    std::string newest = BackupName(file, 1);
    std::string copy = newest + ".new";
    *name = newest;
    if (DWORD error = CopyBeside(file, copy))
        return error;
    DWORD moveError = 0;
    for (int rank = BACKUP_COUNT; rank > 1; rank--) {
        std::string target = BackupName(file, rank);
        if (!MoveDown(BackupName(file, rank - 1), target) && !moveError) {
            moveError = GetLastError();
            *name = target;
        }
    }
    if (DWORD error = PutCopy(copy, newest)) {
        *name = newest;
        return error;
    }
    return moveError;
}

void BackUpBeforeChange(const char *file, time_t now)
{
    BackUpBeforeChange(ResolveSettingsFile(file), now);
}

void BackUpBeforeChange(const SettingsFile &names, time_t now)
{
    const char *file = names.given.c_str();
    long day = LocalDay(now);
    {
        Held held(s_lock);
        auto settled = s_settledDay.find(names.fullKey);
        if (settled != s_settledDay.end() && settled->second == day)
            return;
        // Nothing whole to keep: no file yet, or one the last load could not
        // read. The backups there are the user's catalogue then.
        if (!IsPlainFile(file) || s_unreadable.count(names.fullKey)) {
            s_settledDay[names.fullKey] = day;
            return;
        }
    }
    // Nor one that gives no section.
    if (!HoldsAnySection(file)) {
        Held held(s_lock);
        s_settledDay[names.fullKey] = day;
        return;
    }
    std::string name;
    DWORD error = MakeBackup(file, &name);
    // Only a newest backup not made is tried again: moving the ranks down
    // once more would push the older ones out.
    if (!error || name != BackupName(file, 1)) {
        Held held(s_lock);
        s_settledDay[names.fullKey] = day;
    }
    if (error)
        TellSettingsNoticeOnce("backup " + names.full, SettingsNotice("无法保存备份 %s：", name.c_str(), error));
}

// ---- Bringing a backup back ----------------------------------------------

// Items a file holds: one per section name other than "Kivo", without regard to case.
static int ItemCount(const char *file)
{
    std::vector<char> names;
    DWORD n = ReadAllSectionNames(file, &names);
    std::unordered_set<std::wstring> seen;
    int items = 0;
    for (const char *name : WholeSectionNames(names.data(), n, names.size())) {
        if (seen.insert(FoldedSectionName(name)).second && strcmp(name, "Kivo") != 0)
            items++;
    }
    return items;
}

static bool CanBeOpened(const char *file)
{
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The newest backup that holds items, for a file that can be read but holds
// no section.
struct FoundBackup {
    std::string name;
    FILETIME written;        // its last write time
    int items;
};

// False when file is not there, cannot be opened, holds a section, or no
// backup holds an item.
static bool FindRestorableBackup(const char *file, FoundBackup *found)
{
    if (!IsPlainFile(file) || !CanBeOpened(file) || HoldsAnySection(file))
        return false;
    for (int rank = 1; rank <= BACKUP_COUNT; rank++) {
        std::string name = BackupName(file, rank);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!IsPlainFile(name) || !GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data))
            continue;
        int items = ItemCount(name.c_str());
        if (items > 0) {
            found->name = name;
            found->written = data.ftLastWriteTime;
            found->items = items;
            return true;
        }
    }
    return false;
}

// The question the user is asked: the backup's name, date and item count.
static std::string RestoreQuestion(const char *file, const FoundBackup &found)
{
    FILETIME local;
    SYSTEMTIME t = {};
    FileTimeToLocalFileTime(&found.written, &local);
    FileTimeToSystemTime(&local, &t);
    char text[MAX_PATH * 5];
    snprintf(text, sizeof text,
             "%s 中没有任何项目。\r\n\r\n是否用 %04u-%02u-%02u %02u:%02u 的备份 %s（%d 个项目）恢复它？",
             FullPathOr(file).c_str(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             FullPathOr(found.name.c_str()).c_str(), found.items);
    return text;
}

RestoreOutcome OfferRestore(const char *file, bool (*ask)(const char *question))
{
    FoundBackup found;
    if (!FindRestorableBackup(file, &found))
        return RESTORE_NOT_OFFERED;
    if (!ask(RestoreQuestion(file, found).c_str()))
        return RESTORE_DECLINED;
    // A sync client that held the file at the start may have let it go.
    if (HoldsAnySection(file))
        return RESTORE_FILE_KEPT;
    std::string target = LinkedFile(file);
    std::string copy = CopyName(target);
    DWORD error = CopyBeside(found.name.c_str(), copy);
    if (!error)
        error = PutCopy(copy, target);
    if (error) {
        SetLastError(error);
        return RESTORE_FAILED;
    }
    return RESTORE_DONE;
}
