// Making a shortcut through the shell's link interface, as Explorer makes
// one: for the unit tests and for the probe the end-to-end tests run.
#ifndef KIVO_SHORTCUT_MAKER_H
#define KIVO_SHORTCUT_MAKER_H

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

// Saves lnk leading to target with args and working folder dir (both may be
// NULL), its show command and its icon (iconFile NULL for none). False when
// the link interface or the save failed.
inline bool SaveShortcut(const char *lnk, const char *target, const char *args, const char *dir,
                         int show = SW_SHOWNORMAL, const char *iconFile = NULL, int iconIndex = 0)
{
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkA *link = NULL;
    IPersistFile *file = NULL;
    WCHAR wide[MAX_PATH];
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link))) {
        link->SetPath(target);
        link->SetArguments(args ? args : "");
        if (dir)
            link->SetWorkingDirectory(dir);
        link->SetShowCmd(show);
        if (iconFile)
            link->SetIconLocation(iconFile, iconIndex);
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            saved = MultiByteToWideChar(CP_ACP, 0, lnk, -1, wide, MAX_PATH) && SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return saved;
}

#endif
