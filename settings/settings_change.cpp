// Changes of a settings file made whole or not at all.
#include "settings/settings_change.h"
#include "settings/backup.h"
#include "settings/copy_check.h"
#include "settings/disk.h"
#include "settings/errors.h"
#include "settings/lock.h"
#include "settings/names.h"
#include "settings/notices.h"
#include "settings/profile.h"
#include "settings/state.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

// ---- Leftovers -------------------------------------------------------------

// Whether name (in the target's folder) is one of the files changes and
// backups of target make beside it: target's name and ".new" or a number,
// ".bak", ".bak2" or ".bak3" and ".new", each maybe with the ".~" and a
// number of a file made to replace a link.
static bool IsLeftoverName(const char *name, const char *targetName)
{
    size_t length = strlen(targetName);
    if (_strnicmp(name, targetName, length) != 0)
        return false;
    const char *p = name + length;
    if (_strnicmp(p, ".bak", 4) == 0) {
        p += 4;
        if (*p >= '2' && *p <= '0' + BACKUP_COUNT)
            p++;
    }
    if (_strnicmp(p, ".new", 4) != 0)
        return false;
    p += 4;
    while (*p >= '0' && *p <= '9')
        p++;
    if (p[0] == '.' && p[1] == '~' && p[2] >= '0' && p[2] <= '9') {
        for (p += 2; *p >= '0' && *p <= '9'; p++) {
        }
    }
    return *p == '\0';
}

