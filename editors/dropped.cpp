// Items made from files, folders and shortcuts dropped on the item manager's list.
#include "editors/dropped.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdlib.h>
#include <string.h>

#include "catalogue/icons.h"
#include "settings/names.h"
#include "catalogue/order.h"
#include "settings/profile.h"
#include "catalogue/records.h"
#include "settings/settings_change.h"

static bool IsSeparator(const char *p)
{
    return *p == '\\' || *p == '/';
}

std::string DroppedItemName(const char *path)
{
    // Walked by characters: a trail byte can be a backslash.
    const char *name = path, *dot = NULL, *end = path + strlen(path);
    for (const char *p = path; *p; p = CharNextA(p)) {
        if (IsSeparator(p) && p[1]) {
            name = p + 1;
            dot = NULL;
        } else if (*p == '.' && p != name) {
            dot = p;
        }
    }
    while (end > name && IsSeparator(end - 1))
        end--;                              // "C:\" names the drive "C:"
    DWORD attributes = GetFileAttributesA(path);
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (dot && !folder && dot < end)
        end = dot;
    std::string out(name, end);
    return IsUsableItemName(out.c_str()) ? out : "新项目";
}

std::string UniqueItemName(const std::string &base, const std::vector<std::string> &taken)
{
    std::string name = base;
    for (int n = 2;; n++) {
        bool used = false;
        for (const std::string &t : taken)
            used = used || lstrcmpiA(t.c_str(), name.c_str()) == 0;
        if (!used)
            return name;
        name = base + " (" + std::to_string(n) + ")";
    }
}

static bool HasExtension(const char *path, const char *ext)
{
    size_t n = strlen(path), e = strlen(ext);
    return n > e && lstrcmpiA(path + n - e, ext) == 0;
}

static char *ExpandedCopy(const char *text)
{
    char expanded[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsA(text, expanded, sizeof expanded);
    return CopyText(n > 0 && n <= sizeof expanded ? expanded : text);
}

static void ReadLinkFields(IShellLinkA *link, const char *lnk, Item *item)
{
    char text[VALUE_SIZE] = "";
    if (FAILED(link->GetPath(text, MAX_PATH, NULL, 0)))
        text[0] = '\0';
    if (!text[0])
        item->cmd = CopyText(lnk);          // no file target: the shell opens the shortcut
    else if (strchr(text, ' '))
        item->cmd = CopyText(("\"" + std::string(text) + "\"").c_str());
    else
        item->cmd = CopyText(text);

    text[0] = '\0';
    if (SUCCEEDED(link->GetArguments(text, sizeof text)) && text[0])
        item->line = CopyText(text);
    text[0] = '\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)) && text[0])
        item->path = CopyText(text);
    int show = SW_SHOWNORMAL;
    if (SUCCEEDED(link->GetShowCmd(&show)))
        item->show = (signed char)show;
    int index = 0;
    text[0] = '\0';
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &index)) && text[0]) {
        char *file = ExpandedCopy(text);    // often %SystemRoot%\...
        item->icon = CopyText(ComposeIconSpec(file, index).c_str());
        free(file);
    }
}

bool ReadShortcut(const char *lnk, Item *item)
{
    WCHAR wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, lnk, -1, wide, MAX_PATH))
        return false;
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    bool read = false;
    IShellLinkA *link = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link))) {
        IPersistFile *file = NULL;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                ReadLinkFields(link, lnk, item);
                read = true;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return read;
}

Item *ItemFromDroppedPath(const char *path)
{
    Item *item = NewItem();
    // A shortcut that cannot be read is still a file the shell opens.
    if (!HasExtension(path, ".lnk") || !ReadShortcut(path, item))
        item->cmd = CopyText(path);
    ResolveItemIcon(item);
    return item;
}

Item *SaveDroppedItem(Catalogue *cat, const char *path, const char *file, DWORD *error)
{
    // A held file reads as empty, and its names would not be taken.
    if ((*error = SettingsWriteError(file)))
        return NULL;
    std::vector<std::string> taken = SectionNamesOf(file);
    taken.push_back(APP_SECTION);
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        if (cat->items[i]->name)
            taken.push_back(cat->items[i]->name);
    Item *item = ItemFromDroppedPath(path);
    item->name = CopyText(UniqueItemName(DroppedItemName(path), taken).c_str());
    if ((*error = ChangeSettings(file, [&](const char *copy) { return SaveItem(item, copy); }))) {
        FreeItemTexts(item);
        free(item);
        return NULL;
    }
    PlaceRecord(cat, item);
    SortItems(cat);
    return item;
}
