// The bare loops that Kivo's load and menu builds are measured against: the
// same platform calls with the same arguments, worked out beforehand (which
// keys each section lists, which icons are missing, which entries a menu
// holds), so that the loop itself makes the calls and nothing else; and the
// bare windows of the find window and the item manager, made ready as Kivo's.
#ifndef KIVO_BENCH_BARE_H
#define KIVO_BENCH_BARE_H

#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>
#include <imm.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "finding/find.h"
#include "catalogue/joined.h"
#include "catalogue/icons.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "catalogue/records.h"
#include "launcher/launch.h"
#include "editors/find_dialog.h"
#include "editors/lists.h"
#include "editors/manage_dialog.h"
#include "resources/ids.h"

#include "bench_support.h"
#include "../unit/import_counter.h"

// Out of line, so every call reads the import table at the time of the call:
// inlined into a test, a call may use a function's address the test loaded
// before its import counter changed the table, and go uncounted.
#define BARE_OUT_OF_LINE __attribute__((noinline))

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
                                    {"time", true}, {"last", true}, {"chosen", false}};

// The keys of kItemKeys a key-name list (as GetPrivateProfileStringA gives
// it, n bytes) holds, matched without regard to case.
BARE_OUT_OF_LINE inline std::vector<KeyRead> ListedKeys(const char *list, DWORD n)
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

BARE_OUT_OF_LINE inline LoadPlan PlanLoad(const char *file, const Catalogue *cat)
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
BARE_OUT_OF_LINE inline void BareMissingIcon(const char *file, int index)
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
BARE_OUT_OF_LINE inline double BareMissingIcons(const LoadPlan &plan)
{
    double t = Now();
    for (size_t i = 0; i < plan.missingFiles.size(); i++)
        BareMissingIcon(plan.missingFiles[i].c_str(), plan.missingIndexes[i]);
    return Now() - t;
}

// The milliseconds of the load's platform calls: the section names, the
// layout, each section's key names and listed keys, each missing icon once.
BARE_OUT_OF_LINE inline double BareLoad(const LoadPlan &plan, const char *file)
{
    char value[VALUE_SIZE], list[4096];
    double t = Now();
    // The buffer of the section names is sized from the file.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    std::vector<char> names(GetFileAttributesExA(file, GetFileExInfoStandard, &data) ? data.nFileSizeLow + 64 : 64);
    GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), file);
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
BARE_OUT_OF_LINE inline void BareLoadInOneGo(const char *file)
{
    char value[VALUE_SIZE], list[4096];
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    std::vector<char> names(GetFileAttributesExA(file, GetFileExInfoStandard, &data) ? data.nFileSizeLow + 64 : 64);
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), file);
    GetPrivateProfileStringA(APP_SECTION, "menu", "", value, VALUE_SIZE, file);
    for (const char *name : WholeSectionNames(names.data(), count, names.size())) {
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

BARE_OUT_OF_LINE inline int PlanPopup(MenuPlan *plan, HMENU menu, std::vector<HMENU> *seen, const std::vector<HMENU> &kept,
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
BARE_OUT_OF_LINE inline MenuPlan PlanMenus(std::vector<HMENU> menus, std::vector<HMENU> kept = {})
{
    MenuPlan plan;
    std::vector<HMENU> seen;
    for (HMENU menu : menus)
        plan.roots.push_back(PlanPopup(&plan, menu, &seen, kept, false));
    return plan;
}

BARE_OUT_OF_LINE inline HMENU BuildPopup(const MenuPlan &plan, int index, std::vector<HMENU> *built)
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
BARE_OUT_OF_LINE inline std::vector<HMENU> BuildPlannedMenus(const MenuPlan &plan)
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
BARE_OUT_OF_LINE inline double BareCompose(const char *cmd, const char *line, const char *env)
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

// ---- A change of the settings file ---------------------------------------------

// One write of a change: value NULL removes the key.
struct BareWrite {
    std::string section, key;
    const char *value;
};

// A name folded as Kivo compares section and file names: two conversions and
// an upper-casing.
BARE_OUT_OF_LINE inline void BareFold(const char *name)
{
    static WCHAR wide[SECTION_NAMES_SIZE];
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
    if (n > 1 && n <= SECTION_NAMES_SIZE) {
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, n);
        CharUpperBuffW(wide, (DWORD)n - 1);
    }
}

// The file a name leads to: its full path, then the final path of a handle
// opened for no access.
BARE_OUT_OF_LINE inline std::string BareLinked(const char *file)
{
    char full[MAX_PATH * 2], final[MAX_PATH * 2];
    GetFullPathNameA(file, sizeof full, full, NULL);
    HANDLE h = CreateFileA(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, NULL);
    DWORD n = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof final)
        return full;
    return strncmp(final, "\\\\?\\", 4) == 0 ? final + 4 : final;
}

// The state of the file a handle is open on, as Kivo takes it.
BARE_OUT_OF_LINE inline FILETIME BareState(HANDLE h, ULONGLONG *size = NULL)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard);
    if (size)
        *size = (ULONGLONG)standard.EndOfFile.QuadPart;
    FILETIME written = {basic.LastWriteTime.LowPart, (DWORD)basic.LastWriteTime.HighPart};
    return written;
}

// A file read whole as Kivo reads it: its state before and after the read,
// and one byte past the end; for a read that waits for the file to hold
// still, the tick count first.
BARE_OUT_OF_LINE inline std::string BareRead(const char *file, FILETIME *written, bool still = false)
{
    if (still)
        GetTickCount();
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    ULONGLONG size = 0;
    BareState(h, &size);
    std::string bytes((size_t)size, '\0');
    DWORD got = 0;
    ReadFile(h, &bytes[0], (DWORD)bytes.size(), &got, NULL);
    char more;
    ReadFile(h, &more, 1, &got, NULL);
    *written = BareState(h);
    CloseHandle(h);
    return bytes;
}

