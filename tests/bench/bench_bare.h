// The bare loops that Kivo's load and menu builds are measured against: the
// same platform calls with the same arguments, worked out beforehand (which
// keys each section lists, which icons are missing, which entries a menu
// holds), so that the loop itself makes the calls and nothing else.
#ifndef KIVO_BENCH_BARE_H
#define KIVO_BENCH_BARE_H

#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/icons.h"
#include "catalogue/names.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"
#include "launcher/launch.h"

#include "bench_support.h"

// ---- A load -----------------------------------------------------------------

struct KeyRead {
    const char *key;
    bool number;        // read with GetPrivateProfileIntA
};

struct LoadPlan {
    std::vector<std::string> sections;          // the item sections, in file order
    std::vector<std::vector<KeyRead>> reads;    // the listed item keys of each
    std::vector<std::string> missingFiles;      // one per distinct icon spec that gave none
    std::vector<int> missingIndexes;
};

// The reads a load of file makes, and the icon look-ups of the specs that gave
// no icon in cat (loaded from that file).
// The item keys a load reads, in its order.
static const KeyRead kItemKeys[] = {{"cmd", false}, {"line", false}, {"path", false}, {"env", false},
                                    {"tag", false}, {"icon", false}, {"show", true},  {"custom", true},
                                    {"time", true}, {"last", true}};

// The keys of kItemKeys a key-name list (as GetPrivateProfileStringA gives
// it, n bytes) holds, matched without regard to case.
inline std::vector<KeyRead> ListedKeys(const char *list, DWORD n)
{
    std::vector<KeyRead> reads;
    for (const KeyRead &k : kItemKeys) {
        for (DWORD pos = 0; pos < n && list[pos]; pos += (DWORD)strlen(&list[pos]) + 1) {
            if (lstrcmpiA(&list[pos], k.key) == 0) {
                reads.push_back(k);
                break;
            }
        }
    }
    return reads;
}

inline LoadPlan PlanLoad(const char *file, const Catalogue *cat)
{
    LoadPlan plan;
    std::vector<char> names(SECTION_NAMES_SIZE, '\0');
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, file);
    for (const char *name : WholeSectionNames(names.data(), count, SECTION_NAMES_SIZE)) {
        if (strcmp(name, APP_SECTION) == 0)
            continue;
        std::vector<char> list(4096, '\0');
        DWORD n = GetPrivateProfileStringA(name, NULL, "", list.data(), (DWORD)list.size(), file);
        plan.sections.push_back(name);
        plan.reads.push_back(ListedKeys(list.data(), n));
    }
    std::vector<std::string> seen;
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++) {
        const Item *item = cat->items[i];
        const char *spec = item->icon ? item->icon : item->cmd;
        if (!spec || item->hicon || std::find(seen.begin(), seen.end(), spec) != seen.end())
            continue;
        seen.push_back(spec);
        char part[MAX_PATH];
        int index;
        if (SplitIconSpec(spec, part, &index)) {
            plan.missingFiles.push_back(part);
            plan.missingIndexes.push_back(index);
        }
    }
    return plan;
}

// One icon look-up that finds nothing, as Kivo makes it: the file, then the
// shell by full path.
inline void BareMissingIcon(const char *file, int index)
{
    HICON icon = NULL;
    ExtractIconExA(file, index, NULL, &icon, 1);
    char full[MAX_PATH];
    GetFullPathNameA(file, MAX_PATH, full, NULL);
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    SHGetFileInfoA(full, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SYSICONINDEX);
    if (info.hIcon)
        DestroyIcon(info.hIcon);
}

// The milliseconds of the missing icons' look-ups alone.
inline double BareMissingIcons(const LoadPlan &plan)
{
    double t = Now();
    for (size_t i = 0; i < plan.missingFiles.size(); i++)
        BareMissingIcon(plan.missingFiles[i].c_str(), plan.missingIndexes[i]);
    return Now() - t;
}

