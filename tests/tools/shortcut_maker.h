// Making a shortcut through the shell's link interface, as Explorer makes
// one: for the unit tests and for the probe the end-to-end tests run.
#ifndef KIVO_SHORTCUT_MAKER_H
#define KIVO_SHORTCUT_MAKER_H

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>

#include <string>

// Saves lnk leading to target with args and working folder dir (both may be
// NULL), its show command and its icon (iconFile NULL for none). False when
// the link interface or the save failed; why, when given, then says which
// step failed, with the system's codes: the link object comes from the
// prefix's registration (scripts/setup.sh checks it is there before a prefix
// counts as made).
inline bool SaveShortcut(const char *lnk, const char *target, const char *args, const char *dir,
                         int show = SW_SHOWNORMAL, const char *iconFile = NULL, int iconIndex = 0,
                         std::string *why = NULL)
{
    char text[160] = "";
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkA *link = NULL;
    IPersistFile *file = NULL;
    WCHAR wide[MAX_PATH];
    bool saved = false;
    HRESULT made = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link);
    if (SUCCEEDED(made)) {
        link->SetPath(target);
        link->SetArguments(args ? args : "");
        if (dir)
            link->SetWorkingDirectory(dir);
        link->SetShowCmd(show);
        if (iconFile)
            link->SetIconLocation(iconFile, iconIndex);
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            SetLastError(0);
            HRESULT stored = MultiByteToWideChar(CP_ACP, 0, lnk, -1, wide, MAX_PATH) ? file->Save(wide, TRUE) : E_INVALIDARG;
            saved = SUCCEEDED(stored);
            if (!saved)
                snprintf(text, sizeof text, "saving failed: 0x%08lx, error %lu", (unsigned long)stored,
                         (unsigned long)GetLastError());
            file->Release();
        } else {
            snprintf(text, sizeof text, "no IPersistFile on the link");
        }
        link->Release();
    } else {
        snprintf(text, sizeof text, "no shell link object: 0x%08lx", (unsigned long)made);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    if (why)
        *why = text;
    return saved;
}

#endif
