// The profile functions, made to hold values byte for byte.
#include "settings/profile.h"
#include "settings/lock.h"
#include "settings/text.h"
#include "settings/state.h"

#include <string.h>

// ---- Reading -------------------------------------------------------------

size_t EndReadValue(char *buf, size_t size)
{
    if (size == 0)
        return 0;
    buf[size - 1] = '\0';
    size_t length = FitCharacters(buf, size - 1);
    buf[length] = '\0';
    return length;
}

int ReadProfileText(const char *section, const char *key, const char *file, char *buf)
{
    // A zeroed buffer gives the real length whatever the count says.
    memset(buf, 0, VALUE_SIZE);
    GetPrivateProfileStringA(section, key, "", buf, VALUE_SIZE, file);
    return (int)EndReadValue(buf, VALUE_SIZE);
}

// ---- Writing -------------------------------------------------------------

// The files whose writes are logged, and their logs.

void LogWritesInto(const char *path, WriteLog *log)
{
    Held held(g_settingsRun.loggedLock);
    g_settingsRun.logged.push_back(LoggedFile{path, log});
}

void StopLoggingWrites(const char *path)
{
    Held held(g_settingsRun.loggedLock);
    for (size_t i = 0; i < g_settingsRun.logged.size(); i++) {
        if (g_settingsRun.logged[i].path == path) {
            g_settingsRun.logged.erase(g_settingsRun.logged.begin() + i);
            return;
        }
    }
}

// Every write to a settings file goes through here, so a logged file's log
// learns what the file must read back as. NULL text removes the key, NULL
// key the section.
static bool WriteFileValue(const char *section, const char *key, const char *text, const char *file)
{
    {
        Held held(g_settingsRun.loggedLock);
        for (LoggedFile &logged : g_settingsRun.logged) {
            if (logged.path == file) {
                NoteWrite(logged.log, section, key, text);
                break;
            }
        }
    }
    return WritePrivateProfileStringA(section, key, text, file) != FALSE;
}

bool RemoveProfileSection(const char *section, const char *file)
{
    return IsProfileName(section) && WriteFileValue(section, NULL, NULL, file);
}