// The milliseconds of the load's platform calls: the section names, the
// layout, each section's key names and listed keys, each missing icon once.
inline double BareLoad(const LoadPlan &plan, const char *file)
{
    static std::vector<char> names(SECTION_NAMES_SIZE);
    char value[VALUE_SIZE], list[4096];
    double t = Now();
    GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, file);
    GetPrivateProfileStringA(APP_SECTION, "menu", "", value, VALUE_SIZE, file);
    for (size_t s = 0; s < plan.sections.size(); s++) {
        const char *section = plan.sections[s].c_str();
        GetPrivateProfileStringA(section, NULL, "", list, sizeof list, file);
        for (const KeyRead &k : plan.reads[s]) {
            if (k.number)
                GetPrivateProfileIntA(section, k.key, 0, file);
            else
                GetPrivateProfileStringA(section, k.key, "", value, VALUE_SIZE, file);
        }
    }
    for (size_t i = 0; i < plan.missingFiles.size(); i++)
        BareMissingIcon(plan.missingFiles[i].c_str(), plan.missingIndexes[i]);
    return Now() - t;
}

// The load's profile calls with nothing planned before: the section names,
// the layout, each item section's key names and its listed keys. For a file
// whose items name no icon and no command, these are all a load's calls.
inline void BareLoadInOneGo(const char *file)
{
    static std::vector<char> names(SECTION_NAMES_SIZE);
    char value[VALUE_SIZE], list[4096];
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, file);
    GetPrivateProfileStringA(APP_SECTION, "menu", "", value, VALUE_SIZE, file);
    for (const char *name : WholeSectionNames(names.data(), count, SECTION_NAMES_SIZE)) {
        if (strcmp(name, APP_SECTION) == 0)
            continue;
        DWORD n = GetPrivateProfileStringA(name, NULL, "", list, sizeof list, file);
        for (const KeyRead &k : ListedKeys(list, n)) {
            if (k.number)
                GetPrivateProfileIntA(name, k.key, 0, file);
            else
                GetPrivateProfileStringA(name, k.key, "", value, VALUE_SIZE, file);
        }
    }
}

// ---- A menu -------------------------------------------------------------------

// A popup as Kivo built it, read back entry by entry.
struct MenuPlan {
    struct Entry {
        UINT type;
        UINT id;
        ULONG_PTR data;
        std::string text;
        int submenu;        // index into MenuPlan::popups of a submenu, -1 for none
        HMENU kept;         // an existing submenu the entry opens, not rebuilt
    };
    std::vector<std::vector<Entry>> popups;
    std::vector<bool> withDefault;              // SetMenuDefaultItem after each entry
    std::vector<int> roots;                     // the popups planned from, in order
};

inline int PlanPopup(MenuPlan *plan, HMENU menu, std::vector<HMENU> *seen, const std::vector<HMENU> &kept,
                     bool defaults)
{
    for (size_t i = 0; i < seen->size(); i++) {
        if ((*seen)[i] == menu)
            return (int)i;
    }
    int index = (int)plan->popups.size();
    seen->push_back(menu);
    plan->popups.push_back({});
    plan->withDefault.push_back(defaults);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        char text[256] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_FTYPE;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        bool keep = std::find(kept.begin(), kept.end(), info.hSubMenu) != kept.end();
        int sub = info.hSubMenu && !keep
                      ? PlanPopup(plan, info.hSubMenu, seen, kept, GetMenuDefaultItem(info.hSubMenu, TRUE, 0) != (UINT)-1)
                      : -1;
        plan->popups[index].push_back({info.fType, info.wID, info.dwItemData, text, sub, keep ? info.hSubMenu : NULL});
    }
    return index;
}

// The menu trees under each of menus; a submenu met again (the tag menu under
// each all-tags entry) is built once and shared, as Kivo shares it, and one
// of kept is not built at all (the tag menu a launcher menu is built around).
inline MenuPlan PlanMenus(std::vector<HMENU> menus, std::vector<HMENU> kept = {})
{
    MenuPlan plan;
    std::vector<HMENU> seen;
    for (HMENU menu : menus)
        plan.roots.push_back(PlanPopup(&plan, menu, &seen, kept, false));
    return plan;
}

