// Shortcuts for the tests: made through the shell's link interface as
// Explorer makes them, and a folder of the test's own in the Start menu.
#ifndef KIVO_SHORTCUT_SUPPORT_H
#define KIVO_SHORTCUT_SUPPORT_H

#include "test_support.h"

#include <shlobj.h>
#include <string>

#include "../tools/shortcut_maker.h"

// A shortcut made through the shell's link interface, as Explorer makes one.
inline void MakeShortcut(const std::string &lnk, const std::string &target, const char *args, const std::string &dir,
                         int show = SW_SHOWNORMAL, const std::string &iconFile = "", int iconIndex = 0)
{
    std::string why;
    EXPECT_TRUE(SaveShortcut(lnk.c_str(), target.c_str(), args, dir.c_str(), show,
                             iconFile.empty() ? NULL : iconFile.c_str(), iconIndex, &why))
        << lnk << ": " << why;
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
