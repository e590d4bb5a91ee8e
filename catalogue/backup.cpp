// The settings file's backup, made once per run before the first write.
#include "catalogue/backup.h"
#include "catalogue/profile.h"

#include <set>

// Files are told apart by full path without regard to case, so "./Kivo.ini"
// and ".\\Kivo.ini" of one folder are one file, and each folder its own.
static std::wstring FileKey(const char *file)
{
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(file, sizeof full, full, NULL);
    return FoldedSectionName(n > 0 && n < sizeof full ? full : file);
}

// Files whose backup this run has settled, and files the last load could not read.
static std::set<std::wstring> s_settled;
static std::set<std::wstring> s_unreadable;

std::string BackupName(const char *file)
{
    return std::string(file) + ".bak";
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
    if (unreadable)
        s_unreadable.insert(FileKey(file));
    else
        s_unreadable.erase(FileKey(file));
}

void BackUpBeforeWrite(const char *file)
{
    std::wstring key = FileKey(file);
    if (s_settled.count(key))
        return;
    if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
        // Nothing to keep: the write makes the file.
        s_settled.insert(key);
        return;
    }
    // A file the last load could not read is no better than the backup there.
    bool keepExisting = s_unreadable.count(key) != 0;
    if (CopyFileA(file, BackupName(file).c_str(), keepExisting) ||
        (keepExisting && GetLastError() == ERROR_FILE_EXISTS))
        s_settled.insert(key);
}
