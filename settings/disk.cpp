// The settings files on disk.
#include "settings/disk.h"
#include "settings/errors.h"
#include "settings/names.h"

#include <string.h>

// ---- Names -------------------------------------------------------------------

// The final name of the file a handle is open on, without the "\\?\" the
// system puts in front; "" when it gives none.
static std::string FinalName(HANDLE h)
{
    char final[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= sizeof final)
        return std::string();
    std::string resolved = final;
    if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\\\" + resolved.substr(8);
    if (resolved.compare(0, 4, "\\\\?\\") == 0)
        return resolved.substr(4);
    return resolved;
}

// The file the name leads to, given its full path.
static std::string Resolved(const char *file, const std::string &full)
{
    // Opened for no access at all: a held file still gives its final name.
    HANDLE h = CreateFileA(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return full;
    std::string final = FinalName(h);
    CloseHandle(h);
    return final.empty() ? full : final;
}

SettingsFile ResolveSettingsFile(const char *file)
{
    SettingsFile names;
    names.given = file;
    names.full = FullPathOr(file);
    names.target = Resolved(file, names.full);
    names.fullKey = FoldedSectionName(names.full.c_str());
    names.key = names.target == names.full ? names.fullKey : FoldedSectionName(names.target.c_str());
    return names;
}

std::string LinkedFile(const char *file)
{
    return Resolved(file, FullPathOr(file));
}

bool IsLink(const std::string &name)
{
    DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    // Where the system shows no reparse point (Wine's links), the name leads
    // somewhere else.
    std::string full = FullPathOr(name.c_str());
    return FoldedSectionName(Resolved(name.c_str(), full).c_str()) != FoldedSectionName(full.c_str());
}

std::string FolderOf(const std::string &path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

DWORD FailedError()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

std::string CopyName(const std::string &target, int slot)
{
    std::string name = target + ".new";
    if (slot > 1)
        name += std::to_string(slot);
    return name;
}

// ---- What a file is now --------------------------------------------------

FileState StateOfHandle(HANDLE h)
{
    // Not GetFileInformationByHandle: under Wine the volume serial it gives
    // costs as much as reading a file of 200 KB.
    FileState state;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
        return state;
    state.exists = true;
    state.links = standard.NumberOfLinks;
    state.attributes = basic.FileAttributes;
    state.size = (ULONGLONG)standard.EndOfFile.QuadPart;
    state.written.dwLowDateTime = basic.LastWriteTime.LowPart;
    state.written.dwHighDateTime = (DWORD)basic.LastWriteTime.HighPart;
    return state;
}

bool SameState(const FileState &a, const FileState &b)
{
    return a.exists == b.exists && a.size == b.size && CompareFileTime(&a.written, &b.written) == 0;
}

bool SameContent(const FileContent &a, const FileContent &b)
{
    if (a.exists != b.exists)
        return false;
    if (!a.exists || a.bytes == b.bytes)
        return true;
    return a.bytes && b.bytes && *a.bytes == *b.bytes;
}

FileState StateOf(const char *name)
{
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0,
                           NULL);
    if (h == INVALID_HANDLE_VALUE)
        return FileState();
    FileState state = StateOfHandle(h);
    CloseHandle(h);
    return state;
}

static ULONGLONG Ticks(const FILETIME &t)
{
    return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime;
}

static FILETIME FileTimeOf(ULONGLONG ticks)
{
    FILETIME t;
    t.dwLowDateTime = (DWORD)ticks;
    t.dwHighDateTime = (DWORD)(ticks >> 32);
    return t;
}

// Milliseconds since t, 0 for a time not yet come.
static ULONGLONG MillisecondsSince(const FILETIME &t)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now) > Ticks(t) ? (Ticks(now) - Ticks(t)) / 10000 : 0;
}

bool IsAMomentAgo(const FILETIME &t)
{
    return MillisecondsSince(t) > 2500;
}

FILETIME MomentAgo(const FILETIME *avoid)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // More than the two seconds within which the profile functions read a
    // file written again at every call.
    FILETIME then = FileTimeOf(Ticks(now) - 30000000ULL);
    if (avoid && CompareFileTime(avoid, &then) == 0)
        then = FileTimeOf(Ticks(then) - 1);
    return then;
}

// ---- Reading a file that holds still ---------------------------------------

enum {
    STILL_MS = 500,          // unwritten this long, a file is not being rewritten
    STILL_DEADLINE_MS = 5000,
};