DWORD SettingsWriteError(const char *file)
{
    // Opened as the profile functions open it to write; a file that is not
    // there yet is made by the first write.
    HANDLE h = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

bool IsProfileName(const char *name)
{
    if (!name)
        return false;
    bool visible = false;
    for (const char *p = name; *p; p++) {
        if (*p == '\r' || *p == '\n')
            return false;
        if ((BYTE)*p > ' ')
            visible = true;
    }
    return visible;
}

static bool IsWritableKey(const char *key)
{
    return IsProfileName(key) && !strchr(key, '=');
}

// The value as it must read back: line breaks dropped (never written), and no
// half character at its end (its lead byte would swallow a closing quote).
// CR and LF are never trail bytes, so dropping them bytewise is safe.
static std::string StoredValue(const char *value)
{
    std::string stored;
    for (const char *p = value; *p; p++) {
        if (*p != '\r' && *p != '\n')
            stored += *p;
    }
    stored.resize(FitCharacters(stored.c_str(), stored.size()));
    return stored;
}

// Reading strips blanks and control characters at either end of a value and
// one pair of enclosing quotes (" or '). Such a value goes into the file
// wrapped in one more pair of double quotes, which reading takes off again.
// Any quote or low byte at an end gets them, as implementations differ in
// exactly what they trim.
static bool IsTrimmedByte(char c)
{
    return (BYTE)c <= ' ' || c == '"' || c == '\'';
}

static std::string FileText(const std::string &stored)
{
    if (!stored.empty() && (IsTrimmedByte(stored[0]) || IsTrimmedByte(stored[stored.size() - 1])))
        return '"' + stored + '"';
    return stored;
}

// Reads a key with the given default into a zeroed buffer able to hold more
// than `room` bytes, so a longer value never compares equal.
static std::string ReadWithDefault(const char *section, const char *key, const char *dflt,
                                   size_t room, const char *file)
{
    size_t size = VALUE_SIZE;
    if (room + 8 > size)
        size = room + 8;
    std::vector<char> buf(size, '\0');
    GetPrivateProfileStringA(section, key, dflt, buf.data(), (DWORD)size, file);
    return std::string(buf.data(), strnlen(buf.data(), size - 1));
}

// One read: the default it is read with holds a line feed, which no value in
// the file can.
bool KeyHolds(const char *section, const char *key, const std::string *stored, const char *file)
{
    static const char absent[] = "\n#";
    std::string got = ReadWithDefault(section, key, absent, stored ? stored->size() : 0, file);
    return stored ? got == *stored : got == absent;
}

static std::string Decimal(int value)
{
    char text[16];
    wsprintfA(text, "%d", value);
    return text;
}

static bool StoreProfileText(const char *section, const char *key, const char *value, const char *file,
                             bool skipUnchanged)
{
    if (!IsProfileName(section) || !IsWritableKey(key))
        return false;
    if (!value) {
        if (skipUnchanged && KeyHolds(section, key, NULL, file))
            return true;
        return WriteFileValue(section, key, NULL, file);
    }
    std::string stored = StoredValue(value);
    if (skipUnchanged && KeyHolds(section, key, &stored, file))
        return true;
    return WriteFileValue(section, key, FileText(stored).c_str(), file);
}

bool WriteProfileText(const char *section, const char *key, const char *value, const char *file)
{
    return StoreProfileText(section, key, value, file, true);
}

bool OverwriteProfileText(const char *section, const char *key, const char *value, const char *file)
{
    return StoreProfileText(section, key, value, file, false);
}

bool WriteProfileInt(const char *section, const char *key, int value, int dflt, const char *file)
{
    return WriteProfileText(section, key, value == dflt ? NULL : Decimal(value).c_str(), file);
}

ProfileKey ProfileTextKey(const char *key, const char *value)
{
    return ProfileKey{key, value == NULL, value ? StoredValue(value) : std::string()};
}

ProfileKey ProfileIntKey(const char *key, int value, int dflt)
{
    return ProfileKey{key, value == dflt, value == dflt ? std::string() : Decimal(value)};
}

bool WriteProfileKeys(const char *section, ProfileKey *keys, size_t count, const char *file)
{
    if (!IsProfileName(section))
        return false;
    KeyNames names = ReadKeyNames(section, file);
    std::vector<bool> needed(count);
    for (size_t i = 0; i < count; i++) {
        const ProfileKey &k = keys[i];
        if (!MayHoldKey(names, k.key))
            needed[i] = !k.remove;
        else
            needed[i] = !KeyHolds(section, k.key, k.remove ? NULL : &k.value, file);
    }
    for (size_t i = 0; i < count; i++) {
        if (needed[i] && !WriteFileValue(section, keys[i].key, keys[i].remove ? NULL : FileText(keys[i].value).c_str(), file))
            return false;
    }
    return true;
}

// ---- Name lists ----------------------------------------------------------

KeyNames ReadKeyNames(const char *section, const char *file)
{
    KeyNames names;
    names.list.assign(4096, '\0');
    names.count = GetPrivateProfileStringA(section, NULL, "", names.list.data(), (DWORD)names.list.size(), file);
    names.known = names.count + 2 < names.list.size();
    return names;
}

bool IsKeyNamed(const char *name, const char *key)
{
    while (*name && FoldAscii(*name) == FoldAscii(*key)) {
        name++;
        key++;
    }
    return !*name && !*key;
}

bool MayHoldKey(const KeyNames &names, const char *key)
{
    if (!names.known)
        return true;
    const char *list = names.list.data();
    for (size_t pos = 0; pos < names.count && list[pos]; pos += strlen(list + pos) + 1) {
        if (IsKeyNamed(list + pos, key))
            return true;
    }
    return false;
}