// bytes written as a new file in pieces of 64 KB, dated written.
BARE_OUT_OF_LINE inline void BareWriteNew(const char *file, const std::string &bytes, const FILETIME &written)
{
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD done = 0;
    for (size_t at = 0; at < bytes.size(); at += done) {
        DWORD want = (DWORD)(bytes.size() - at < 65536 ? bytes.size() - at : 65536);
        if (!WriteFile(h, bytes.data() + at, want, &done, NULL) || !done)
            break;
    }
    SetFileTime(h, NULL, NULL, &written);
    CloseHandle(h);
}

// Each write on the copy as Kivo's launch counters make it: the value walked
// by characters (so it never ends in half a character), its section's name
// folded to note it, then the write.
BARE_OUT_OF_LINE inline void BareOverwrites(const std::vector<BareWrite> &writes, const char *copy)
{
    for (const BareWrite &w : writes) {
        for (const char *p = w.value; p && *p; p = CharNextA(p)) {
        }
        BareFold(w.section.c_str());
        WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(), w.value, copy);
    }
}

// The calls of one change of file as Kivo makes them once the day's backup
// is made, on a file that no other program writes: the file checked for
// writing and its link resolved (its full path folded), the file read whole
// (with the tick count and the time of day, to tell it holds still), a new copy of it written
// in pieces and dated as the file when that is over two seconds back (the
// time of day asked once more, and once again for a time a moment ago
// otherwise), the copy's section names and last section read through the
// profile functions, the writes on the copy (write makes them); then the
// copy flushed and read whole, the last section's name folded (the check by
// the copy's bytes makes no other call), the file read again (as before)
// and compared,
// the copy given the file's attributes and moved over it. None of the
// writes clears a section. Returns the milliseconds.
template <typename Write>
BARE_OUT_OF_LINE double BareChange(const char *file, Write write)
{
    static std::vector<char> lines(4096);
    double t = Now();
    HANDLE h = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    CloseHandle(h);
    GetFileAttributesA(file);
    std::string target = BareLinked(file), copy = target + ".new";
    BareFold(target.c_str());
    FILETIME written, now;
    std::string bytes = BareRead(target.c_str(), &written, true);
    GetSystemTimeAsFileTime(&now);
    GetSystemTimeAsFileTime(&now);
    ULONGLONG was = ((ULONGLONG)written.dwHighDateTime << 32) | written.dwLowDateTime;
    ULONGLONG at = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
    FILETIME dated = written;
    if (at <= was || (at - was) / 10000 <= 2500) {
        GetSystemTimeAsFileTime(&now);
        ULONGLONG then = (((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime) - 30000000ULL;
        dated.dwLowDateTime = (DWORD)then;
        dated.dwHighDateTime = (DWORD)(then >> 32);
    }
    BareWriteNew(copy.c_str(), bytes, dated);
    std::vector<char> names(bytes.size() + 64);
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), copy.c_str());
    std::vector<const char *> sections = WholeSectionNames(names.data(), count, names.size());
    if (!sections.empty())
        GetPrivateProfileSectionA(sections.back(), lines.data(), (DWORD)lines.size(), copy.c_str());
    write(copy.c_str());

    h = CreateFileA(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    FlushFileBuffers(h);
    BareState(h);
    CloseHandle(h);
    FILETIME copied;
    std::string after = BareRead(copy.c_str(), &copied);
    if (!sections.empty())
        BareFold(sections.back());
    std::string again = BareRead(target.c_str(), &written, true);
    GetSystemTimeAsFileTime(&now);
    if (again != bytes)
        Fail("the bare change found the file changed");
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    MoveFileExA(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    return Now() - t;
}

// A launch's two counter writes, their values formatted here.
BARE_OUT_OF_LINE inline double BareRecord(const char *section, int time, int last, const char *file)
{
    double t = Now();
    char count[16], when[16];
    snprintf(count, sizeof count, "%d", time);
    snprintf(when, sizeof when, "%d", last);
    std::vector<BareWrite> writes = {{section, "time", count}, {section, "last", when}};
    BareChange(file, [&](const char *copy) { BareOverwrites(writes, copy); });
    return Now() - t;
}

// The process a launch starts, started as Kivo starts it, then the two writes.
BARE_OUT_OF_LINE inline double BareLaunch(const char *line, const char *dir, int show, const char *section, int time, int last,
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

// ---- A change patched by hand, for reference -----------------------------------

// One value a hand patch replaces.
struct PatchWrite {
    std::string section, key, value;
};

// The same writes made by hand on the file's bytes, read once: each key's
// line replaced in its section (every key written here is there), then a
// new file written, flushed and moved over the file.
BARE_OUT_OF_LINE inline double BarePatch(const std::vector<PatchWrite> &writes)
{
    double t = Now();
    HANDLE h = CreateFileA(SETTINGS_FILE, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    std::string text(GetFileSize(h, NULL), '\0');
    DWORD done = 0;
    ReadFile(h, &text[0], (DWORD)text.size(), &done, NULL);
    CloseHandle(h);
    for (const PatchWrite &w : writes) {
        size_t section = text.find("[" + w.section + "]\r\n");
        size_t line = text.find("\r\n" + w.key + "=", section);
        if (section == std::string::npos || line == std::string::npos)
            Fail("the hand patch found no line to patch");
        size_t start = line + 2 + w.key.size() + 1, end = text.find("\r\n", start);
        text.replace(start, end - start, w.value);
    }
    h = CreateFileA(".\\Kivo.ini.new", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    WriteFile(h, text.data(), (DWORD)text.size(), &done, NULL);
    FlushFileBuffers(h);
    CloseHandle(h);
    MoveFileExA(".\\Kivo.ini.new", SETTINGS_FILE, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    return Now() - t;
}

inline void PrintReference(const char *what, const std::vector<double> &ms)
{
    printf("  %-50s      %9.3f / %9.3f  (for reference: read once, patched, written, flushed, moved)\n", what,
           Min(ms), Median(ms));
    fflush(stdout);
}

// ---- Closing the custom order dialog -------------------------------------------

struct RankWrite {
    std::string section;
    int rank;           // 0 removes the key
};

// The message Kivo's worker posts the saving dialog once its writes are done.
enum { BARE_SAVE_DONE = WM_APP + 20 };

// The writes of a close on the bare worker thread, as Kivo's worker makes
// them into the copy: for each rank one read (does the key hold it already)
// and one write, then the section's name folded to note it; each counted as
// a step. Then the dialog is told.
struct BareOrderWrites {
    const std::vector<BareWrite> *writes;
    const char *copy;
    HWND dlg;
    volatile LONG done;
};

inline DWORD WINAPI BareOrderWorker(void *param)
{
    BareOrderWrites *job = (BareOrderWrites *)param;
    char value[VALUE_SIZE + 8];
    for (const BareWrite &w : *job->writes) {
        GetPrivateProfileStringA(w.section.c_str(), "custom", "\n#", value, VALUE_SIZE + 8, job->copy);
        WritePrivateProfileStringA(w.section.c_str(), "custom", w.value, job->copy);
        BareFold(w.section.c_str());
        InterlockedIncrement(&job->done);
    }
    PostMessageA(job->dlg, BARE_SAVE_DONE, 0, 0);
    return 0;
}

// The bar of the running bare close: shown after half a second, then set
// every 100 ms from the worker's steps, as Kivo's.
struct BareProgress {
    BareOrderWrites *job;
    HWND bar;
    int steps;
};
inline BareProgress g_bareProgress;

inline void CALLBACK BareProgressTick(HWND dlg, UINT, UINT_PTR, DWORD)
{
    BareProgress &p = g_bareProgress;
    if (!p.bar) {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&classes);
        RECT at = {6, 92, 228, 104};
        MapDialogRect(dlg, &at);
        p.bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, dlg, NULL, GetModuleHandleA(NULL), NULL);
        SetWindowPos(p.bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SendMessageA(p.bar, PBM_SETRANGE32, 0, p.steps);
        SetTimer(dlg, 0x4B53, 100, BareProgressTick);
    }
    SendMessageA(p.bar, PBM_SETPOS, p.job->done, 0);
}

inline BOOL CALLBACK BareShutEditor(HWND wnd, LPARAM dlg)
{
    if (wnd != (HWND)dlg && GetPropA(wnd, "Kivo.Editor"))
        IsWindowEnabled(wnd);
    return TRUE;
}

// What closing the custom order dialog makes of the file: nothing when no
// rank changed; else, planned on the UI thread, the file's section names
// read (the buffer sized from the file, each name folded) and each changed
// rank's section folded, then one change (BareChange) whose writes run on a
// worker thread while dlg, shut to input, runs its messages; the dialog's
// own calls of a long save around them (the other editors looked at, the
// bar's timer, the thread ended and waited for). Returns the milliseconds.
BARE_OUT_OF_LINE inline double BareOrderClose(const std::vector<RankWrite> &ranks, const char *file, HWND dlg)
{
    double t = Now();
    // Nothing changed: nothing is looked at or written.
    if (ranks.empty())
        return Now() - t;
    std::vector<BareWrite> writes;
    std::vector<std::string> values;
    for (const RankWrite &w : ranks)
        values.push_back(std::to_string(w.rank));
    for (size_t k = 0; k < ranks.size(); k++)
        writes.push_back({ranks[k].section, "custom", ranks[k].rank ? values[k].c_str() : NULL});
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    std::vector<char> names(GetFileAttributesExA(file, GetFileExInfoStandard, &data) ? data.nFileSizeLow + 64 : 64);
    DWORD count = GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), file);
    for (const char *name : WholeSectionNames(names.data(), count, names.size()))
        BareFold(name);
    for (const BareWrite &w : writes)
        BareFold(w.section.c_str());
    BareChange(file, [&](const char *copy) {
        EnumThreadWindows(GetCurrentThreadId(), BareShutEditor, (LPARAM)dlg);
        EnableWindow(dlg, FALSE);
        BareOrderWrites job = {&writes, copy, dlg, 0};
        g_bareProgress = BareProgress{&job, NULL, (int)writes.size()};
        HANDLE thread = CreateThread(NULL, 0, BareOrderWorker, &job, 0, NULL);
        SetTimer(dlg, 0x4B53, 500, BareProgressTick);
        for (bool done = false; !done;) {
            MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == BARE_SAVE_DONE && msg.hwnd == dlg) {
                    done = true;
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        KillTimer(dlg, 0x4B53);
    });
    if (g_bareProgress.bar)
        DestroyWindow(g_bareProgress.bar);
    EnableWindow(dlg, TRUE);
    return Now() - t;
}

// ---- The custom order dialog's part of a close ---------------------------------

// What a close of the custom order dialog is made of besides the file's
// calls, for a dialog of the same template whose lists hold the same rows:
struct BareOrderCloseWork {
    std::vector<RankWrite> ranks;   // the ranks written (BareOrderClose); none when nothing changed
    const char *file;
};

// The closing dialog's calls: its state read and its closing mark set, the
// tag rows' texts read, every row's record read once for the ranks the
// records take (which decide whether anything changed), the file's calls
// and the long save's when something changed
// (BareOrderClose), the records given their ranks, its end, the session
// end's mark and the closing mark removed.
BARE_OUT_OF_LINE inline void BareOrderDialogClose(HWND dlg, const BareOrderCloseWork &work)
{
    GetWindowLongPtrA(dlg, DWLP_USER);
    SetPropA(dlg, "Kivo.Closing", (HANDLE)1);
    HWND tags = GetDlgItem(dlg, IDC_CUSTOM_TAGS);
    char text[2048];
    for (int row = 0, n = (int)SendMessageA(tags, LVM_GETITEMCOUNT, 0, 0); row < n; row++) {
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tags, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    }
    HWND lists[2] = {GetDlgItem(dlg, IDC_ITEMS), GetDlgItem(dlg, IDC_CUSTOM_ITEMS)};
    auto readRecord = [](HWND list, int row) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
        return item.lParam;
    };
    std::vector<std::pair<LPARAM, int>> ranks;
    for (int l = 0; l < 2; l++) {
        for (int row = 0, n = (int)SendMessageA(lists[l], LVM_GETITEMCOUNT, 0, 0); row < n; row++)
            ranks.push_back({readRecord(lists[l], row), l == 0 ? 0 : row + 1});
    }
    BareOrderClose(work.ranks, work.file, dlg);
    EndDialog(dlg, 0);
    RemovePropA(dlg, "Kivo.HoldsSessionEnd");
    RemovePropA(dlg, "Kivo.Closing");
}

// The work of the bare order dialog's next close.
inline BareOrderCloseWork *BareOrderCloseNext()
{
    static BareOrderCloseWork work;
    return &work;
}

inline INT_PTR CALLBACK BareOrderDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE:      BareOrderDialogClose(dlg, *BareOrderCloseNext()); return TRUE;
    }
    return FALSE;
}

// A dialog of the custom order template holding the rows of Kivo's dialog
// from (texts and records), closed by BareOrderDialogClose.
inline HWND OpenBareOrderDialog(HWND from)
{
    HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ORDER), NULL, BareOrderDialogProc, 0);
    if (!dlg)
        return NULL;
    for (int id : {IDC_ITEMS, IDC_CUSTOM_ITEMS, IDC_CUSTOM_TAGS}) {
        HWND source = GetDlgItem(from, id), list = GetDlgItem(dlg, id);
        for (int row = 0, n = (int)SendMessageA(source, LVM_GETITEMCOUNT, 0, 0); row < n; row++) {
            char text[2048] = "";
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = row;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(source, LVM_GETITEMA, 0, (LPARAM)&item);
            SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        }
    }
    return dlg;
}