void RemoveLeftoverCopies(const char *file)
{
    SettingsFile names = ResolveSettingsFile(file);
    // Copies are made beside the file a link leads to, backups beside the
    // name itself.
    std::set<std::string> folders = {FolderOf(names.target), FolderOf(names.full)};
    std::vector<std::string> leftovers;
    for (const std::string &folder : folders) {
        for (const std::string *whose : {&names.target, &names.full}) {
            if (FolderOf(*whose) != folder)
                continue;
            std::string name = whose->substr(folder.size());
            WIN32_FIND_DATAA found;
            HANDLE h = FindFirstFileA((*whose + ".*").c_str(), &found);
            if (h == INVALID_HANDLE_VALUE)
                continue;
            do {
                if (IsLeftoverName(found.cFileName, name.c_str()))
                    leftovers.push_back(folder + found.cFileName);
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
    }
    std::sort(leftovers.begin(), leftovers.end());
    leftovers.erase(std::unique(leftovers.begin(), leftovers.end()), leftovers.end());
    // A leftover that is a link goes itself, never the file it leads to.
    for (const std::string &name : leftovers) {
        if (DWORD error = RemoveWithoutFollowing(name))
            TellSettingsNoticeOnce("leftover " + name, SettingsNotice("无法删除 %s：", name.c_str(), error));
    }
}

// ---- Open changes --------------------------------------------------------

struct SettingsChange {
    SettingsFile file;
    std::string copy;
    int slot;                        // which of the file's copy names
    bool inPlace;                    // written into the file itself: its folder takes no new file
    FileState found;                 // the file when the change began
    FileContent expected;              // what the file must hold for the copy to replace it as it is
    std::shared_ptr<const NameList> began;      // the file's section names when the change began
    std::shared_ptr<const NameList> sections;   // the section names of the file the copy was made of
    std::vector<std::string> lastLines;  // its last section, line by line
    WriteLog own;                    // what this change wrote
    // What changes of the same file committed while this one was open left
    // in the file, in their order: taken in at the commit.
    std::vector<std::shared_ptr<const WriteLog>> committed;
};

// The first copy name no open change of the file uses. Under g_settingsRun.books.
static int FreeSlot(const std::wstring &key)
{
    for (int slot = 1;; slot++) {
        bool used = false;
        for (const SettingsChange *open : g_settingsRun.open)
            used = used || (open->file.key == key && open->slot == slot);
        if (!used)
            return slot;
    }
}

static FileState OursOf(const std::wstring &key)
{
    Held books(g_settingsRun.books);
    auto at = g_settingsRun.ours.find(key);
    return at == g_settingsRun.ours.end() ? FileState() : at->second;
}

// The copy is the change's own file: a plain file, never a link.
static void RemoveCopy(const std::string &copy)
{
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy.c_str());
}

// Makes the change's copy of bytes (the file as it is now, last written at
// written) and reads what the check needs of it: the section names and the
// last section. The copy is dated as the file when that is a moment ago,
// else a moment ago: the profile functions then parse it at most once for
// these reads, and the change's first write finds what they read (after a
// replacement of Kivo's own they have the copy it was in already).
static DWORD MakeCopy(SettingsChange *change, const FileContent &bytes, const FILETIME &written)
{
    FILETIME dated = bytes.exists && IsAMomentAgo(written) ? written : MomentAgo();
    const std::string &text = bytes.exists ? *bytes.bytes : std::string();
    if (DWORD error = WriteNewFile(change->copy, text, &dated))
        return error;
    change->lastLines.clear();
    if (text.empty()) {
        change->sections = std::make_shared<const NameList>();
        return 0;
    }
    const char *copy = change->copy.c_str();
    change->sections = std::make_shared<const NameList>(ReadNameList(copy, text.size() + 64));
    if (!change->sections->names.empty())
        change->lastLines = SectionLinesOf(change->sections->names.back(), copy, 4096);
    return 0;
}

// Reads the file when it holds still and makes the change's copy of it.
static DWORD StartCopy(SettingsChange *change)
{
    FileState ours = OursOf(change->file.key);
    FileContent bytes;
    if (DWORD error = ReadStill(change->file.target.c_str(), &ours, &bytes, &change->found))
        return error;
    change->expected = bytes;
    DWORD error = MakeCopy(change, bytes, change->found.written);
    // A folder that takes no new file but holds a Kivo.ini that can be
    // written: the change writes the file itself, as the profile functions
    // do, once told.
    if (error && RefusedNewFile(error, change->copy)) {
        change->inPlace = true;
        TellSettingsNoticeOnce("in place " + change->file.target,
                               NoticeNaming("无法在 %s 中新建文件：Kivo 的修改将直接写入 Kivo.ini，写到一半时出错或断电将无法挽回。",
                                            FolderOf(change->file.target).c_str()));
        return 0;
    }
    change->began = change->sections;
    return error;
}

SettingsChange *BeginSettingsChange(const char *file)
{
    Held files(g_settingsRun.files);
    // A file that cannot be written now (held, read-only) is not replaced either.
    DWORD error = SettingsWriteError(file);
    // Refused on every system, also where the user may open it to write anyway.
    DWORD attributes = GetFileAttributesA(file);
    if (!error && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        error = ERROR_ACCESS_DENIED;
    if (error) {
        SetLastError(error);
        return NULL;
    }
    SettingsChange *change = new SettingsChange();
    change->file = ResolveSettingsFile(file);
    change->inPlace = false;
    if (DWORD backupError = BackUpBeforeChange(change->file, time(NULL))) {
        delete change;
        SetLastError(backupError);
        return NULL;
    }
    {
        Held books(g_settingsRun.books);
        change->slot = FreeSlot(change->file.key);
    }
    change->copy = CopyName(change->file.target, change->slot);
    if (DWORD copyError = StartCopy(change)) {
        delete change;
        SetLastError(copyError);
        return NULL;
    }
    Held books(g_settingsRun.books);
    g_settingsRun.open.push_back(change);
    if (!change->inPlace)
        LogWritesInto(change->copy.c_str(), &change->own);
    return change;
}

const char *SettingsChangePath(const SettingsChange *change)
{
    if (!change)
        return NULL;
    return change->inPlace ? change->file.target.c_str() : change->copy.c_str();
}

// ---- The check -------------------------------------------------------------

// Dates the copy a moment ago; gives its state. The profile functions may
// answer from a copy of the file they keep in memory, which a full disk
// leaves whole while the file is cut: with a time they have not seen they
// read the disk at the next call, and with one past their two seconds they
// keep what they read for the calls after it, so a check through them costs
// one read of the file.
static bool DateAMomentAgo(const char *name, FileState *state)
{
    HANDLE h = CreateFileA(name, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, 0, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME dated = MomentAgo(&state->written);
    bool done = SetFileTime(h, NULL, NULL, &dated) != FALSE;
    *state = StateOfHandle(h);
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return done && state->exists;
}

// Flushes the copy and checks it, by its bytes when they show it whole, else
// through the profile functions; 0 or the error. Gives the copy's bytes and
// its state, which the file has once the copy is moved in place of it.
static DWORD CheckCopy(const SettingsChange *change, const WriteLog &expected, FileContent *copied, FileState *state)
{
    const char *copy = change->copy.c_str();
    if (!FlushFile(copy, state))
        return FailedError();
    CopyPlan plan = {&change->sections->names, &change->lastLines, &expected};
    std::string bytes;
    DWORD error = ReadWhole(copy, &bytes);
    if (error || !BytesShowCopyWhole(bytes, plan)) {
        if (!DateAMomentAgo(copy, state))
            return FailedError();
        if (!ProfileShowsCopyWhole(copy, plan))
            return ERROR_DISK_FULL;
    }
    if (error)
        *copied = FileContent();
    else {
        copied->exists = true;
        copied->bytes = std::make_shared<const std::string>(std::move(bytes));
    }
    return 0;
}

// ---- Bringing in what others wrote -----------------------------------------

static bool WriteRaw(const std::string &section, const std::string &key, const KeyWrite &w, const char *file)
{
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), w.present ? w.text.c_str() : NULL, file) != FALSE;
}

// The names of a list as the profile functions match them, made once.
static std::unordered_set<std::wstring> FoldedNames(const NameList &list)
{
    std::unordered_set<std::wstring> folded;
    for (const char *name : list.names)
        folded.insert(FoldedSectionName(name));
    return folded;
}

// Brings into the copy what the changes committed meanwhile left in the file
// (theirs: all of them, in their order), so the copy becomes the file as
// they left it with this change's writes on top: the change's own value wins
// for a key both wrote, and a section it removed stays as it made it. A
// section of the file that they removed stays removed: the change's writes
// into it were made to an item that has since been deleted, and would bring
// it back as a stub. Gives in expected what the copy should hold then,
// against the file as the change began on it.
static bool TakeInCommitted(SettingsChange *change, const WriteLog &theirs, WriteLog *expected)
{
    const char *copy = change->copy.c_str();
    WriteLog own = change->own;
    std::unique_ptr<std::unordered_set<std::wstring>> began;   // made at the first need
    for (const auto &s : theirs) {
        auto mine = own.find(s.first);
        bool wrote = mine != own.end();
        if (wrote && mine->second.cleared)
            continue;
        const SectionWrites &w = s.second;
        if (w.cleared && !WritePrivateProfileStringA(w.name.c_str(), NULL, NULL, copy))
            return false;
        for (const auto &k : w.keys) {
            if ((!wrote || !mine->second.keys.count(k.first)) && !WriteRaw(w.name, k.first, k.second, copy))
                return false;
        }
        if (!w.cleared || !wrote)
            continue;
        if (w.removed && !began)
            began.reset(new std::unordered_set<std::wstring>(FoldedNames(*change->began)));
        if (w.removed && began->count(s.first)) {
            own.erase(mine);
            continue;
        }
        // The removal took the change's own values of the section with it.
        for (const auto &k : mine->second.keys) {
            if (!WriteRaw(mine->second.name, k.first, k.second, copy))
                return false;
        }
    }
    *expected = theirs;
    AddLog(expected, own);
    return true;
}

template <class T> static std::vector<std::pair<const typename T::key_type *, const typename T::mapped_type *>>
InWriteOrder(const T &map)
{
    std::vector<std::pair<const typename T::key_type *, const typename T::mapped_type *>> list;
    for (const auto &entry : map)
        list.push_back({&entry.first, &entry.second});
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second->order < b.second->order; });
    return list;
}

