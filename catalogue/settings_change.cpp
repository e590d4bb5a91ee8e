// Changes of a settings file made whole or not at all.
#include "catalogue/settings_change.h"
#include "catalogue/backup.h"
#include "catalogue/joined.h"
#include "catalogue/names.h"
#include "catalogue/profile.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

// ---- Names, links and the replacing move ---------------------------------

std::string LinkedFile(const char *file)
{
    std::string name = FullPathOr(file);
    // Opened for no access at all: a held file still gives its final name.
    HANDLE h = CreateFileA(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return name;
    char final[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof final)
        return name;
    std::string resolved = final;
    if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\\\" + resolved.substr(8);
    if (resolved.compare(0, 4, "\\\\?\\") == 0)
        return resolved.substr(4);
    return resolved;
}

std::string ChangeCopyName(const char *file)
{
    return LinkedFile(file) + ".new";
}

static bool FlushFile(const char *name)
{
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = FlushFileBuffers(h) != FALSE;
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return flushed;
}

bool ReplaceWithCopy(const char *source, const char *target)
{
    if (!FlushFile(source))
        return false;
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExA(source, target, flags))
        return true;
    // A read-only file left by an earlier run is no reason to keep it.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(target);
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != FILE_ATTRIBUTE_READONLY) {
        SetLastError(error);
        return false;
    }
    SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExA(source, target, flags) != FALSE;
}