// ---- The find window -------------------------------------------------------------

// One call of the conversions that preparing and matching make, as made:
// its kind and its arguments, for the bare window to make again.
struct BareConversion {
    enum Kind { TO_WIDE, LOWER, TO_GBK, CLASS } kind;
    UINT codePage;
    DWORD flags;
    std::string bytes;      // TO_WIDE: the text converted, with its NUL when it was passed with -1
    bool toNul;             // TO_WIDE: passed with -1
    std::wstring wide;      // LOWER, TO_GBK: the characters
    int out;                // TO_WIDE, TO_GBK: the size of the output (0: the size asked for)
    WCHAR ch;               // CLASS
};

inline std::vector<BareConversion> *g_conversions;
inline int(WINAPI *g_realToWide)(UINT, DWORD, LPCCH, int, LPWSTR, int);
inline DWORD(WINAPI *g_realLower)(LPWSTR, DWORD);
inline int(WINAPI *g_realToGbk)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL);
inline BOOL(WINAPI *g_realClass)(WCHAR);

inline int WINAPI RecordToWide(UINT cp, DWORD flags, LPCCH text, int n, LPWSTR out, int size)
{
    BareConversion c = {BareConversion::TO_WIDE, cp, flags, n < 0 ? std::string(text, strlen(text) + 1) : std::string(text, n),
                        n < 0, L"", out ? size : 0, 0};
    g_conversions->push_back(c);
    return g_realToWide(cp, flags, text, n, out, size);
}

