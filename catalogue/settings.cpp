// Items in the settings file, read and written through the profile functions only.
#include "catalogue/settings.h"
#include "catalogue/joined.h"

#include <shellapi.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

static_assert(LAYOUT_SIZE == VALUE_SIZE, "the layout is read like any other value");

Item *NewItem()
{
    Item *item = (Item *)calloc(1, sizeof *item);
    item->show = SHOW_DEFAULT;
    return item;
}

char *CopyText(const char *s)
{
    if (!s)
        return NULL;
    size_t size = strlen(s) + 1;
    char *copy = (char *)malloc(size);
    memcpy(copy, s, size);
    return copy;
}

// ---- Reading -------------------------------------------------------------

int ReadProfileText(const char *section, const char *key, const char *file, char *buf)
{
    // The returned count is not trusted: a value cut inside a double-byte
    // character is reported one byte longer than what was copied. A zeroed
    // buffer gives the real length; a lead byte left without its trail byte
    // is dropped.
    memset(buf, 0, VALUE_SIZE);
    GetPrivateProfileStringA(section, key, "", buf, VALUE_SIZE, file);
    buf[VALUE_SIZE - 1] = '\0';
    size_t length = FitCharacters(buf, VALUE_SIZE - 1);
    buf[length] = '\0';
    return (int)length;
}

char *ReadProfileCopy(const char *section, const char *key, const char *file)
{
    char buf[VALUE_SIZE];
    return ReadProfileText(section, key, file, buf) ? CopyText(buf) : NULL;
}

// ---- Writing -------------------------------------------------------------

// A name the profile functions can hold as a section or key: not empty or
// blank (an empty section name crashes them on Windows) and without line
// breaks, which would start new lines or sections in the file.
static bool IsWritableName(const char *name)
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
    return IsWritableName(key) && !strchr(key, '=');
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

// True when the key already reads back as `stored` (NULL: the key is absent),
// so writing it would change nothing. One read: the default it is read with
// holds a line feed, which no value in the file can.
static bool KeyHolds(const char *section, const char *key, const std::string *stored, const char *file)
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
    if (!IsWritableName(section) || !IsWritableKey(key))
        return false;
    if (!value) {
        if (skipUnchanged && KeyHolds(section, key, NULL, file))
            return true;
        return WritePrivateProfileStringA(section, key, NULL, file) != FALSE;
    }
    std::string stored = StoredValue(value);
    if (skipUnchanged && KeyHolds(section, key, &stored, file))
        return true;
    return WritePrivateProfileStringA(section, key, FileText(stored).c_str(), file) != FALSE;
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

// One of the ten keys of an item, as SaveItem would leave it.
struct KeyWrite {
    const char *key;
    bool remove;
    std::string stored;
    bool needed;
};

static KeyWrite TextKey(const char *key, const char *value)
{
    return KeyWrite{key, value == NULL, value ? StoredValue(value) : std::string(), true};
}

static KeyWrite IntKey(const char *key, int value, int dflt)
{
    return KeyWrite{key, value == dflt, value == dflt ? std::string() : Decimal(value), true};
}

// The key names of a section, read with one call. Most of an item's ten keys
// are usually absent, and a key that is not listed needs no read of its own.
struct KeyNames {
    std::vector<char> list;
    DWORD count;
    bool known;           // false when the names did not fit the buffer
};

static KeyNames ReadKeyNames(const char *section, const char *file)
{
    KeyNames names;
    names.list.assign(4096, '\0');
    names.count = GetPrivateProfileStringA(section, NULL, "", names.list.data(), (DWORD)names.list.size(), file);
    names.known = names.count + 2 < names.list.size();
    return names;
}

static char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

bool IsKeyNamed(const char *name, const char *key)
{
    while (*name && FoldAscii(*name) == FoldAscii(*key)) {
        name++;
        key++;
    }
    return !*name && !*key;
}

