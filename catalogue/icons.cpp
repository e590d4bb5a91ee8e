// Item icons: icon specs, their resolution, and the icons the records share.
#include "catalogue/icons.h"
#include "catalogue/catalogue.h"
#include "settings/names.h"

#include <shellapi.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unordered_map>

static HICON s_appIcon;

void SetAppIcon(HICON icon)
{
    s_appIcon = icon;
}

HICON AppIcon()
{
    return s_appIcon;
}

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

std::string ComposeIconSpec(const char *file, int index)
{
    char spec[MAX_PATH * 2 + 16];
    snprintf(spec, sizeof spec, "%s%c%d", file, index ? ',' : '\0', index);
    return spec;
}

static HICON ResolveIconFile(const char *file, int index)
{
    HICON icon = NULL;
    ExtractIconExA(file, index, NULL, &icon, 1);
    if (icon)
        return icon;
    std::string full = FullPath(file, MAX_PATH);
    if (full.empty())
        return NULL;
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    if (SHGetFileInfoA(full.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SYSICONINDEX))
        return info.hIcon;
    // A path that does not exist has no icon, even when the call that failed
    // handed out a generic one (Wine does).
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    return NULL;
}

static HICON ResolveIconSpec(const char *spec)
{
    char file[MAX_PATH];
    int index;
    if (!SplitIconSpec(spec, file, &index))
        return NULL;
    return ResolveIconFile(file, index);
}

// Icons are never released (records outlive reloads and may still be on
// screen), so each spec is resolved once and its icon shared: without this,
// every reload would take new handles until the process runs out of them.
// The shared icon of what key names, resolved by resolve on first use; a
// relative name is a file of the current directory.
static HICON SharedIcon(const std::string &key, HICON (*resolve)(const std::string &))
{
    char here[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, here);
    std::string where = std::string(here) + '\n' + key;
    static std::unordered_map<std::string, HICON> resolved;
    auto known = resolved.find(where);
    if (known != resolved.end())
        return known->second;
    HICON icon = resolve(key);
    if (icon)
        resolved.emplace(where, icon);     // a name that gave none is tried again
    return icon;
}

static HICON ResolveSpecKey(const std::string &spec)
{
    return ResolveIconSpec(spec.c_str());
}

// A quoted program is a whole file name, commas included: its icon 0.
static HICON ResolveProgramKey(const std::string &key)
{
    const std::string &program = key.substr(1);
    if (program.empty() || program.size() >= MAX_PATH)
        return NULL;
    return ResolveIconFile(program.c_str(), 0);
}

HICON LoadItemIcon(const char *spec)
{
    if (!spec)
        return s_appIcon;
    return SharedIcon(spec, ResolveSpecKey);
}

bool QuotedProgram(const char *cmd, std::string *program)
{
    if (!cmd || cmd[0] != '"')
        return false;
    const char *close = strchr(cmd + 1, '"');     // never a trail byte
    if (!close)
        return false;
    program->assign(cmd + 1, close - (cmd + 1));
    return true;
}

HICON LoadCommandIcon(const char *cmd)
{
    std::string program;
    if (!QuotedProgram(cmd, &program))
        return LoadItemIcon(cmd);
    // Kept apart from specs: the same text as a spec splits at its commas.
    return SharedIcon('"' + program, ResolveProgramKey);
}