inline DWORD WINAPI RecordLower(LPWSTR text, DWORD n)
{
    g_conversions->push_back({BareConversion::LOWER, 0, 0, "", false, std::wstring(text, n), 0, 0});
    return g_realLower(text, n);
}

inline int WINAPI RecordToGbk(UINT cp, DWORD flags, LPCWCH text, int n, LPSTR out, int size, LPCCH dflt, LPBOOL used)
{
    g_conversions->push_back({BareConversion::TO_GBK, cp, flags, "", false, std::wstring(text, n), out ? size : 0, 0});
    return g_realToGbk(cp, flags, text, n, out, size, dflt, used);
}

inline BOOL WINAPI RecordClass(WCHAR c)
{
    g_conversions->push_back({BareConversion::CLASS, 0, 0, "", false, L"", 0, c});
    return g_realClass(c);
}

// Records the conversions that work makes, in order, into into.
template <typename Work> void RecordConversions(std::vector<BareConversion> *into, Work work)
{
    ImportStandIn<decltype(&MultiByteToWideChar)> toWide("kernel32.dll", "MultiByteToWideChar", RecordToWide);
    ImportStandIn<decltype(&CharLowerBuffW)> lower("user32.dll", "CharLowerBuffW", RecordLower);
    ImportStandIn<decltype(&WideCharToMultiByte)> toGbk("kernel32.dll", "WideCharToMultiByte", RecordToGbk);
    ImportStandIn<decltype(&IsCharAlphaNumericW)> classed("user32.dll", "IsCharAlphaNumericW", RecordClass);
    if (!toWide.Hooked() || !lower.Hooked() || !toGbk.Hooked() || !classed.Hooked())
        Fail("the find window's conversions could not be recorded");
    g_realToWide = toWide.Real();
    g_realLower = lower.Real();
    g_realToGbk = toGbk.Real();
    g_realClass = classed.Real();
    g_conversions = into;
    work();
    g_conversions = NULL;
}

// The recorded conversions made again, with the same arguments.
BARE_OUT_OF_LINE inline void BareConvert(const std::vector<BareConversion> &calls)
{
    static std::vector<WCHAR> wide(4096);
    static std::vector<char> bytes(8192);
    for (const BareConversion &c : calls) {
        switch (c.kind) {
        case BareConversion::TO_WIDE:
            MultiByteToWideChar(c.codePage, c.flags, c.bytes.data(), c.toNul ? -1 : (int)c.bytes.size(),
                                c.out ? wide.data() : NULL, c.out);
            break;
        case BareConversion::LOWER:
            std::copy(c.wide.begin(), c.wide.end(), wide.begin());
            CharLowerBuffW(wide.data(), (DWORD)c.wide.size());
            break;
        case BareConversion::TO_GBK:
            WideCharToMultiByte(c.codePage, c.flags, c.wide.data(), (int)c.wide.size(), c.out ? bytes.data() : NULL,
                                c.out, NULL, NULL);
            break;
        case BareConversion::CLASS:
            IsCharAlphaNumericW(c.ch);
            break;
        }
    }
}