// Makes the change again on the file as another program left it (bytes):
// a new copy of it, the change's own writes made on it in their order, and
// the check. A section the change did not remove itself, which the file
// held when the change began and holds no more, was deleted meanwhile: the
// change's writes into it are left out, so it is not brought back as a
// stub. Gives in expected what the copy holds.
static DWORD MakeAgain(SettingsChange *change, const FileContent &bytes, const FileState &state, WriteLog *expected,
                       FileContent *copied, FileState *copiedState)
{
    RemoveCopy(change->copy);
    if (DWORD error = MakeCopy(change, bytes, state.written))
        return error;
    const char *copy = change->copy.c_str();
    WriteLog own = change->own;
    std::unordered_set<std::wstring> began = FoldedNames(*change->began), now = FoldedNames(*change->sections);
    for (const auto &s : InWriteOrder(change->own)) {
        const SectionWrites &w = *s.second;
        if (!w.cleared && began.count(*s.first) && !now.count(*s.first)) {
            own.erase(*s.first);
            continue;
        }
        if (w.cleared && !WritePrivateProfileStringA(w.name.c_str(), NULL, NULL, copy))
            return FailedError();
        for (const auto &k : InWriteOrder(w.keys)) {
            if (!WriteRaw(w.name, *k.first, *k.second, copy))
                return FailedError();
        }
    }
    *expected = own;
    return CheckCopy(change, *expected, copied, copiedState);
}

