// Shortcuts for the tests: made through the shell's link interface as
// Explorer makes them, and a folder of the test's own in the Start menu.
#ifndef KIVO_SHORTCUT_SUPPORT_H
#define KIVO_SHORTCUT_SUPPORT_H

#include "test_support.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>

// A shortcut made through the shell's link interface, as Explorer makes one.
inline void MakeShortcut(const std::string &lnk, const std::string &target, const char *args, const std::string &dir,
                         int show = SW_SHOWNORMAL, const std::string &iconFile = "", int iconIndex = 0)
{
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkA *link = NULL;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           (void **)&link)));
    link->SetPath(target.c_str());
    link->SetArguments(args);
    link->SetWorkingDirectory(dir.c_str());
    link->SetShowCmd(show);
    if (!iconFile.empty())
        link->SetIconLocation(iconFile.c_str(), iconIndex);
    IPersistFile *file = NULL;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)));
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide, MAX_PATH);
    EXPECT_TRUE(SUCCEEDED(file->Save(wide, TRUE)));
    file->Release();
    link->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
}

// A folder of this test's own in the user's Start menu Programs folder of
// the test prefix, removed with what it holds at the end. Test programs run
// side by side, each in a folder of its own there.
class StartMenuFolder {
public:
    StartMenuFolder()
    {
        char programs[MAX_PATH] = "";
        EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, programs)));
        programs_ = programs;
        for (unsigned n = GetTickCount();; n++) {
            name_ = "kivo-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
            if (CreateDirectoryA(Path().c_str(), NULL))
                break;
        }
    }
    ~StartMenuFolder() { RemoveFolderTree(Path()); }
    std::string Path() const { return programs_ + "\\" + name_; }
    const std::string &Name() const { return name_; }

private:
    std::string programs_, name_;
};

#endif