// One row of the find window as Kivo shows it for a text.
struct BareFindRow {
    const char *name;
    std::string tags;       // the second column
    size_t candidate;       // its image is kept by it
};

// What the find window does, worked out beforehand: the conversions of its
// opening and of each text typed after it, the rows each shows, and each
// candidate's icon at the size of the rows and the look-ups of the shared
// icons Kivo makes to find it when the row is first drawn (each asks for the
// current folder).
struct BareFindPlan {
    std::vector<std::vector<BareConversion>> conversions;   // [0] opening, [n] the n-th character
    std::vector<std::vector<BareFindRow>> rows;
    int iconSize;
    std::vector<HICON> icons;
    std::vector<int> lookups;
};

// The second column as the find window shows it.
inline std::string BareTagsText(const FindCandidate &c)
{
    if (c.shortcut)
        return c.shortcut->folder.empty() ? "开始菜单" : "开始菜单\\" + c.shortcut->folder;
    if (!c.item->tag)
        return "未分类";
    std::string text;
    for (const std::string &t : SplitJoined(c.item->tag))
        if (!t.empty())
            text += (text.empty() ? "" : " ") + t;
    return text;
}

// The plan for opening the window on cat and startMenu at now, its rows'
// icons iconSize pixels, and typing query one character after another.
BARE_OUT_OF_LINE inline BareFindPlan PlanFind(const Catalogue *cat, std::shared_ptr<const StartMenu> startMenu, int now,
                                              const char *query, int iconSize)
{
    BareFindPlan plan;
    FindIndex index;
    plan.conversions.push_back({});
    RecordConversions(&plan.conversions[0], [&] {
        index = PrepareFind(cat, startMenu, now);
        FindCandidates(index, "");
    });
    plan.iconSize = iconSize;
    ImportCounter<decltype(&GetCurrentDirectoryA), 0x40> folders("kernel32.dll", "GetCurrentDirectoryA");
    if (!folders.Hooked())
        Fail("the find window's icon look-ups could not be counted");
    for (const FindCandidate &c : index.candidates) {
        int before = folders.Count();
        HICON small = c.item ? c.item->hicon
                             : !c.shortcut->icon.empty() ? LoadItemIcon(c.shortcut->icon.c_str())
                                                         : LoadCommandIcon(c.shortcut->cmd.c_str());
        HICON icon = SameIconAt(small, iconSize);
        plan.icons.push_back(icon ? icon : AppIconAt(iconSize));
        plan.lookups.push_back(folders.Count() - before);
    }
    for (size_t n = 0; n <= strlen(query); n++) {
        std::vector<size_t> found;
        std::string typed(query, n);
        if (n > 0) {
            plan.conversions.push_back({});
            RecordConversions(&plan.conversions.back(), [&] { found = FindCandidates(index, typed.c_str()); });
        } else {
            found = FindCandidates(index, "");
        }
        std::vector<BareFindRow> rows;
        for (size_t i : found) {
            const FindCandidate &c = index.candidates[i];
            rows.push_back(BareFindRow{c.item ? (c.item->name ? c.item->name : "") : c.shortcut->name.c_str(),
                                       BareTagsText(c), i});
        }
        plan.rows.push_back(rows);
    }
    return plan;
}

// The bare window's state, kept with it as Kivo keeps its own.
struct BareFind {
    const BareFindPlan *plan;
    size_t step;            // the text the list shows: 0 empty, n after n characters
    HIMAGELIST icons;
    std::vector<int> images;
    bool selected;          // the row being drawn is the selected one
};

// The bare window open now: it ends when it loses the keyboard, as Kivo's does.
inline HWND g_bareFindOpen;

enum { BARE_TAGS_WIDTH = 110, BARE_QUERY_LIMIT = 250 };

// ---- A dialog kept at its display scale, as Kivo keeps its dialogs ----

// The functions of newer systems Kivo looks up at run time for the scale,
// looked up the same way.
struct BareDpiFunctions {
    HANDLE(WINAPI *threadContext)();
    BOOL(WINAPI *sameContext)(HANDLE, HANDLE);
    UINT(WINAPI *forSystem)();
    UINT(WINAPI *forWindow)(HWND);
    int(WINAPI *metricForDpi)(int, UINT);
    HRESULT(WINAPI *forMonitor)(HMONITOR, int, UINT *, UINT *);
};

inline const BareDpiFunctions &BareDpi()
{
    static BareDpiFunctions f = [] {
        HMODULE user = GetModuleHandleA("user32.dll"), shcore = LoadLibraryA("shcore.dll");
        BareDpiFunctions found;
        found.threadContext = (HANDLE(WINAPI *)())(void (*)())GetProcAddress(user, "GetThreadDpiAwarenessContext");
        found.sameContext = (BOOL(WINAPI *)(HANDLE, HANDLE))(void (*)())GetProcAddress(user, "AreDpiAwarenessContextsEqual");
        found.forSystem = (UINT(WINAPI *)())(void (*)())GetProcAddress(user, "GetDpiForSystem");
        found.forWindow = (UINT(WINAPI *)(HWND))(void (*)())GetProcAddress(user, "GetDpiForWindow");
        found.metricForDpi = (int(WINAPI *)(int, UINT))(void (*)())GetProcAddress(user, "GetSystemMetricsForDpi");
        found.forMonitor = shcore ? (HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *))(void (*)())GetProcAddress(
                                        shcore, "GetDpiForMonitor")
                                  : NULL;
        return found;
    }();
    return f;
}

