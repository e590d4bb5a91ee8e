// The settings file's backups, made before the first write of a run or a day.
#include "settings/backup.h"
#include "settings/disk.h"
#include "settings/errors.h"
#include "settings/lock.h"
#include "settings/names.h"
#include "settings/notices.h"
#include "settings/state.h"

#include <shlobj.h>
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

static std::string Suffix(int rank)
{
    std::string suffix = ".bak";
    if (rank > 1)
        suffix += (char)('0' + rank);
    return suffix;
}

std::string BackupName(const char *file)
{
    return BackupName(file, 1);
}

std::string BackupName(const char *file, int rank)
{
    return std::string(file) + Suffix(rank);
}

// The folder of Kivo's own for the backups of a file whose folder takes no
// new file: under the user's local application data, one per full path.
static std::string OwnFolderFor(const char *file)
{
    char base[MAX_PATH];
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, base)))
        return std::string();
    std::wstring key = FileKey(file);
    DWORD hash = 2166136261u;
    for (wchar_t c : key)
        hash = (hash ^ (DWORD)c) * 16777619u;
    char name[32];
    snprintf(name, sizeof name, "%08lx", (unsigned long)hash);
    std::string folder = std::string(base) + "\\Kivo";
    CreateDirectoryA(folder.c_str(), NULL);
    folder += "\\backups";
    CreateDirectoryA(folder.c_str(), NULL);
    folder += std::string("\\") + name;
    CreateDirectoryA(folder.c_str(), NULL);
    return folder + "\\";
}

static std::string FileNameOf(const char *file)
{
    std::string full = FullPathOr(file);
    return full.substr(FolderOf(full).size());
}

// The rank-th backup of file in folder, a folder of Kivo's own.
static std::string OwnPlace(const std::string &folder, const char *file, int rank)
{
    return folder + FileNameOf(file) + Suffix(rank);
}

std::string BackupPlace(const char *file, int rank)
{
    {
        Held held(g_settingsRun.backupLock);
        auto at = g_settingsRun.elsewhere.find(FileKey(file));
        if (at != g_settingsRun.elsewhere.end())
            return OwnPlace(at->second, file, rank);
    }
    return BackupName(file, rank);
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
    Held held(g_settingsRun.backupLock);
    if (unreadable)
        g_settingsRun.unreadable.insert(key);
    else
        g_settingsRun.unreadable.erase(key);
}

bool ShrankSharply(int items, int backed)
{
    return backed > 0 && (items == 0 || items * 3 < backed * 2);
}

void AcceptSettingsFile(const char *file)
{
    std::wstring key = FileKey(file);
    Held held(g_settingsRun.backupLock);
    g_settingsRun.accepted.insert(key);
}