// One read of the whole file: its bytes and its state before and after.
static DWORD ReadOnce(const char *name, std::string *bytes, FileState *before, FileState *after)
{
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = FailedError();
        *before = *after = FileState();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    *before = StateOfHandle(h);
    bytes->resize((size_t)before->size);
    DWORD got = 0, error = 0;
    size_t done = 0;
    while (done < bytes->size()) {
        DWORD want = (DWORD)(bytes->size() - done < (1u << 24) ? bytes->size() - done : (1u << 24));
        if (!ReadFile(h, &(*bytes)[done], want, &got, NULL)) {
            error = FailedError();
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes->resize(done);
    // One byte more tells a file that grew while it was read.
    char more;
    if (!error && ReadFile(h, &more, 1, &got, NULL) && got)
        bytes->push_back(more);
    *after = StateOfHandle(h);
    CloseHandle(h);
    return error;
}

DWORD ReadWhole(const char *name, std::string *bytes)
{
    FileState before, after;
    DWORD error = ReadOnce(name, bytes, &before, &after);
    if (!error && !before.exists)
        error = ERROR_FILE_NOT_FOUND;
    return error;
}

DWORD ReadStill(const char *name, const FileState *ours, FileContent *bytes, FileState *state)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::string read;
        FileState before, after;
        if (DWORD error = ReadOnce(name, &read, &before, &after))
            return error;
        if (!before.exists) {
            *bytes = FileContent();
            *state = FileState();
            return 0;
        }
        bool steady = SameState(before, after) && read.size() == after.size;
        ULONGLONG age = MillisecondsSince(after.written);
        if (steady && ((ours && SameState(after, *ours)) || age >= STILL_MS)) {
            bytes->exists = true;
            bytes->bytes = std::make_shared<const std::string>(std::move(read));
            *state = after;
            return 0;
        }
        if (GetTickCount() - start > STILL_DEADLINE_MS)
            return SETTINGS_ERROR_KEEPS_CHANGING;
        // Written a moment ago: looked at again once that moment is over.
        Sleep(steady && age < STILL_MS ? (DWORD)(STILL_MS - age < 50 ? STILL_MS - age + 1 : 50) : 20);
    }
}

// ---- Making new files -----------------------------------------------------

// A new empty file beside base that no one else has: base with ".~" and a
// number. Its name goes to made.
static DWORD MakeOwnFile(const std::string &base, std::string *made)
{
    for (int n = 1; n < 1000; n++) {
        std::string name = base + ".~" + std::to_string(n);
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            *made = name;
            return 0;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return error ? error : ERROR_WRITE_FAULT;
    }
    return ERROR_FILE_EXISTS;
}

static bool IsFolder(const std::string &name)
{
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RefusedNewFile(DWORD error, const std::string &name)
{
    return (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) &&
           GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

static DWORD InTheWayOf(const std::string &name)
{
    NoteInTheWay(name);
    return SETTINGS_ERROR_IN_THE_WAY;
}

DWORD RemoveWithoutFollowing(const std::string &name)
{
    if (IsFolder(name))
        return InTheWayOf(name);
    std::string own;
    if (DWORD error = MakeOwnFile(name, &own))
        return error;
    // Moved over the name, the file of Kivo's own replaces whatever is there,
    // a link itself and not what it leads to. A read-only file of an earlier
    // run is let go first; a link's attributes are never touched.
    BOOL moved = MoveFileExA(own.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!moved && GetLastError() == ERROR_ACCESS_DENIED && !IsLink(name) && !IsFolder(name)) {
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        moved = MoveFileExA(own.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (!moved) {
        DWORD error = FailedError();
        DeleteFileA(own.c_str());
        return IsFolder(name) ? InTheWayOf(name) : error;
    }
    return DeleteFileA(name.c_str()) ? 0 : FailedError();
}

DWORD WriteNewFile(const std::string &name, const std::string &bytes, const FILETIME *written)
{
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = FailedError();
        // Something is there: a leftover, a link (even one to nothing), a folder.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && !IsFolder(name))
            return error;
        if (DWORD removeError = RemoveWithoutFollowing(name))
            return removeError;
        h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return FailedError();
    }
    DWORD error = 0, done = 0;
    // In pieces: one write of megabytes costs Wine several times as much at times.
    for (size_t at = 0; at < bytes.size() && !error; at += done) {
        DWORD want = (DWORD)(bytes.size() - at < 65536 ? bytes.size() - at : 65536);
        if (!WriteFile(h, bytes.data() + at, want, &done, NULL) || done == 0)
            error = FailedError();
    }
    if (!error && written && !SetFileTime(h, NULL, NULL, written))
        error = FailedError();
    CloseHandle(h);
    if (error)
        DeleteFileA(name.c_str());
    return error;
}

// ---- Putting a copy in place -----------------------------------------------

bool FlushFile(const char *name, FileState *state)
{
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = FlushFileBuffers(h) != FALSE;
    if (state) {
        *state = StateOfHandle(h);
        flushed = flushed && state->exists;
    }
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return flushed;
}

bool ReplaceWithCopy(const char *source, const char *target)
{
    return FlushFile(source) && MoveIntoPlace(source, target);
}

bool MoveIntoPlace(const char *source, const char *target)
{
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

ULONGLONG FileSize(const char *name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data))
        return ~0ULL;
    return ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

DWORD CopyBeside(const char *source, const std::string &copy)
{
    FileContent bytes;
    FileState state;
    if (DWORD error = ReadStill(source, NULL, &bytes, &state))
        return error;
    if (!bytes.exists)
        return ERROR_FILE_NOT_FOUND;
    return WriteNewFile(copy, *bytes.bytes, &state.written);
}

DWORD PutCopy(const std::string &copy, const std::string &target)
{
    if (ReplaceWithCopy(copy.c_str(), target.c_str()))
        return 0;
    DWORD error = FailedError();
    DeleteFileA(copy.c_str());
    return error;
}