// ---- Ending a change -----------------------------------------------------

// Times a change is made again on a file another program rewrote meanwhile
// before it gives up: a program that keeps the file changing wins.
enum { MAKE_AGAIN_LIMIT = 3 };

// Replaces the file with the change's copy; the file's lock is held. Gives
// in found what the file held before (as the change expected it), and in
// result what the copy holds: what the other open changes of the file may
// expect to find in it now.
static DWORD FinishChange(SettingsChange *change, WriteLog *left, FileContent *found, FileContent *result)
{
    WriteLog theirs;
    {
        Held books(g_settingsRun.books);
        for (const auto &log : change->committed)
            AddLog(&theirs, *log);
    }
    *left = change->own;
    if (!theirs.empty() && !TakeInCommitted(change, theirs, left))
        return FailedError();
    FileState copied;
    if (DWORD error = CheckCopy(change, *left, result, &copied))
        return error;
    // Still the file the copy was made of (or that changes committed since
    // left)? Another program may have written it meanwhile.
    FileState ours = OursOf(change->file.key), state;
    for (int times = 0;; times++) {
        FileContent now;
        if (DWORD error = ReadStill(change->file.target.c_str(), &ours, &now, &state))
            return error;
        if (SameContent(now, change->expected)) {
            *found = now;
            break;
        }
        if (times == MAKE_AGAIN_LIMIT)
            return SETTINGS_ERROR_KEEPS_CHANGING;
        if (DWORD error = MakeAgain(change, now, state, left, result, &copied))
            return error;
        change->expected = now;
    }
    if (state.links > 1) {
        TellSettingsNoticeOnce("links " + change->file.target,
                               NoticeNaming("%s 还有其他名称（硬链接）：Kivo 保存后只有这个名称是新内容，其他名称仍是原来的内容。",
                                            change->file.target.c_str()));
    }
    const char *copy = change->copy.c_str();
    if (change->found.exists)
        SetFileAttributesA(copy, change->found.attributes & ~FILE_ATTRIBUTE_NORMAL);
    if (!MoveIntoPlace(copy, change->file.target.c_str()))
        return FailedError();
    Held books(g_settingsRun.books);
    g_settingsRun.ours[change->file.key] = copied;
    return 0;
}

// Takes change off the open list; a change that replaced the file hands what
// it left there to the other open changes of the file that expected the file
// as it found it.
static void CloseChange(SettingsChange *change, const WriteLog *left, const FileContent *found, const FileContent *result)
{
    Held books(g_settingsRun.books);
    for (size_t i = 0; i < g_settingsRun.open.size(); i++) {
        if (g_settingsRun.open[i] == change)
            g_settingsRun.open.erase(g_settingsRun.open.begin() + i);
    }
    if (!left || left->empty())
        return;
    std::shared_ptr<const WriteLog> shared = std::make_shared<WriteLog>(*left);
    for (SettingsChange *open : g_settingsRun.open) {
        if (open->file.key != change->file.key)
            continue;
        open->committed.push_back(shared);
        if (SameContent(open->expected, *found))
            open->expected = *result;
    }
}

DWORD CommitSettingsChange(SettingsChange *change, DWORD writeError)
{
    if (!change)
        return writeError ? writeError : ERROR_INVALID_HANDLE;
    if (writeError) {
        DropSettingsChange(change);
        return writeError;
    }
    StopLoggingWrites(change->copy.c_str());
    DWORD error = 0;
    {
        Held files(g_settingsRun.files);
        WriteLog left;
        FileContent found, result;
        // Written in place, the file holds the change already.
        if (!change->inPlace && !change->own.empty())
            error = FinishChange(change, &left, &found, &result);
        if (!change->inPlace && (error || change->own.empty()))
            RemoveCopy(change->copy);
        CloseChange(change, error ? NULL : &left, &found, &result);
    }
    delete change;
    return error;
}

void DropSettingsChange(SettingsChange *change)
{
    if (!change)
        return;
    StopLoggingWrites(change->copy.c_str());
    CloseChange(change, NULL, NULL, NULL);
    if (!change->inPlace)
        RemoveCopy(change->copy);
    delete change;
}

DWORD ChangeSettings(const char *file, const std::function<bool(const char *path)> &write)
{
    SettingsChange *change = BeginSettingsChange(file);
    if (!change)
        return FailedError();
    DWORD writeError = write(SettingsChangePath(change)) ? 0 : FailedError();
    return CommitSettingsChange(change, writeError);
}