void ForgetBackups()
{
    {
        Held held(g_settingsRun.backupLock);
        g_settingsRun.settledDay.clear();
        g_settingsRun.accepted.clear();
        g_settingsRun.elsewhere.clear();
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

// Items a file holds: one per section name other than "Kivo", without regard
// to case; 0 for a file that is not there.
static int ItemCount(const char *file)
{
    if (!IsPlainFile(file))
        return 0;
    NameList list = ReadNameList(file);
    std::unordered_set<std::wstring> seen;
    int items = 0;
    for (const char *name : list.names) {
        if (seen.insert(FoldedSectionName(name)).second && lstrcmpiA(name, "Kivo") != 0)
            items++;
    }
    return items;
}

// Items of the newest backup that holds a section: a backup Kivo made, not
// one cut to nothing or written over with zeros. -1 when there is none.
static int NewestBackupItems(const char *file)
{
    for (int rank = 1; rank <= BACKUP_COUNT; rank++) {
        std::string name = BackupPlace(file, rank);
        if (IsPlainFile(name) && !IsLink(name) && HoldsAnySection(name.c_str()))
            return ItemCount(name.c_str());
    }
    return -1;
}

// ---- Making a backup -----------------------------------------------------

// The backups of a file as a rotation finds them.
struct Ranks {
    std::string names[BACKUP_COUNT + 1];    // by rank, 1 the newest
    int chain;                              // the ranks before the first link
};

static Ranks RanksOf(const char *file)
{
    Ranks ranks;
    ranks.chain = BACKUP_COUNT;
    for (int rank = BACKUP_COUNT; rank >= 1; rank--) {
        ranks.names[rank] = BackupPlace(file, rank);
        if (IsLink(ranks.names[rank]))
            ranks.chain = rank - 1;
    }
    return ranks;
}

// Moves a backup one rank down, as a copy made anew, which replaces the
// older one.
static DWORD MoveDown(const std::string &newer, const std::string &older)
{
    if (!IsPlainFile(newer))
        return 0;
    std::string copy = older + ".new";
    DWORD error = CopyBeside(newer.c_str(), copy);
    if (!error)
        error = PutCopy(copy, older);
    return error;
}

// The copy is made first and replaces the newest last, so a failure at any
// step leaves whole files behind. A rank that cannot move down does not keep
// the newest from being made: it is the one a damaged file needs. The last
// rank of the chain goes, unless it holds more items than the file and
// every newer backup: then the one above it goes instead. Returns the
// error, and in name the file it concerns.
static DWORD Rotate(const char *file, const Ranks &ranks, int items, std::string *name, bool *refused)
{
    const std::string &newest = ranks.names[1];
    std::string copy = newest + ".new";
    *name = newest;
    if (DWORD error = CopyBeside(file, copy)) {
        *refused = RefusedNewFile(error, copy);
        return error;
    }
    int last = ranks.chain;
    if (last > 1 && IsPlainFile(ranks.names[last])) {
        int kept = ItemCount(ranks.names[last].c_str());
        bool most = kept > items;
        for (int rank = 1; rank < last && most; rank++)
            most = kept > ItemCount(ranks.names[rank].c_str());
        if (most)
            last--;
    }
    DWORD moveError = 0;
    for (int rank = last; rank > 1; rank--) {
        DWORD error = MoveDown(ranks.names[rank - 1], ranks.names[rank]);
        if (error && !moveError) {
            moveError = error;
            *name = ranks.names[rank];
        }
    }
    if (DWORD error = PutCopy(copy, newest)) {
        *name = newest;
        return error;
    }
    return moveError;
}

// The backup of the day, beside the file or, when its folder takes no new
// file, in the folder of Kivo's own.
static DWORD MakeBackup(const char *file, const std::wstring &key, int items, std::string *name)
{
    Ranks ranks = RanksOf(file);
    if (ranks.chain == 0) {
        *name = ranks.names[1];
        return SETTINGS_ERROR_LINK_LEFT_ALONE;
    }
    bool refused = false;
    DWORD error = Rotate(file, ranks, items, name, &refused);
    if (!refused)
        return error;
    std::string folder = OwnFolderFor(file);
    if (folder.empty())
        return error;
    {
        Held held(g_settingsRun.backupLock);
        if (g_settingsRun.elsewhere.count(key))
            return error;
        g_settingsRun.elsewhere[key] = folder;
    }
    return MakeBackup(file, key, items, name);
}

void BackUpBeforeChange(const char *file, time_t now)
{
    BackUpBeforeChange(ResolveSettingsFile(file), now);
}

DWORD BackUpBeforeChange(const SettingsFile &names, time_t now)
{
    const char *file = names.given.c_str();
    long day = LocalDay(now);
    bool accepted;
    {
        Held held(g_settingsRun.backupLock);
        auto settled = g_settingsRun.settledDay.find(names.fullKey);
        if (settled != g_settingsRun.settledDay.end() && settled->second == day)
            return 0;
        // Nothing whole to keep: no file yet, or one the last load could not
        // read. The backups there are the user's catalogue then.
        if (!IsPlainFile(file) || g_settingsRun.unreadable.count(names.fullKey)) {
            g_settingsRun.settledDay[names.fullKey] = day;
            return 0;
        }
        accepted = g_settingsRun.accepted.count(names.fullKey) != 0;
    }
    // Nor one that gives no section, nor, without the user's word, one that
    // lost most of the newest backup's items.
    bool whole = HoldsAnySection(file);
    int items = whole ? ItemCount(file) : 0;
    if (whole && !accepted && ShrankSharply(items, NewestBackupItems(file))) {
        whole = false;
        TellSettingsNoticeOnce("shrank " + names.full,
                               NoticeNaming("%s 比最新的备份少了很多项目，可能已损坏：Kivo 未用它替换备份，"
                                            "下次启动时会问你是否恢复。",
                                            names.full.c_str()));
    }
    if (!whole) {
        Held held(g_settingsRun.backupLock);
        g_settingsRun.settledDay[names.fullKey] = day;
        return 0;
    }
    std::string name;
    DWORD error = MakeBackup(file, names.fullKey, items, &name);
    // Another program keeps the file changing: the change cannot be made
    // either, and says so.
    if (error == SETTINGS_ERROR_KEEPS_CHANGING)
        return error;
    // Only a newest backup not made is tried again: moving the ranks down
    // once more would push the older ones out. One that is a link stays so.
    if (!error || name != BackupPlace(file, 1) || error == SETTINGS_ERROR_LINK_LEFT_ALONE) {
        Held held(g_settingsRun.backupLock);
        g_settingsRun.settledDay[names.fullKey] = day;
    }
    if (error && error != SETTINGS_ERROR_LINK_LEFT_ALONE)
        TellSettingsNoticeOnce("backup " + names.full, SettingsNotice("无法保存备份 %s：", name.c_str(), error));
    Ranks ranks = RanksOf(file);
    if (ranks.chain < BACKUP_COUNT) {
        std::string link = FullPathOr(ranks.names[ranks.chain + 1].c_str());
        TellSettingsNoticeOnce("link " + link,
                               NoticeNaming("备份 %s 是一个链接：Kivo 不改动它，也不改动比它旧的备份。", link.c_str()));
    }
    return 0;
}

// ---- Bringing a backup back ----------------------------------------------

// A backup the question offers.
struct FoundBackup {
    std::string name;
    FILETIME written;        // its last write time
    int items;
};

// The backups holding items, beside the file and in the folder of Kivo's
// own, the newest rank first; links left out.
static std::vector<FoundBackup> BackupsWithItems(const char *file)
{
    std::vector<FoundBackup> found;
    std::set<std::string> seen;
    // Looked up once: finding it asks the shell and makes its folders.
    std::string folder = OwnFolderFor(file);
    for (bool own : {false, true}) {
        if (own && folder.empty())
            continue;
        for (int rank = 1; rank <= BACKUP_COUNT; rank++) {
            std::string name = own ? OwnPlace(folder, file, rank) : BackupName(file, rank);
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!seen.insert(FullPathOr(name.c_str())).second || IsLink(name) ||
                !IsPlainFile(name) || !GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data))
                continue;
            if (int items = ItemCount(name.c_str()))
                found.push_back(FoundBackup{name, data.ftLastWriteTime, items});
        }
    }
    return found;
}