// False only when the key is surely absent; key names match without regard to case.
static bool MayHold(const KeyNames &names, const char *key)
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

bool SaveItem(const Item *item, const char *file)
{
    if (!item || !IsWritableName(item->name))
        return false;
    KeyWrite keys[] = {
        TextKey("cmd", item->cmd),
        TextKey("line", item->line),
        TextKey("path", item->path),
        TextKey("env", item->env),
        TextKey("tag", item->tag),
        TextKey("icon", item->icon),
        IntKey("show", item->show, SHOW_DEFAULT),
        IntKey("custom", item->custom, 0),
        IntKey("time", item->time, 0),
        IntKey("last", item->last, 0),
    };
    // Every write rewrites the whole file, and a file written moments ago is
    // read again in full on every call: compare all keys first, then write
    // only those that differ, in the same order.
    KeyNames names = ReadKeyNames(item->name, file);
    for (KeyWrite &k : keys) {
        if (!MayHold(names, k.key))
            k.needed = !k.remove;
        else
            k.needed = !KeyHolds(item->name, k.key, k.remove ? NULL : &k.stored, file);
    }
    for (const KeyWrite &k : keys) {
        if (k.needed)
            WritePrivateProfileStringA(item->name, k.key, k.remove ? NULL : FileText(k.stored).c_str(), file);
    }
    return true;
}

// ---- Loading -------------------------------------------------------------

static char *ReadListedText(const KeyNames &keys, const char *section, const char *key, const char *file)
{
    return MayHold(keys, key) ? ReadProfileCopy(section, key, file) : NULL;
}

static int ReadListedInt(const KeyNames &keys, const char *section, const char *key, int dflt, const char *file)
{
    return MayHold(keys, key) ? (int)GetPrivateProfileIntA(section, key, dflt, file) : dflt;
}

Item *ReadItem(const char *section, const char *file)
{
    Item *item = NewItem();
    item->name = CopyText(section);
    KeyNames keys = ReadKeyNames(section, file);
    item->cmd = ReadListedText(keys, section, "cmd", file);
    item->line = ReadListedText(keys, section, "line", file);
    item->path = ReadListedText(keys, section, "path", file);
    item->env = ReadListedText(keys, section, "env", file);
    item->tag = ReadListedText(keys, section, "tag", file);
    item->icon = ReadListedText(keys, section, "icon", file);
    item->show = (signed char)ReadListedInt(keys, section, "show", SHOW_DEFAULT, file);
    item->custom = ReadListedInt(keys, section, "custom", 0, file);
    item->time = ReadListedInt(keys, section, "time", 0, file);
    item->last = ReadListedInt(keys, section, "last", 0, file);
    return item;
}

// The icon of the item's icon spec, else of its command.
static void ResolveItemIcon(Item *item)
{
    item->hicon = LoadItemIcon(item->icon ? item->icon : item->cmd);
}

Item *LoadItem(const char *section, const char *file)
{
    Item *item = ReadItem(section, file);
    ResolveItemIcon(item);
    return item;
}

std::vector<const char *> WholeSectionNames(const char *list, size_t count, size_t size)
{
    // When the names overflow the buffer, the last one is cut and the list
    // may lack its closing NUL. Loading a cut name would make an item whose
    // counters go into a section that does not exist, so it is left out.
    std::vector<const char *> names;
    if (count > size)
        count = size;
    bool cut = false;
    size_t pos = 0;
    while (pos < count && list[pos]) {
        size_t length = strnlen(list + pos, count - pos);
        if (pos + length >= count) {
            cut = true;
            break;
        }
        names.push_back(list + pos);
        pos += length + 1;
    }
    // A list that filled the buffer ends in a cut name even when it is ended.
    if (!cut && size >= 2 && count >= size - 2 && !names.empty())
        names.pop_back();
    return names;
}