inline HMENU BuildPopup(const MenuPlan &plan, int index, std::vector<HMENU> *built)
{
    if ((*built)[index])
        return (*built)[index];
    HMENU menu = CreatePopupMenu();
    (*built)[index] = menu;
    for (const MenuPlan::Entry &e : plan.popups[index]) {
        HMENU sub = e.submenu >= 0 ? BuildPopup(plan, e.submenu, built) : e.kept;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STRING | MIIM_BITMAP | (sub ? MIIM_SUBMENU : 0);
        info.fType = e.type;
        info.wID = e.id;
        info.hSubMenu = sub;
        info.dwItemData = e.data;
        info.dwTypeData = (LPSTR)e.text.c_str();
        info.hbmpItem = HBMMENU_CALLBACK;
        InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
        if (plan.withDefault[index])
            SetMenuDefaultItem(menu, 0, TRUE);
    }
    return menu;
}

// Builds the planned menus with the same calls, in the order they were
// planned; returns the root popups made.
inline std::vector<HMENU> BuildPlannedMenus(const MenuPlan &plan)
{
    std::vector<HMENU> built(plan.popups.size(), (HMENU)NULL), roots;
    for (int root : plan.roots)
        roots.push_back(BuildPopup(plan, root, &built));
    return roots;
}

// ---- A launch ----------------------------------------------------------------

// The text work of a launch's command line, working directory and environment
// done plainly: the command line by format, one character step over the
// command for its last separator, its folder made absolute, the environment
// expanded into a buffer made here, its characters counted wide once, one
// character step over it turning "|" into NUL. Returns the milliseconds.
inline double BareCompose(const char *cmd, const char *line, const char *env)
{
    double t = Now();
    std::vector<char> composed(strlen(cmd) + (line ? strlen(line) : 0) + 2);
    snprintf(composed.data(), composed.size(), "%s %s", cmd, line ? line : "");
    const char *cut = cmd;
    for (const char *p = cmd; *p; p = CharNextA(p)) {
        if (*p == '\\' || *p == '/')
            cut = p;
    }
    std::string folder(cmd, cut - cmd);
    char dir[MAX_PATH];
    GetFullPathNameA(folder.c_str(), MAX_PATH, dir, NULL);
    if (env) {
        std::vector<char> text(ENV_EXPAND_SIZE + 1, '\0');
        ExpandEnvironmentStringsA(env, text.data(), ENV_EXPAND_SIZE);
        MultiByteToWideChar(CP_ACP, 0, text.data(), (int)strlen(text.data()), NULL, 0);
        for (char *p = text.data(); *p;) {
            char *next = CharNextA(p);
            if (*p == '|')
                *p = '\0';
            p = next;
        }
    }
    return Now() - t;
}

// A launch's two counter writes, their values formatted here.
inline double BareRecord(const char *section, int time, int last, const char *file)
{
    double t = Now();
    char value[16];
    snprintf(value, sizeof value, "%d", time);
    WritePrivateProfileStringA(section, "time", value, file);
    snprintf(value, sizeof value, "%d", last);
    WritePrivateProfileStringA(section, "last", value, file);
    return Now() - t;
}

// The process a launch starts, started as Kivo starts it, then the two writes.
inline double BareLaunch(const char *line, const char *dir, int show, const char *section, int time, int last,
                         const char *file)
{
    double t = Now();
    std::vector<char> text(line, line + strlen(line) + 1);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = (WORD)(SHORT)show;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, text.data(), NULL, NULL, FALSE, 0, NULL, dir, &si, &pi))
        Fail("the bare launch could not start its process");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    double started = Now() - t;
    return started + BareRecord(section, time, last, file);
}

// ---- Closing the custom order dialog -------------------------------------------

struct RankWrite {
    std::string section;
    int rank;           // 0 removes the key
};

// What closing the custom order dialog makes of the file: the file opened for
// writing and closed, the section names, and for each rank that changed one
// read of it and one write. Returns the milliseconds.
inline double BareOrderClose(const std::vector<RankWrite> &writes, const char *file)
{
    static std::vector<char> names(SECTION_NAMES_SIZE);
    char value[VALUE_SIZE];
    double t = Now();
    HANDLE h = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    CloseHandle(h);
    GetPrivateProfileSectionNamesA(names.data(), SECTION_NAMES_SIZE, file);
    for (const RankWrite &w : writes) {
        GetPrivateProfileStringA(w.section.c_str(), "custom", "\n#", value, VALUE_SIZE, file);
        snprintf(value, sizeof value, "%d", w.rank);
        WritePrivateProfileStringA(w.section.c_str(), "custom", w.rank ? value : NULL, file);
    }
    return Now() - t;
}

#endif
