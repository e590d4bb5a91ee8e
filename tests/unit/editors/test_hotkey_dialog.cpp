// 设置 on its own: the keys it shows, the Startup shortcut its box makes and
// removes, and the hotkey control's values. Its saves taken by the main window
// at once are tested with the shell.
#include "keys_support.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>
#include <vector>

#include "editors/hotkey_dialog.h"
#include "editors/hotkeys.h"

namespace {

class HotkeyDialogTest : public KeysFixture {};

TEST_F(HotkeyDialogTest, ShowsTheKeysOfTheFileAndTheDefault)
{
    Start("[Kivo]\r\nmenukey=Shift+PgDn\r\n");
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_EQ(Shown(IDC_HOTKEY_FIND), MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT)) << "the default";
    EXPECT_EQ(Shown(IDC_HOTKEY_MENU), MAKEWORD(VK_NEXT, HOTKEYF_SHIFT | HOTKEYF_EXT));
    char caption[32] = "";
    GetWindowTextA(find_, caption, sizeof caption);
    EXPECT_STREQ(caption, "设置");
}

// ---- Start at log-on ------------------------------------------------------------

// A shortcut's target and working folder, read through the shell's link interface.
struct LinkRead {
    bool read;
    std::wstring target, folder;
};

LinkRead ReadLink(const std::wstring &path)
{
    LinkRead out = {false, L"", L""};
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        WCHAR target[MAX_PATH] = L"", folder[MAX_PATH] = L"";
        link->GetPath(target, MAX_PATH, NULL, 0);
        link->GetWorkingDirectory(folder, MAX_PATH);
        out = {true, target, folder};
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    return out;
}

// A shortcut made as another program (the setup program) makes one.
void WriteLink(const std::wstring &path, const std::wstring &target, const std::wstring &folder)
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
        link->SetPath(target.c_str());
        link->SetWorkingDirectory(folder.c_str());
        file->Save(path.c_str(), TRUE);
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
}

std::wstring Wide(const std::string &text)
{
    return WideFromAnsi(text.c_str());
}

std::wstring ThisProgram()
{
    WCHAR path[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return path;
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Ticked and saved, the box makes the Startup shortcut: this program, started
// in the folder of its Kivo.ini, which is not the program's folder, as the
// box it shows says. Unticked and saved, it removes it again.
TEST_F(HotkeyDialogTest, StartAtLogonMakesAndRemovesTheStartupShortcut)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    CreateDirectoryA("Startup", NULL);
    const std::wstring link = Wide(dir_) + L"\\Startup\\Kivo.lnk";
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon());
    SetStartsAtLogon(true);
    std::vector<std::string> told = SaveTold();
    ASSERT_TRUE(Exists(link));
    LinkRead read = ReadLink(link);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(Folded(read.target), Folded(ThisProgram()));
    EXPECT_EQ(Folded(read.folder), Folded(Wide(dir_)));
    ASSERT_EQ(told.size(), 1u) << "the start-in folder is not the program's folder: it must say so";
    EXPECT_NE(told[0].find(dir_ + "（Kivo.ini 所在的文件夹）"), std::string::npos) << told[0];
    DestroyWindow(find_);

    ASSERT_TRUE(OpenHotkeys());
    EXPECT_TRUE(StartsAtLogon()) << "the box does not show the shortcut";
    SetStartsAtLogon(false);
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_FALSE(Exists(link));
    DestroyWindow(find_);
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon());
}

// The box shows a shortcut the setup program made; a Kivo.lnk that starts
// something else (another folder's Kivo) is neither shown, nor replaced, nor
// removed: this Kivo's goes beside it.
TEST_F(HotkeyDialogTest, StartAtLogonKnowsItsOwnShortcutAmongOthers)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    CreateDirectoryA("Startup", NULL);
    CreateDirectoryA("other", NULL);
    const std::wstring folder = Wide(dir_) + L"\\Startup\\";
    WriteLink(folder + L"Kivo.lnk", ThisProgram(), Wide(dir_ + "\\other"));
    WriteLink(folder + L"setup.lnk", ThisProgram(), Wide(dir_ + "\\"));
    ASSERT_TRUE(OpenHotkeys());
    EXPECT_TRUE(StartsAtLogon()) << "the setup program's shortcut starts this Kivo";
    SetStartsAtLogon(false);
    EXPECT_EQ(SaveTold(), std::vector<std::string>());
    EXPECT_FALSE(Exists(folder + L"setup.lnk"));
    ASSERT_TRUE(Exists(folder + L"Kivo.lnk")) << "another Kivo's shortcut was removed";
    DestroyWindow(find_);

    ASSERT_TRUE(OpenHotkeys());
    EXPECT_FALSE(StartsAtLogon()) << "another folder's Kivo is not this one";
    SetStartsAtLogon(true);
    SaveTold();
    EXPECT_EQ(Folded(ReadLink(folder + L"Kivo.lnk").folder), Folded(Wide(dir_ + "\\other")));
    LinkRead ours = ReadLink(folder + L"Kivo (2).lnk");
    ASSERT_TRUE(ours.read);
    EXPECT_EQ(Folded(ours.folder), Folded(Wide(dir_)));
}

// A shortcut that cannot be written is told, naming where, and the box
// stays ticked to save again; nothing was made.
TEST_F(HotkeyDialogTest, StartupShortcutThatCannotBeMadeIsTold)
{
    Start("[Kivo]\r\nhotkey=\r\n");
    ASSERT_TRUE(OpenHotkeys());         // its Startup folder does not exist
    SetStartsAtLogon(true);
    std::vector<std::string> told = SaveTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(dir_ + "\\Startup\\Kivo.lnk"), std::string::npos) << told[0];
    EXPECT_TRUE(StartsAtLogon());
    CreateDirectoryA("Startup", NULL);
    SaveTold();
    EXPECT_TRUE(Exists(Wide(dir_) + L"\\Startup\\Kivo.lnk")) << "the second save did not make it";
}

TEST(HotKeyControlValue, RoundTripsKeysTheControlCanShow)
{
    // Every key a hotkey control can hold, with the modifiers it has.
    const UINT modifierSets[] = {0, MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_CONTROL | MOD_ALT | MOD_SHIFT};
    for (UINT vk = 1; vk <= 0xFF; vk++) {
        for (UINT modifiers : modifierSets) {
            HotKey key = {modifiers, vk};
            HotKey back = HotKeyFromControl(HotKeyControlValue(key));
            EXPECT_EQ(back.modifiers, key.modifiers) << vk;
            EXPECT_EQ(back.key, key.key) << vk;
        }
    }
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, VK_HOME})) & HOTKEYF_EXT, HOTKEYF_EXT);
    EXPECT_EQ(HIBYTE(HotKeyControlValue(HotKey{MOD_CONTROL, 'A'})) & HOTKEYF_EXT, 0);
    EXPECT_EQ(HotKeyControlValue(HotKey{MOD_CONTROL, 0}), 0);
}

}  // namespace
