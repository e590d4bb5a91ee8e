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

void RemoveLeftoverCopies(const char *file)
{
    std::vector<std::string> names = {ChangeCopyName(file)};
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

// ---- Open changes --------------------------------------------------------

// What the change wrote into one section: the values the keys must read
// back as (absent: removed), and whether the section itself was removed.
struct KeyWrite {
    bool present;
    std::string value;
};

struct SectionWrites {
    std::string name;                // as the first write spelled it
    bool removed = false;
    bool cleared = false;            // removed at some point: its old keys are gone
    bool written = false;            // a value was written into it
    std::map<std::string, KeyWrite> keys;   // by ASCII-folded key name
};

struct OpenChange {
    std::wstring key;
    std::string target;              // the file replaced, links resolved
    std::string copy;
    int depth;
    DWORD error;
    bool existed;
    DWORD attributes;
    std::vector<std::string> sections;   // the file's section names at the start
    std::vector<std::string> lastLines;  // its last section, line by line
    std::map<std::wstring, SectionWrites> writes;
};

static std::vector<OpenChange *> s_open;

// Changes of one file, under any of its names or links, share one key.
static std::wstring ChangeKeyOf(const std::string &target)
{
    return FoldedSectionName(target.c_str());
}

static std::wstring ChangeKey(const char *file)
{
    return ChangeKeyOf(LinkedFile(file));
}

static OpenChange *OpenChangeOf(const std::wstring &key)
{
    for (OpenChange *change : s_open) {
        if (change->key == key)
            return change;
    }
    return NULL;
}

// Key names as the profile functions match them (ASCII letters in any case).
static std::string FoldedKey(const char *key)
{
    std::string folded = key;
    for (char &c : folded)
        c = FoldAscii(c);
    return folded;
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

// A write failing later leaves the copy as it was then; so does a kill.
static bool StartCopy(OpenChange *change)
{
    const char *copy = change->copy.c_str();
    SetFileAttributesA(copy, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(copy);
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

const char *BeginSettingsChange(const char *file)
{
    std::string target = LinkedFile(file);
    std::wstring key = ChangeKeyOf(target);
    if (OpenChange *open = OpenChangeOf(key)) {
        open->depth++;
        return open->copy.c_str();
    }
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
    OpenChange *change = new OpenChange();
    change->key = key;
    change->target = target;
    change->copy = change->target + ".new";
    change->depth = 1;
    change->error = 0;
    if (!StartCopy(change)) {
        DWORD copyError = GetLastError();
        SetFileAttributesA(change->copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(change->copy.c_str());
        delete change;
        SetLastError(copyError ? copyError : ERROR_WRITE_FAULT);
        return NULL;
    }
    s_open.push_back(change);
    return change->copy.c_str();
}

bool NoteChangeWrite(const char *path, const char *section, const char *key, const char *text)
{
    OpenChange *change = NULL;
    for (OpenChange *open : s_open) {
        if (lstrcmpiA(open->copy.c_str(), path) == 0)
            change = open;
    }
    if (!change)
        return false;
    SectionWrites &writes = change->writes[FoldedSectionName(section)];
    if (writes.name.empty())
        writes.name = section;
    if (!key) {
        std::string name = writes.name;
        writes = SectionWrites();
        writes.name = name;
        writes.removed = true;
        writes.cleared = true;
        return true;
    }
    if (!text) {
        writes.keys[FoldedKey(key)] = KeyWrite{false, std::string()};
        return true;
    }
    // Reading takes off the one pair of quotes a trimmed value is wrapped in.
    std::string value = text;
    if (value.size() >= 2 && value[0] == '"' && value[value.size() - 1] == '"')
        value = value.substr(1, value.size() - 2);
    writes.removed = false;
    writes.written = true;
    writes.keys[FoldedKey(key)] = KeyWrite{true, value};
    return true;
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

// Whether the copy holds what the change should have made: every section it
// kept or wrote, none it removed, every value it wrote, and the file's last
// section whole (a file cut short loses its end first).
static bool CopyIsWhole(const OpenChange *change)
{
    const char *copy = change->copy.c_str();
    CopySections present(SectionNamesOf(copy));
    // A name the copy holds as spelled is there; one removed is found below.
    for (const std::string &name : change->sections) {
        if (present.spelled.count(name))
            continue;
        std::wstring key = FoldedSectionName(name.c_str());
        auto w = change->writes.find(key);
        bool removed = w != change->writes.end() && w->second.removed;
        bool there = present.Find(name, key) != NULL;
        if (there == removed)
            return false;
    }
    for (const auto &section : change->writes) {
        const std::string *name = present.Find(section.second.name, section.first);
        if (section.second.removed ? name != NULL : section.second.written && !name)
            return false;
        if (!name)
            continue;
        for (const auto &k : section.second.keys) {
            const KeyWrite &expected = k.second;
            std::string got = ReadBack(name->c_str(), k.first.c_str(), expected.value.size(), copy);
            if (expected.present ? got != expected.value : got != "\n#")
                return false;
        }
    }
    if (change->sections.empty())
        return true;
    const std::string &last = change->sections.back();
    auto w = change->writes.find(FoldedSectionName(last.c_str()));
    if (w != change->writes.end() && w->second.cleared)
        return true;
    std::set<std::string> now;
    for (const std::string &line : SectionLines(last.c_str(), copy))
        now.insert(line);
    for (const std::string &line : change->lastLines) {
        bool written = w != change->writes.end() && w->second.keys.count(LineKey(line));
        if (!written && !now.count(line))
            return false;
    }
    return true;
}

static DWORD FinishChange(OpenChange *change)
{
    if (change->error)
        return change->error;
    const char *copy = change->copy.c_str();
    if (GetFileAttributesA(copy) == INVALID_FILE_ATTRIBUTES)
        return 0;       // nothing was written: the file stays as it is
    if (!FlushFile(copy) || !StampNow(copy))
        return FailedError();
    if (!CopyIsWhole(change))
        return ERROR_DISK_FULL;
    if (change->existed)
        SetFileAttributesA(copy, change->attributes & ~FILE_ATTRIBUTE_NORMAL);
    if (!ReplaceWithCopy(copy, change->target.c_str()))
        return FailedError();
    return 0;
}

DWORD CommitSettingsChange(const char *file, DWORD writeError)
{
    OpenChange *change = OpenChangeOf(ChangeKey(file));
    if (!change)
        return writeError ? writeError : ERROR_INVALID_HANDLE;
    if (writeError && !change->error)
        change->error = writeError;
    if (--change->depth > 0)
        return change->error;
    DWORD error = FinishChange(change);
    if (error) {
        SetFileAttributesA(change->copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(change->copy.c_str());
    }
    for (size_t i = 0; i < s_open.size(); i++) {
        if (s_open[i] == change)
            s_open.erase(s_open.begin() + i);
    }
    delete change;
    return error;
}

DWORD ChangeSettings(const char *file, const std::function<bool(const char *path)> &write)
{
    const char *path = BeginSettingsChange(file);
    if (!path)
        return FailedError();
    DWORD writeError = write(path) ? 0 : FailedError();
    return CommitSettingsChange(file, writeError);
}
