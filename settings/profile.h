// The profile functions, made to hold values byte for byte: reading and
// writing one value, and key-name lists (section names: settings/names.h).
#ifndef KIVO_PROFILE_H
#define KIVO_PROFILE_H

#include <windows.h>

#include <string>
#include <vector>

#include "settings/limits.h"
#include "settings/write_log.h"

// Writes into path through this layer are noted in log until
// StopLoggingWrites(path): what a change's copy must read back as. Only
// writes through the very path given are noted; they may come from any
// thread.
void LogWritesInto(const char *path, WriteLog *log);
void StopLoggingWrites(const char *path);

// Reads a value into buf (VALUE_SIZE bytes): never ends in half a double-byte
// character. Returns its length; 0 for absent or empty.
int ReadProfileText(const char *section, const char *key, const char *file, char *buf);

// Ends the value a profile read left in buf (size bytes, zeroed before the
// read) after its last whole character and returns its length. The count the
// read returned is not used: Windows reports a value cut inside a double-byte
// character one byte longer than it copied, and copies that character's lead
// byte alone.
size_t EndReadValue(char *buf, size_t size);

// A name the profile functions can hold as a section or key: something besides
// blanks and control bytes, which they trim (an empty section name crashes
// them on Windows), and no line break, which would start a new line.
bool IsProfileName(const char *name);

// True when the key reads back as `stored` (NULL: the key is absent), so
// writing it would change nothing.
bool KeyHolds(const char *section, const char *key, const std::string *stored, const char *file);

// Writes one value so that it reads back byte for byte (NULL removes the key):
// CR and LF are dropped, a dangling lead byte at the end too, and a value the
// reading would trim is wrapped in quotes. Skips the write when the key already
// reads back so. Refuses a section or key that is no profile name, or a key
// holding "="; returns false then, and when the write fails (GetLastError
// tells why).
bool WriteProfileText(const char *section, const char *key, const char *value, const char *file);

// WriteProfileText without the read first, for a value that is known to
// differ (a launch's counters): the read would only parse the file again.
bool OverwriteProfileText(const char *section, const char *key, const char *value, const char *file);

// Writes a signed decimal, or removes the key when value equals dflt.
bool WriteProfileInt(const char *section, const char *key, int value, int dflt, const char *file);

// Removes a whole section; false for no profile name or a failed write.
bool RemoveProfileSection(const char *section, const char *file);

// 0 when file can be written now (or is not there yet), else the system's
// error code: held by a program without sharing, read-only. A held file reads
// as empty, so a save asks first rather than trust what it read.
DWORD SettingsWriteError(const char *file);

// One key of a section as WriteProfileKeys leaves it.
struct ProfileKey {
    const char *key;
    bool remove;          // the key goes away
    std::string value;    // else the value it reads back as
};

ProfileKey ProfileTextKey(const char *key, const char *value);     // NULL removes
ProfileKey ProfileIntKey(const char *key, int value, int dflt);    // dflt removes

// Writes keys of one section like WriteProfileText, but compares them all
// before the first write: every write rewrites the whole file, and a file
// written moments ago is read again in full on every call. Keys that already
// read back so are not written; the others are written in their order, up to
// the first write that fails. False when section is no profile name or a
// write failed (GetLastError tells why).
bool WriteProfileKeys(const char *section, ProfileKey *keys, size_t count, const char *file);

// The key names of a section, read with one call; a key that is not listed
// needs no read of its own.
struct KeyNames {
    std::vector<char> list;
    DWORD count;
    bool known;           // false when the names did not fit the buffer
};

KeyNames ReadKeyNames(const char *section, const char *file);

// False only when the key is surely absent; key names match without regard to case.
bool MayHoldKey(const KeyNames &names, const char *key);

// Whether a key name of the file is key (ASCII, as every key Kivo reads) without
// regard to ASCII case. Folding only A-Z is enough: a double-byte character
// starts with a byte above 0x7F, which no byte of key can equal, so its trail
// byte is never compared. Cheaper than the locale's comparison at every load.
bool IsKeyNamed(const char *name, const char *key);

#endif