BARE_OUT_OF_LINE inline int BareSystemDpi()
{
    if (BareDpi().forSystem)
        return (int)BareDpi().forSystem();
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

// The DPI kept on the dialog.
BARE_OUT_OF_LINE inline int BareDialogDpi(HWND dlg)
{
    return (int)(INT_PTR)GetPropA(dlg, "KivoDpi");
}

BARE_OUT_OF_LINE inline int BareMetricForDpi(int index, int dpi)
{
    if (BareDpi().metricForDpi)
        return BareDpi().metricForDpi(index, (UINT)dpi);
    return MulDiv(GetSystemMetrics(index), dpi, BareSystemDpi());
}

BARE_OUT_OF_LINE inline int BareMonitorDpiAt(POINT pt)
{
    UINT x = 0, y = 0;
    HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
    if (BareDpi().forMonitor && monitor && SUCCEEDED(BareDpi().forMonitor(monitor, 0, &x, &y)) && y)
        return (int)y;
    return BareSystemDpi();
}

// The DPI the dialog manager laid dlg out at, kept on it.
BARE_OUT_OF_LINE inline void BareKeepScale(HWND dlg)
{
    const BareDpiFunctions &f = BareDpi();
    bool v2 = f.threadContext && f.sameContext && f.sameContext(f.threadContext(), (HANDLE)-4);
    int dpi = v2 ? (f.forWindow ? (int)f.forWindow(dlg) : 0) : BareSystemDpi();
    SetPropA(dlg, "KivoDpi", (HANDLE)(INT_PTR)dpi);
}

// What a dialog kept at its scale keeps on it, gone.
BARE_OUT_OF_LINE inline void BareForgetScale(HWND dlg)
{
    RemovePropA(dlg, "KivoDpi");
    RemovePropA(dlg, "KivoScaledFont");
}

// The input method calls of the opening, found at run time as Kivo finds them.
BARE_OUT_OF_LINE inline void BareAlphanumeric(HWND edit)
{
    typedef HIMC(WINAPI * GetContext)(HWND);
    typedef BOOL(WINAPI * GetStatus)(HIMC, DWORD *, DWORD *);
    typedef BOOL(WINAPI * SetStatus)(HIMC, DWORD, DWORD);
    typedef BOOL(WINAPI * ReleaseContext)(HWND, HIMC);
    static HMODULE imm = LoadLibraryA("imm32.dll");
    static GetContext getContext = (GetContext)(void (*)())GetProcAddress(imm, "ImmGetContext");
    static GetStatus getStatus = (GetStatus)(void (*)())GetProcAddress(imm, "ImmGetConversionStatus");
    static SetStatus setStatus = (SetStatus)(void (*)())GetProcAddress(imm, "ImmSetConversionStatus");
    static ReleaseContext release = (ReleaseContext)(void (*)())GetProcAddress(imm, "ImmReleaseContext");
    HIMC context = getContext(edit);
    if (!context)
        return;
    DWORD conversion = 0, sentence = 0;
    if (getStatus(context, &conversion, &sentence) && (conversion & (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE)))
        setStatus(context, conversion & ~(IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE), sentence);
    release(edit, context);
}

// One fill for the text typed: the text read and matched (its recorded
// conversions), then the list told the number of rows, the first selected.
BARE_OUT_OF_LINE inline void BareFindFill(HWND dlg, bool typed)
{
    BareFind *state = (BareFind *)GetWindowLongPtrA(dlg, DWLP_USER);
    size_t step = typed ? ++state->step : state->step;
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    char query[VALUE_SIZE] = "";
    GetDlgItemTextA(dlg, IDC_FIND_TEXT, query, sizeof query);
    if (typed)
        BareConvert(state->plan->conversions[step]);
    const std::vector<BareFindRow> &rows = state->plan->rows[step];
    SendMessageA(list, LVM_SETITEMCOUNT, rows.size(), 0);
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    if (!rows.empty()) {
        LVITEMA selected = {};
        selected.stateMask = selected.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, (LPARAM)&selected);
        SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    InvalidateRect(list, NULL, TRUE);
}

BARE_OUT_OF_LINE inline LRESULT CALLBACK BareFindTextProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_KEYDOWN || msg == WM_CHAR)
        GetWindowLongPtrA(GetParent(edit), DWLP_USER);
    return DefSubclassProc(edit, msg, wp, lp);
}

// Made ready for matching, listed, placed, shown and given the keyboard.
// The columns and the icons are at the scale kept on the window; it is
// placed on the pointer's monitor, whose scale it has (a window of another
// would be laid out again).
BARE_OUT_OF_LINE inline void BareFindInit(HWND dlg, BareFind *state)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)state);
    BareKeepScale(dlg);
    g_bareFindOpen = dlg;
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    HWND text = GetDlgItem(dlg, IDC_FIND_TEXT);
    GetDlgItem(dlg, IDC_FIND_LIST);
    int dpi = BareDialogDpi(dlg);
    int scrollBar = BareMetricForDpi(SM_CXVSCROLL, dpi);
    RECT area;
    GetClientRect(list, &area);
    if (GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL)
        area.right += scrollBar;
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = area.right - MulDiv(BARE_TAGS_WIDTH, dpi, 96) - scrollBar;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    column.cx = MulDiv(BARE_TAGS_WIDTH, dpi, 96);
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&column);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    GetWindowLongPtrA(dlg, DWLP_USER);
    BareConvert(state->plan->conversions[0]);
    GetWindowLongPtrA(dlg, DWLP_USER);
    BareDialogDpi(dlg);
    state->images.assign(state->plan->icons.size(), -1);
    state->icons = ImageList_Create(state->plan->iconSize, state->plan->iconSize, ILC_COLOR32 | ILC_MASK, 32, 32);
    SendDlgItemMessageA(dlg, IDC_FIND_LIST, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)state->icons);
    SendMessageA(text, EM_LIMITTEXT, BARE_QUERY_LIMIT, 0);
    SetWindowSubclass(text, BareFindTextProc, 0, 0);
    SetDlgItemTextA(dlg, IDC_FIND_STATUS, FIND_KEYS_TEXT);
    BareFindFill(dlg, false);
    POINT pt;
    GetCursorPos(&pt);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &monitor);
    BareMonitorDpiAt(pt);
    BareDialogDpi(dlg);
    RECT r;
    GetWindowRect(dlg, &r);
    const RECT &work = monitor.rcWork;
    SetWindowPos(dlg, HWND_TOPMOST, work.left + ((work.right - work.left) - (r.right - r.left)) / 2,
                 work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE);
    BareDialogDpi(dlg);
    BareDialogDpi(dlg);
    ShowWindow(dlg, SW_SHOW);
    SetForegroundWindow(dlg);
    SetFocus(text);
    BareAlphanumeric(text);
}