static std::string DateOf(const FILETIME &written)
{
    FILETIME local;
    SYSTEMTIME t = {};
    FileTimeToLocalFileTime(&written, &local);
    FileTimeToSystemTime(&local, &t);
    char date[32];
    snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return date;
}

// The question, when some backup holds items, for a file that holds none or
// lost most of the newest backup's items.
static bool MakeQuestion(const char *file, const std::vector<FoundBackup> &backups, int items, RestoreQuestion *q)
{
    if (backups.empty())
        return false;
    std::string full = FullPathOr(file);
    char text[MAX_PATH * 4];
    if (items == 0)
        snprintf(text, sizeof text, "%s 中没有任何项目。\r\n\r\n要用下面的一个备份恢复它，还是保留它？", full.c_str());
    else
        snprintf(text, sizeof text,
                 "%s 中只有 %d 个项目，比最新的备份少了很多，可能已损坏。\r\n\r\n要用下面的一个备份恢复它，还是保留它？",
                 full.c_str(), items);
    q->text = text;
    q->answers.clear();
    for (const FoundBackup &b : backups) {
        snprintf(text, sizeof text, "用 %s 恢复（%s，%d 个项目）", FullPathOr(b.name.c_str()).c_str(),
                 DateOf(b.written).c_str(), b.items);
        q->answers.push_back(text);
    }
    snprintf(text, sizeof text, "保留现在的 Kivo.ini（%d 个项目）", items);
    q->answers.push_back(text);
    return true;
}

// Puts the backup's bytes in place of the file: through a copy, or, where
// the folder takes no new file, into the file itself.
static DWORD Restore(const char *file, const FoundBackup &backup)
{
    std::string target = LinkedFile(file);
    std::string copy = CopyName(target);
    DWORD error = CopyBeside(backup.name.c_str(), copy);
    if (!error)
        return PutCopy(copy, target);
    if (!RefusedNewFile(error, copy))
        return error;
    FileContent bytes;
    FileState state;
    if ((error = ReadStill(backup.name.c_str(), NULL, &bytes, &state)) != 0)
        return error;
    HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return FailedError();
    DWORD done = 0;
    bool written = bytes.exists && WriteFile(h, bytes.bytes->data(), (DWORD)bytes.bytes->size(), &done, NULL) &&
                   done == bytes.bytes->size() && SetEndOfFile(h) && FlushFileBuffers(h);
    error = written ? 0 : FailedError();
    CloseHandle(h);
    return error;
}

RestoreOutcome OfferRestore(const char *file, size_t (*choose)(const RestoreQuestion &question))
{
    if (!IsPlainFile(file))
        return RESTORE_NOT_OFFERED;
    // A file that cannot be opened to read (held without sharing) is not
    // offered: its read fails.
    FileContent before;
    FileState state;
    if (ReadStill(file, NULL, &before, &state) || !before.exists)
        return RESTORE_NOT_OFFERED;
    // The file against the newest backup first: a start with a sound file
    // reads no other backup and makes no folder of Kivo's own.
    int items = ItemCount(file);
    if (!ShrankSharply(items, NewestBackupItems(file)))
        return RESTORE_NOT_OFFERED;
    std::vector<FoundBackup> backups = BackupsWithItems(file);
    RestoreQuestion question;
    if (!MakeQuestion(file, backups, items, &question))
        return RESTORE_NOT_OFFERED;
    size_t answer = choose(question);
    if (answer >= backups.size()) {
        AcceptSettingsFile(file);
        return RESTORE_DECLINED;
    }
    // A sync client that held the file at the start may have let it go.
    FileContent now;
    if (ReadStill(file, NULL, &now, &state) || !SameContent(now, before))
        return RESTORE_FILE_KEPT;
    if (DWORD error = Restore(file, backups[answer])) {
        SetLastError(error);
        return RESTORE_FAILED;
    }
    return RESTORE_DONE;
}