std::wstring FoldedSectionName(const char *name)
{
    int length = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
    wide.resize(length - 1);
    CharUpperBuffW(&wide[0], (DWORD)wide.size());
    return wide;
}

void LoadCatalogue(Catalogue *cat, const char *file)
{
    std::vector<char> list(SECTION_NAMES_SIZE, '\0');
    DWORD count = GetPrivateProfileSectionNamesA(list.data(), SECTION_NAMES_SIZE, file);
    ReadProfileText(APP_SECTION, "menu", file, cat->layout);

    size_t slot = 0;
    while (slot < ITEM_SLOTS && cat->items[slot])
        slot++;
    // Two sections whose names match without regard to case are one section
    // to the profile functions (the first one answers): one item each, and
    // none for a section that the application section already answers for.
    std::unordered_set<std::wstring> seen;
    size_t first = slot;
    for (const char *name : WholeSectionNames(list.data(), count, SECTION_NAMES_SIZE)) {
        if (slot >= ITEM_SLOTS - 1)     // the last slot stays empty: it ends the list
            break;
        if (!seen.insert(FoldedSectionName(name)).second)
            continue;
        if (strcmp(name, APP_SECTION) == 0)
            continue;
        cat->items[slot++] = ReadItem(name, file);
    }
    // The same records LoadItem gives, with the icons resolved after all the
    // reads: shell icon lookups between profile reads make every read slower
    // (a load took about twice as long that way). A spec that gave no icon is
    // looked for again at the next load, not for every item naming it.
    std::unordered_set<std::string> missing;
    for (size_t i = first; i < slot; i++) {
        Item *item = cat->items[i];
        const char *spec = item->icon ? item->icon : item->cmd;
        if (spec && missing.count(spec))
            continue;
        ResolveItemIcon(item);
        if (spec && !item->hicon)
            missing.insert(spec);
    }
}

// ---- Icons ---------------------------------------------------------------

// The number after the comma as "%d" reads it: blanks skipped, a sign, the
// digits; anything after them ignored; 0 when there is none. Clamped to int.
static int ParseIconIndex(const char *p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (value <= (long long)INT_MAX + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

bool SplitIconSpec(const char *spec, char *file, int *index)
{
    file[0] = '\0';
    *index = 0;
    if (!spec)
        return false;
    const char *comma = strchr(spec, ',');     // never a trail byte
    size_t length = comma ? (size_t)(comma - spec) : strlen(spec);
    if (comma)
        *index = ParseIconIndex(comma + 1);
    if (length == 0 || length >= MAX_PATH)
        return false;
    memcpy(file, spec, length);
    file[length] = '\0';
    return true;
}

static HICON ResolveIconSpec(const char *spec)
{
    char file[MAX_PATH];
    int index;
    if (!SplitIconSpec(spec, file, &index))
        return NULL;
    HICON icon = NULL;
    ExtractIconExA(file, index, NULL, &icon, 1);
    if (icon)
        return icon;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(file, MAX_PATH, full, NULL);
    if (length == 0 || length >= MAX_PATH)
        return NULL;
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    if (SHGetFileInfoA(full, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SYSICONINDEX))
        return info.hIcon;
    // A path that does not exist has no icon, even when the call that failed
    // handed out a generic one (Wine does).
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    return NULL;
}

// Icons are never released (records outlive reloads and may still be on
// screen), so each spec is resolved once and its icon shared: without this,
// every reload would take new handles until the process runs out of them.
HICON LoadItemIcon(const char *spec)
{
    if (!spec)
        return g_appIcon;
    // A relative spec names a file of the current directory.
    char here[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, here);
    std::string key = std::string(here) + '\n' + spec;
    static std::unordered_map<std::string, HICON> resolved;
    auto known = resolved.find(key);
    if (known != resolved.end())
        return known->second;
    HICON icon = ResolveIconSpec(spec);
    if (icon)
        resolved.emplace(key, icon);     // a spec that gave none is tried again
    return icon;
}