// A row's texts and its icon when the list asks for them; the selected row
// in the selection colours, the tags of the others dimmed.
BARE_OUT_OF_LINE inline LRESULT BareFindCustomDraw(HWND dlg, NMLVCUSTOMDRAW *draw)
{
    DWORD stage = draw->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (stage != CDDS_ITEMPREPAINT && stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        return CDRF_DODEFAULT;
    BareFind *state = (BareFind *)GetWindowLongPtrA(dlg, DWLP_USER);
    if (stage == CDDS_ITEMPREPAINT)
        state->selected = (SendMessageA(draw->nmcd.hdr.hwndFrom, LVM_GETITEMSTATE, draw->nmcd.dwItemSpec,
                                        LVIS_SELECTED) & LVIS_SELECTED) != 0;
    draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
    bool tags = (stage & CDDS_SUBITEM) && draw->iSubItem == 1;
    draw->clrText = GetSysColor(state->selected ? COLOR_HIGHLIGHTTEXT : tags ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    draw->clrTextBk = GetSysColor(state->selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    return stage == CDDS_ITEMPREPAINT ? CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT : CDRF_NEWFONT;
}

BARE_OUT_OF_LINE inline INT_PTR BareFindNotify(HWND dlg, const NMHDR *header)
{
    if (header->idFrom != IDC_FIND_LIST)
        return FALSE;
    if (header->code == LVN_GETDISPINFOA) {
        BareFind *state = (BareFind *)GetWindowLongPtrA(dlg, DWLP_USER);
        LVITEMA &item = ((NMLVDISPINFOA *)header)->item;
        const std::vector<BareFindRow> &rows = state->plan->rows[state->step];
        if (item.iItem < 0 || item.iItem >= (int)rows.size())
            return TRUE;
        const BareFindRow &row = rows[item.iItem];
        if ((item.mask & LVIF_TEXT) && item.iSubItem == 0) {
            item.pszText = (char *)row.name;
        } else if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
            size_t n = std::min(row.tags.size(), (size_t)item.cchTextMax - 1);
            memcpy(item.pszText, row.tags.c_str(), n);
            item.pszText[n] = '\0';
        }
        if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) {
            size_t i = row.candidate;
            if (state->images[i] < 0) {
                for (int k = 0; k < state->plan->lookups[i]; k++) {
                    char here[MAX_PATH];
                    GetCurrentDirectoryA(MAX_PATH, here);
                }
                state->images[i] = ImageList_AddIcon(state->icons, state->plan->icons[i]);
            }
            item.iImage = state->images[i];
        }
        return TRUE;
    }
    if (header->code != NM_CUSTOMDRAW)
        return FALSE;
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, BareFindCustomDraw(dlg, (NMLVCUSTOMDRAW *)header));
    return TRUE;
}

BARE_OUT_OF_LINE inline INT_PTR CALLBACK BareFindProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        BareFindInit(dlg, (BareFind *)lp);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDC_FIND_TEXT && HIWORD(wp) == EN_CHANGE) {
            GetWindowLongPtrA(dlg, DWLP_USER);      // whether the bottom line told something
            BareFindFill(dlg, true);
        }
        return TRUE;
    case WM_NOTIFY:
        return BareFindNotify(dlg, (const NMHDR *)lp);
    case WM_ACTIVATE:
        // The window open now is known without asking, as Kivo knows its own.
        if (LOWORD(wp) == WA_INACTIVE && g_bareFindOpen == dlg) {
            g_bareFindOpen = NULL;
            EndDialog(dlg, 0);
        }
        return FALSE;
    case WM_DESTROY: {
        RemoveWindowSubclass(GetDlgItem(dlg, IDC_FIND_TEXT), BareFindTextProc, 0);
        BareForgetScale(dlg);
        BareFind *state = (BareFind *)GetWindowLongPtrA(dlg, DWLP_USER);
        SendMessageA(GetDlgItem(dlg, IDC_FIND_LIST), LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(state->icons);
        state->icons = NULL;
        return FALSE;
    }
    }
    return FALSE;
}

// Opens the bare find window on state (its plan set, step 0): the same template as
// Kivo's, made ready, listed and shown as Kivo's is.
BARE_OUT_OF_LINE inline HWND BareFindOpen(BareFind *state)
{
    state->step = 0;
    return CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_FIND), NULL, BareFindProc, (LPARAM)state);
}

// ---- Opening the item manager ---------------------------------------------------

// What the bare manager keeps in its DWLP_USER slot, as the manager keeps its
// state there: the catalogue it lists, whether it fills as the manager once
// did (for scale), and whether it is inserting rows itself.
struct BareManage {
    const Catalogue *catalogue;
    bool asBefore;
    int filling;
};

BARE_OUT_OF_LINE inline BareManage *BareManageState(HWND dlg)
{
    return (BareManage *)GetWindowLongPtrA(dlg, DWLP_USER);
}

