// Item icons: icon specs, their resolution, and the icons the records share.
#include "catalogue/icons.h"
#include "catalogue/catalogue.h"
#include "catalogue/state.h"
#include "settings/names.h"

#include "resources/ids.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unordered_map>

void SetAppIcon(HICON icon)
{
    g_catalogueRun.appIcon = icon;
}

HICON AppIcon()
{
    return g_catalogueRun.appIcon;
}

HICON AppIconAt(int size)
{
    if (size == 16 && g_catalogueRun.appIcon)
        return g_catalogueRun.appIcon;
    std::unordered_map<int, HICON> &loaded = g_catalogueRun.appIcons;
    auto known = loaded.find(size);
    if (known != loaded.end())
        return known->second;
    HICON icon = (HICON)LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, 0);
    if (icon)
        loaded.emplace(size, icon);
    return icon;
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

// The system's small icon size is what ExtractIconEx and the shell's file
// icons give as they are; other sizes are asked of the file.
static bool IsSystemSmallSize(int size)
{
    return size == GetSystemMetrics(SM_CXSMICON);
}

static HICON ExtractFileIcon(const char *file, int index, int size)
{
    HICON icon = NULL;
    if (IsSystemSmallSize(size))
        ExtractIconExA(file, index, NULL, &icon, 1);
    else if (SHDefExtractIconA(file, index, 0, &icon, NULL, MAKELONG(size, size)) != S_OK)
        icon = NULL;
    return icon;
}

// The shell's icon of an existing file or folder at a size it has no call
// for: the file its icon comes from, at that size; else its system image
// list of the next size up, drawn down to size.
static HICON ShellIconAtSize(const std::string &full, int size)
{
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    if (SHGetFileInfoA(full.c_str(), 0, &info, sizeof info, SHGFI_ICONLOCATION) && info.szDisplayName[0]) {
        HICON icon = NULL;
        if (SHDefExtractIconA(info.szDisplayName, info.iIcon, 0, &icon, NULL, MAKELONG(size, size)) == S_OK && icon)
            return icon;
    }
    memset(&info, 0, sizeof info);
    if (!SHGetFileInfoA(full.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX))
        return NULL;
    int list = size <= GetSystemMetrics(SM_CXICON) ? SHIL_LARGE : SHIL_EXTRALARGE;
    // IID_IImageList, which MinGW's uuid library lacks. The interface is the
    // image list's handle.
    static const GUID imageListId = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};
    HIMAGELIST images = NULL;
    if (FAILED(SHGetImageList(list, imageListId, (void **)&images)) || !images)
        return NULL;
    HICON large = ImageList_GetIcon(images, info.iIcon, ILD_TRANSPARENT);
    if (!large)
        return NULL;
    HICON icon = (HICON)CopyImage(large, IMAGE_ICON, size, size, 0);
    DestroyIcon(large);
    return icon;
}

static HICON ShellFileIcon(const std::string &full, int size)
{
    if (!IsSystemSmallSize(size))
        return ShellIconAtSize(full, size);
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

static HICON ResolveIconFile(const char *file, int index, int size)
{
    if (HICON icon = ExtractFileIcon(file, index, size))
        return icon;
    std::string full = FullPath(file, MAX_PATH);
    if (full.empty())
        return NULL;
    return ShellFileIcon(full, size);
}

static HICON ResolveIconSpec(const char *spec, int size)
{
    char file[MAX_PATH];
    int index;
    if (!SplitIconSpec(spec, file, &index))
        return NULL;
    return ResolveIconFile(file, index, size);
}

// Icons are never released (records outlive reloads and may still be on
// screen), so each spec is resolved once per size and its icon shared:
// without this, every reload would take new handles until the process runs
// out of them. The shared icon of what key names at size, resolved by
// resolve on first use; a relative name is a file of the current directory.
static HICON SharedIcon(const std::string &key, IconResolver resolve, int size = 16)
{
    char here[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, here);
    std::string where = std::string(here) + '\n' + std::to_string(size) + '\n' + key;
    std::unordered_map<std::string, HICON> &resolved = g_catalogueRun.icons;
    auto known = resolved.find(where);
    if (known != resolved.end())
        return known->second;
    HICON icon = resolve(key, size);
    if (!icon)
        return NULL;     // a name that gave none is tried again
    resolved.emplace(where, icon);
    if (size == 16)
        g_catalogueRun.origins.emplace(icon, IconOrigin{key, resolve});
    return icon;
}

static HICON ResolveSpecKey(const std::string &spec, int size)
{
    return ResolveIconSpec(spec.c_str(), size);
}

// A quoted program is a whole file name, commas included: its icon 0.
static HICON ResolveProgramKey(const std::string &key, int size)
{
    const std::string &program = key.substr(1);
    if (program.empty() || program.size() >= MAX_PATH)
        return NULL;
    return ResolveIconFile(program.c_str(), 0, size);
}

HICON LoadItemIcon(const char *spec)
{
    if (!spec)
        return g_catalogueRun.appIcon;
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

HICON SameIconAt(HICON small, int size)
{
    if (!small || size == 16)
        return small;
    if (small == g_catalogueRun.appIcon)
        return AppIconAt(size);
    auto origin = g_catalogueRun.origins.find(small);
    if (origin == g_catalogueRun.origins.end())
        return small;
    HICON icon = SharedIcon(origin->second.key, origin->second.resolve, size);
    return icon ? icon : small;
}

HICON ItemIcon(const Item *item, int size)
{
    return SameIconAt(item->hicon, size);
}