// Whether name is the name of a change's copy of target: target's name and
// ".new", then nothing or a number.
static bool IsCopyName(const char *name, const char *targetName)
{
    size_t length = strlen(targetName);
    if (_strnicmp(name, targetName, length) != 0 || _strnicmp(name + length, ".new", 4) != 0)
        return false;
    for (const char *p = name + length + 4; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

void RemoveLeftoverCopies(const char *file)
{
    std::string target = LinkedFile(file);
    size_t cut = target.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    std::string targetName = target.substr(folder.size());
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((target + ".new*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (IsCopyName(found.cFileName, targetName.c_str()))
                names.push_back(folder + found.cFileName);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    for (int rank = 1; rank <= BACKUP_COUNT; rank++)
        names.push_back(BackupName(file, rank) + ".new");
    for (const std::string &name : names) {
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(name.c_str());
    }
}

// ---- Notices -------------------------------------------------------------

static void (*s_noticeSink)(const char *) = NULL;

void SetSettingsNoticeSink(void (*show)(const char *text))
{
    s_noticeSink = show;
}

void TellSettingsNotice(const std::string &text)
{
    if (s_noticeSink)
        s_noticeSink(text.c_str());
}

static std::set<std::string> s_toldTopics;

void TellSettingsNoticeOnce(const std::string &topic, const std::string &text)
{
    if (s_toldTopics.insert(topic).second)
        TellSettingsNotice(text);
}

void ForgetToldNotices()
{
    s_toldTopics.clear();
}

std::string SystemErrorText(DWORD error)
{
    char *text = NULL;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, (char *)&text, 0, NULL);
    std::string reason;
    if (n && text)
        reason.assign(text, n);
    if (text)
        LocalFree(text);
    while (!reason.empty() && (BYTE)reason[reason.size() - 1] <= ' ')
        reason.resize(reason.size() - 1);
    if (reason.empty()) {
        char code[32];
        snprintf(code, sizeof code, "错误 %lu", (unsigned long)error);
        reason = code;
    }
    return reason;
}

std::string SettingsNotice(const char *pattern, const char *file, DWORD error)
{
    // The reason keeps a third of the balloon; the path takes what is left.
    std::string reason = SystemErrorText(error);
    reason.resize(FitCharacters(reason.c_str(), NOTICE_SIZE / 3));
    // NoticeNaming fills in the first "%s", the pattern's own.
    std::string whole = std::string(pattern) + reason;
    return NoticeNaming(whole.c_str(), FullPathOr(file).c_str());
}

// The error of a call that just failed; never 0.
static DWORD FailedError()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

// ---- What a change wrote ---------------------------------------------------

// What a change wrote into one section: the values the keys must read back
// as (absent: removed), and whether the section itself was removed.
struct KeyWrite {
    bool present;
    std::string value;               // as it reads back
    std::string text;                // as it was written into the file
};

struct SectionWrites {
    std::string name;                // as the first write spelled it
    bool removed = false;
    bool cleared = false;            // removed at some point: its old keys are gone
    bool written = false;            // a value was written into it
    std::map<std::string, KeyWrite> keys;   // by ASCII-folded key name, since the last removal
};

// A change's writes by folded section name: applying them to the file the
// change began on gives what it leaves.
typedef std::map<std::wstring, SectionWrites> ChangeLog;

// Key names as the profile functions match them (ASCII letters in any case).
static std::string FoldedKey(const char *key)
{
    std::string folded = key;
    for (char &c : folded)
        c = FoldAscii(c);
    return folded;
}

static void NoteWrite(ChangeLog *log, const char *section, const char *key, const char *text)
{
    SectionWrites &writes = (*log)[FoldedSectionName(section)];
    if (writes.name.empty())
        writes.name = section;
    if (!key) {
        std::string name = writes.name;
        writes = SectionWrites();
        writes.name = name;
        writes.removed = true;
        writes.cleared = true;
        return;
    }
    if (!text) {
        writes.keys[FoldedKey(key)] = KeyWrite{false, std::string(), std::string()};
        return;
    }
    // Reading takes off the one pair of quotes a trimmed value is wrapped in.
    std::string value = text;
    if (value.size() >= 2 && value[0] == '"' && value[value.size() - 1] == '"')
        value = value.substr(1, value.size() - 2);
    writes.removed = false;
    writes.written = true;
    writes.keys[FoldedKey(key)] = KeyWrite{true, value, text};
}

// later's writes made after earlier's: what both leave together.
static void AddLog(ChangeLog *earlier, const ChangeLog &later)
{
    for (const auto &s : later) {
        auto at = earlier->find(s.first);
        if (s.second.cleared || at == earlier->end()) {
            (*earlier)[s.first] = s.second;
            continue;
        }
        SectionWrites &writes = at->second;
        for (const auto &k : s.second.keys) {
            writes.keys[k.first] = k.second;
            if (k.second.present) {
                writes.removed = false;
                writes.written = true;
            }
        }
    }
}

// ---- Open changes --------------------------------------------------------

struct SettingsChange {
    std::wstring key;                // the file's, links resolved and folded
    std::string target;              // the file replaced, links resolved
    std::string copy;
    int slot;                        // which of the file's copy names
    bool existed;
    DWORD attributes;
    std::vector<std::string> sections;   // the file's section names at the start
    std::vector<std::string> lastLines;  // its last section, line by line
    ChangeLog own;                   // what this change wrote
    // What changes of the same file committed while this one was open left
    // in the file, in their order: taken in at the commit.
    std::vector<std::shared_ptr<const ChangeLog>> committed;
};

// The open changes. Their writes may come from another thread than the one
// that begins and ends changes: the list and each change's logs are kept
// under s_books. Making a copy and replacing the file are done under
// s_files, one at a time, so a commit never races another commit or the
// copy a new change makes of the file it replaces.
static std::vector<SettingsChange *> s_open;

struct Lock {
    CRITICAL_SECTION section;
    Lock() { InitializeCriticalSection(&section); }
};
static Lock s_books, s_files;

// Holds a lock for its own lifetime, so no return leaves it held.
class Held {
public:
    explicit Held(Lock &lock) : lock_(lock) { EnterCriticalSection(&lock_.section); }
    ~Held() { LeaveCriticalSection(&lock_.section); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    Lock &lock_;
};

// Changes of one file, under any of its names or links, share one key.
static std::wstring ChangeKeyOf(const std::string &target)
{
    return FoldedSectionName(target.c_str());
}

// The copy of the slot-th open change of a file: ".new", then ".new2", ...
static std::string CopyName(const std::string &target, int slot)
{
    std::string name = target + ".new";
    if (slot > 1)
        name += std::to_string(slot);
    return name;
}

// The first copy name no open change of the file uses. Under s_books.
static int FreeSlot(const std::wstring &key)
{
    for (int slot = 1;; slot++) {
        bool used = false;
        for (const SettingsChange *open : s_open)
            used = used || (open->key == key && open->slot == slot);
        if (!used)
            return slot;
    }
}

// A section's lines ("key=value") as the profile functions give them.
static std::vector<std::string> SectionLines(const char *section, const char *file)
{
    std::vector<char> list;
    DWORD got = ReadWholeList([&](char *buf, DWORD size) { return GetPrivateProfileSectionA(section, buf, size, file); },
                              &list);
    std::vector<std::string> lines;
    for (const char *line : WholeSectionNames(list.data(), got, list.size()))
        lines.push_back(line);
    return lines;
}

static void RemoveCopy(const std::string &copy)
{
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy.c_str());
}

// A write failing later leaves the copy as it was then; so does a kill.
static bool StartCopy(SettingsChange *change)
{
    const char *copy = change->copy.c_str();
    RemoveCopy(change->copy);
    change->attributes = GetFileAttributesA(change->target.c_str());
    change->existed = change->attributes != INVALID_FILE_ATTRIBUTES;
    if (!change->existed)
        return true;
    change->sections = SectionNamesOf(change->target.c_str());
    if (!change->sections.empty())
        change->lastLines = SectionLines(change->sections.back().c_str(), change->target.c_str());
    if (!CopyFileA(change->target.c_str(), copy, FALSE))
        return false;
    // Written as a plain file; the file's own attributes come back at the end.
    return SetFileAttributesA(copy, FILE_ATTRIBUTE_NORMAL) != FALSE;
}

SettingsChange *BeginSettingsChange(const char *file)
{
    Held files(s_files);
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
    BackUpBeforeChange(file, time(NULL));
    SettingsChange *change = new SettingsChange();
    change->target = LinkedFile(file);
    change->key = ChangeKeyOf(change->target);
    {
        Held books(s_books);
        change->slot = FreeSlot(change->key);
    }
    change->copy = CopyName(change->target, change->slot);
    if (!StartCopy(change)) {
        DWORD copyError = FailedError();
        RemoveCopy(change->copy);
        delete change;
        SetLastError(copyError);
        return NULL;
    }
    Held books(s_books);
    s_open.push_back(change);
    return change;
}

const char *SettingsChangePath(const SettingsChange *change)
{
    return change ? change->copy.c_str() : NULL;
}

bool NoteChangeWrite(const char *path, const char *section, const char *key, const char *text)
{
    Held books(s_books);
    for (SettingsChange *open : s_open) {
        if (lstrcmpiA(open->copy.c_str(), path) == 0) {
            NoteWrite(&open->own, section, key, text);
            return true;
        }
    }
    return false;
}

// The value key reads back as from the disk, or "\n#" when it is absent.
static std::string ReadBack(const char *section, const char *key, size_t room, const char *file)
{
    std::vector<char> buf(room + 8, '\0');
    GetPrivateProfileStringA(section, key, "\n#", buf.data(), (DWORD)buf.size(), file);
    return std::string(buf.data(), strnlen(buf.data(), buf.size() - 1));
}

// Profile readers may answer from a copy of the file they keep in memory,
// which a full disk leaves whole while the file is cut: a new time stamp
// makes them read the disk.
static bool StampNow(const char *name)
{
    HANDLE h = CreateFileA(name, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME was = {}, now;
    GetFileTime(h, NULL, NULL, &was);
    GetSystemTimeAsFileTime(&now);
    if (CompareFileTime(&was, &now) == 0)
        now.dwLowDateTime++;
    bool set = SetFileTime(h, NULL, NULL, &now) != FALSE;
    CloseHandle(h);
    return set;
}

static std::string LineKey(const std::string &line)
{
    size_t eq = line.find('=');
    return FoldedKey(line.substr(0, eq).c_str());
}

// The copy's section names, looked up as spelled; folding costs two
// conversions and an upper-casing a name, so the folded names are made only
// when a name is not found byte for byte.
struct CopySections {
    std::unordered_set<std::string> spelled;
    std::vector<std::string> names;
    std::map<std::wstring, std::string> folded;   // folded name -> the copy's first spelling
    bool foldedMade = false;

    explicit CopySections(std::vector<std::string> list) : spelled(list.begin(), list.end()), names(std::move(list)) {}

    // The copy's spelling of a section named name (folded key), or NULL.
    const std::string *Find(const std::string &name, const std::wstring &key)
    {
        auto same = spelled.find(name);
        if (same != spelled.end())
            return &*same;
        if (!foldedMade) {
            for (const std::string &n : names)
                folded.emplace(FoldedSectionName(n.c_str()), n);
            foldedMade = true;
        }
        auto f = folded.find(key);
        return f == folded.end() ? NULL : &f->second;
    }
};

// Whether the copy holds what the change should leave (expected: its own
// writes and those taken in from changes committed meanwhile): every section
// it kept or wrote, none it removed, every value it wrote, and the file's
// last section whole (a file cut short loses its end first).
static bool CopyIsWhole(const SettingsChange *change, const ChangeLog &expected)
{
    const char *copy = change->copy.c_str();
    CopySections present(SectionNamesOf(copy));
    // A name the copy holds as spelled is there; one removed is found below.
    for (const std::string &name : change->sections) {
        if (present.spelled.count(name))
            continue;
        std::wstring key = FoldedSectionName(name.c_str());
        auto w = expected.find(key);
        bool removed = w != expected.end() && w->second.removed;
        bool there = present.Find(name, key) != NULL;
        if (there == removed)
            return false;
    }
    for (const auto &section : expected) {
        const std::string *name = present.Find(section.second.name, section.first);
        if (section.second.removed ? name != NULL : section.second.written && !name)
            return false;
        if (!name)
            continue;
        for (const auto &k : section.second.keys) {
            const KeyWrite &w = k.second;
            std::string got = ReadBack(name->c_str(), k.first.c_str(), w.value.size(), copy);
            if (w.present ? got != w.value : got != "\n#")
                return false;
        }
    }
    if (change->sections.empty())
        return true;
    const std::string &last = change->sections.back();
    auto w = expected.find(FoldedSectionName(last.c_str()));
    if (w != expected.end() && w->second.cleared)
        return true;
    std::set<std::string> now;
    for (const std::string &line : SectionLines(last.c_str(), copy))
        now.insert(line);
    for (const std::string &line : change->lastLines) {
        bool written = w != expected.end() && w->second.keys.count(LineKey(line));
        if (!written && !now.count(line))
            return false;
    }
    return true;
}

static bool WriteRaw(const std::string &section, const std::string &key, const KeyWrite &w, const char *file)
{
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), w.present ? w.text.c_str() : NULL, file) != FALSE;
}

static bool BeganWith(const SettingsChange *change, const std::wstring &key)
{
    for (const std::string &name : change->sections) {
        if (FoldedSectionName(name.c_str()) == key)
            return true;
    }
    return false;
}

// Brings into the copy what the changes committed meanwhile left in the file
// (theirs: all of them, in their order), so the copy becomes the file as
// they left it with this change's writes on top: the change's own value wins
// for a key both wrote, and a section it removed stays as it made it. A
// section of the file that they removed stays removed: the change's writes
// into it were made to an item that has since been deleted, and would bring
// it back as a stub. Gives in expected what the copy should hold then,
// against the file as the change began on it.
static bool TakeInCommitted(SettingsChange *change, const ChangeLog &theirs, ChangeLog *expected)
{
    const char *copy = change->copy.c_str();
    ChangeLog own = change->own;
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
        if (w.removed && BeganWith(change, s.first)) {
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

// Replaces the file with the change's copy; the file's lock is held.
static DWORD FinishChange(SettingsChange *change, ChangeLog *left)
{
    const char *copy = change->copy.c_str();
    if (GetFileAttributesA(copy) == INVALID_FILE_ATTRIBUTES)
        return 0;       // nothing was written: the file stays as it is
    ChangeLog theirs;
    {
        Held books(s_books);
        // Nothing of its own to add: the file holds all there is.
        if (change->own.empty())
            return 0;
        for (const auto &log : change->committed)
            AddLog(&theirs, *log);
    }
    if (theirs.empty())
        *left = change->own;
    else if (!TakeInCommitted(change, theirs, left))
        return FailedError();
    if (!FlushFile(copy) || !StampNow(copy))
        return FailedError();
    if (!CopyIsWhole(change, *left))
        return ERROR_DISK_FULL;
    if (change->existed)
        SetFileAttributesA(copy, change->attributes & ~FILE_ATTRIBUTE_NORMAL);
    if (!ReplaceWithCopy(copy, change->target.c_str()))
        return FailedError();
    return 0;
}

// Takes change off the open list; a change that replaced the file hands what
// it left there to the other open changes of the file.
static void CloseChange(SettingsChange *change, const ChangeLog *left)
{
    Held books(s_books);
    for (size_t i = 0; i < s_open.size(); i++) {
        if (s_open[i] == change)
            s_open.erase(s_open.begin() + i);
    }
    if (left && !left->empty()) {
        std::shared_ptr<const ChangeLog> shared = std::make_shared<ChangeLog>(*left);
        for (SettingsChange *open : s_open) {
            if (open->key == change->key)
                open->committed.push_back(shared);
        }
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
    DWORD error;
    {
        Held files(s_files);
        ChangeLog left;
        error = FinishChange(change, &left);
        if (error)
            RemoveCopy(change->copy);
        CloseChange(change, error ? NULL : &left);
    }
    delete change;
    return error;
}

void DropSettingsChange(SettingsChange *change)
{
    if (!change)
        return;
    CloseChange(change, NULL);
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