// A list's one column, width pixels at 100 % made the dialog's scale and
// never past the list's width, with full-row select and grid lines.
BARE_OUT_OF_LINE inline void BareManageColumn(HWND list, int width, const char *heading)
{
    width = MulDiv(width, BareDialogDpi(GetParent(list)), 96);
    RECT area;
    if (GetClientRect(list, &area) && area.right > 0 && width > area.right)
        width = area.right;
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH | (heading ? LVCF_TEXT : 0);
    col.cx = width;
    col.pszText = (char *)heading;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

// A row inserted as the manager inserts one: its text copied by whole
// characters (a lead byte and a step per character), the rows counted, the
// row inserted with every field and the state given.
BARE_OUT_OF_LINE inline void BareManageInsert(HWND list, int pos, const char *text, LPARAM record, int image, UINT state)
{
    char buf[ROW_SIZE];
    size_t n = 0;
    while (text[n]) {
        if (IsDBCSLeadByte((BYTE)text[n]) && !text[n + 1])
            break;
        size_t size = CharNextA(text + n) - (text + n);
        if (n + size > ROW_SIZE - 1)
            break;
        n += size;
    }
    memcpy(buf, text, n);
    buf[n] = '\0';
    SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    item.iItem = pos;
    item.pszText = buf;
    item.lParam = record;
    item.iImage = image >= 0 ? image : I_IMAGENONE;
    item.state = state;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

// One icon added to the list's images at their size, its picture noted in
// the state. At 96 DPI, where the benchmark and its guard run, the size is
// the records' own icons'.
BARE_OUT_OF_LINE inline int BareManageAddImage(HWND dlg, HIMAGELIST images, HICON icon)
{
    int cx, cy;
    ImageList_GetIconSize(images, &cx, &cy);
    int image = ImageList_AddIcon(images, icon);
    if (image >= 0)
        BareManageState(dlg);
    return image;
}

BARE_OUT_OF_LINE inline LRESULT CALLBACK BareManagePassOn(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    return DefSubclassProc(wnd, msg, wp, lp);
}

// The same calls as the manager's fill, written out: one image list with
// each distinct icon once, the rows inserted with redrawing off and without
// the focus, the blank row focused, the first row in view, then the item
// column fitted to the list's width.
BARE_OUT_OF_LINE inline void BareManageFill(HWND dlg, HWND items, const Catalogue *cat)
{
    std::unordered_map<HICON, int> imageOf;
    int count = 0;
    for (; count < ITEM_SLOTS && cat->items[count]; count++)
        if (cat->items[count]->hicon)
            imageOf.emplace(cat->items[count]->hicon, -1);
    int size = MulDiv(16, BareDialogDpi(dlg), 96);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24, (int)imageOf.size(), 4);
    SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    SendMessageA(items, WM_SETREDRAW, FALSE, 0);
    SendMessageA(items, LVM_SETITEMCOUNT, count + 1, 0);
    for (int i = 0; i < count; i++) {
        Item *item = cat->items[i];
        int image = -1;
        if (item->hicon) {
            int &added = imageOf[item->hicon];
            if (added < 0)
                added = BareManageAddImage(dlg, images, item->hicon);
            image = added;
        }
        BareManageInsert(items, i, item->name, (LPARAM)item, image, 0);
    }
    BareManageInsert(items, count, "", 0, -1, LVIS_FOCUSED);
    SendMessageA(items, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(items, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(items, NULL, TRUE);
    RECT area;
    GetClientRect(items, &area);
    SendMessageA(items, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(area.right - area.left, 0));
}

// As the manager filled its list before: every row focused and its icon added.
BARE_OUT_OF_LINE inline void BareManageFillAsBefore(HWND items, const Catalogue *cat)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 0, 0);
    SendMessageA(items, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
    int count = 0;
    for (; count < ITEM_SLOTS && cat->items[count]; count++) {
        Item *item = cat->items[count];
        int image = item->hicon ? ImageList_AddIcon(images, item->hicon) : -1;
        BareManageInsert(items, count, item->name, (LPARAM)item, image, LVIS_FOCUSED);
    }
    BareManageInsert(items, count, "", 0, -1, LVIS_FOCUSED);
}

// The manager's initialisation: its state kept, the dialog marked an editor,
// its scale kept (a property and a subclass), the show modes, the three
// lists' columns, then the item list filled.
BARE_OUT_OF_LINE inline void BareManageInit(HWND dlg, BareManage *state)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)state);
    SetPropA(dlg, "Kivo.Editor", (HANDLE)1);
    BareKeepScale(dlg);
    SetWindowSubclass(dlg, BareManagePassOn, 1, 0);
    state->filling++;
    for (int i = 0; i < SHOW_MODE_COUNT; i++)
        SendDlgItemMessageA(dlg, IDC_SHOW, CB_ADDSTRING, 0, (LPARAM)SHOW_MODE_NAMES[i]);
    HWND items = GetDlgItem(dlg, IDC_ITEMS);
    BareManageColumn(GetDlgItem(dlg, IDC_TAGS), 77, "标签");
    BareManageColumn(GetDlgItem(dlg, IDC_ENVS), 324, "环境变量");
    // Fitted once filled; the manager of before had it 77 pixels wide.
    BareManageColumn(items, state->asBefore ? 77 : 0, NULL);
    if (state->asBefore)
        BareManageFillAsBefore(items, state->catalogue);
    else
        BareManageFill(dlg, items, state->catalogue);
    state->filling--;
}

BARE_OUT_OF_LINE inline INT_PTR CALLBACK BareManageProc(HWND dlg, UINT msg, WPARAM, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        BareManageInit(dlg, (BareManage *)lp);
        return TRUE;
    case WM_NOTIFY:
        // The manager asks its state whether a row's change is one of its
        // own inserts; the one change of the opening, the blank row's focus,
        // is.
        if (((const NMHDR *)lp)->code != LVN_ITEMCHANGED)
            return FALSE;
        BareManageState(dlg);
        return TRUE;
    }
    return FALSE;
}

// A dialog of the manager's template run by proc (Kivo's or the bare one)
// made, shown without activation and painted, its item list too; NULL when
// the template did not open.
BARE_OUT_OF_LINE inline HWND BareManageOpen(DLGPROC proc, LPARAM param)
{
    HWND dlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MANAGE), NULL, proc, param);
    if (!dlg)
        return NULL;
    ShowWindow(dlg, SW_SHOWNA);
    UpdateWindow(dlg);
    UpdateWindow(GetDlgItem(dlg, IDC_ITEMS));
    return dlg;
}

// Destroys a dialog BareManageOpen opened and runs the messages its end left.
BARE_OUT_OF_LINE inline void BareManageClose(HWND dlg)
{
    DestroyWindow(dlg);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// The manager's own state as the benchmark opens it: on g_catalogue, saving
// to Kivo.ini, with no main window.
inline ManageDialog KivoManageState()
{
    ManageDialog state = {};
    state.catalogue = &g_catalogue;
    state.file = SETTINGS_FILE;
    return state;
}

#endif
