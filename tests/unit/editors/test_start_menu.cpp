// The Start menu's shortcuts: read from their folders through the shell's
// link interface, on a thread of their own and again when a folder changes;
// and a shortcut saved as an item as a drop onto the item manager saves one.
#include "recorder_support.h"
#include "shortcut_support.h"

#include <functional>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "editors/dropped.h"
#include "editors/start_menu.h"

namespace {

enum { WM_READING = WM_APP + 77 };

class StartMenuTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        PlaceRecorder("rec.exe");
        CreateDirectoryA("a b", NULL);
        PlaceRecorder("a b\\tool.exe");
        root_ = dir_ + "\\Programs";
        CreateDirectoryA(root_.c_str(), NULL);
        other_ = dir_ + "\\Common";
        CreateDirectoryA(other_.c_str(), NULL);
    }
    void TearDown() override
    {
        StopWatchingStartMenu();
        if (window_)
            DestroyWindow(window_);
        CatalogueTest::TearDown();
    }
    std::string Here(const char *name) const { return dir_ + "\\" + name; }
    static std::vector<std::string> Names(const StartMenu &list)
    {
        std::vector<std::string> names;
        for (const StartMenuShortcut &s : list)
            names.push_back(s.folder.empty() ? s.name : s.folder + "\\" + s.name);
        return names;
    }
    // The next reading the watch posts, NULL when none comes within 30 s.
    std::unique_ptr<StartMenu> NextReading()
    {
        MSG msg;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
            if (PeekMessageA(&msg, window_, WM_READING, WM_READING, PM_REMOVE))
                return std::unique_ptr<StartMenu>((StartMenu *)msg.lParam);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_POSTMESSAGE);
        }
        return NULL;
    }
    std::string root_, other_;
    HWND window_ = NULL;
};

// Every .lnk below the folders, folder by folder, each folder's own first, in
// name order; the target as a drop reads it, the texts ready for matching.
TEST_F(StartMenuTest, ReadsEveryShortcutOfTheFoldersAndThoseBelow)
{
    CreateDirectoryA((root_ + "\\附件").c_str(), NULL);
    CreateDirectoryA((root_ + "\\附件\\系统").c_str(), NULL);
    MakeShortcut(root_ + "\\b.lnk", Here("rec.exe"), "", "");
    MakeShortcut(root_ + "\\A Tool.lnk", Here("a b\\tool.exe"), "-q \"x y\"", dir_);
    MakeShortcut(root_ + "\\附件\\记事本.lnk", Here("rec.exe"), "-n", "");
    MakeShortcut(root_ + "\\附件\\系统\\z.lnk", Here("rec.exe"), "-z", "");
    MakeShortcut(other_ + "\\c.LNK", Here("rec.exe"), "-c", "");
    WriteFile((root_ + "\\readme.txt").c_str(), "not a shortcut");
    WriteFile((root_ + "\\broken.lnk").c_str(), "no link in here");

    std::unique_ptr<StartMenu> list = ReadStartMenu({root_, other_}, NULL);
    ASSERT_TRUE(list != NULL);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"A Tool", "b", "附件\\记事本", "附件\\系统\\z", "c"}));
    const StartMenuShortcut &tool = (*list)[0];
    EXPECT_EQ(tool.path, root_ + "\\A Tool.lnk");
    EXPECT_EQ(tool.cmd, "\"" + Here("a b\\tool.exe") + "\"") << "a target with a blank is quoted, as a drop quotes it";
    EXPECT_EQ(tool.line, "-q \"x y\"");
    EXPECT_EQ(tool.dir, dir_);
    EXPECT_TRUE(tool.nameText.folded == L"a tool");
    EXPECT_TRUE(tool.fileText.folded == L"tool");
    EXPECT_EQ((*list)[2].nameText.readings.size(), 3u);
    EXPECT_NE((*list)[2].nameText.readings[0], 0) << "记 has its readings";
}

TEST_F(StartMenuTest, AStopEndsTheReading)
{
    MakeShortcut(root_ + "\\a.lnk", Here("rec.exe"), "", "");
    HANDLE stop = CreateEventA(NULL, TRUE, TRUE, NULL);
    EXPECT_TRUE(ReadStartMenu({root_}, stop) == NULL);
    ResetEvent(stop);
    std::unique_ptr<StartMenu> whole = ReadStartMenu({root_}, stop);
    ASSERT_TRUE(whole != NULL);
    EXPECT_EQ(whole->size(), 1u);
    CloseHandle(stop);
}

// The watch hands over a whole reading at start, and another whole one
// after a shortcut is added or removed below a folder.
TEST_F(StartMenuTest, TheWatchReadsAtStartAndAgainAfterEachChange)
{
    CreateDirectoryA((root_ + "\\sub").c_str(), NULL);
    MakeShortcut(root_ + "\\first.lnk", Here("rec.exe"), "", "");
    window_ = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    ASSERT_TRUE(WatchStartMenu(window_, WM_READING, {root_}));
    EXPECT_TRUE(WatchingStartMenu());
    std::unique_ptr<StartMenu> reading = NextReading();
    ASSERT_TRUE(reading != NULL) << "no reading at start";
    EXPECT_EQ(Names(*reading), (std::vector<std::string>{"first"}));

    MakeShortcut(root_ + "\\sub\\second.lnk", Here("rec.exe"), "", "");
    for (reading = NextReading(); reading && Names(*reading).size() < 2; reading = NextReading())
        ;
    ASSERT_TRUE(reading != NULL) << "the new shortcut was never read";
    EXPECT_EQ(Names(*reading), (std::vector<std::string>{"first", "sub\\second"}));

    DeleteFileA((root_ + "\\first.lnk").c_str());
    for (reading = NextReading(); reading && Names(*reading).size() > 1; reading = NextReading())
        ;
    ASSERT_TRUE(reading != NULL) << "the removal was never read";
    EXPECT_EQ(Names(*reading), (std::vector<std::string>{"sub\\second"}));

    StopWatchingStartMenu();
    EXPECT_FALSE(WatchingStartMenu());
}

// The two Programs folders as the environment names their roots: the user's
// under %APPDATA%, everyone's under %ProgramData%.
TEST(StartMenuFolders, AreTheUsersAndTheCommonProgramsFolders)
{
    std::vector<std::string> expected;
    for (const char *root : {"%APPDATA%", "%ProgramData%"}) {
        char path[MAX_PATH];
        ExpandEnvironmentStringsA((std::string(root) + "\\Microsoft\\Windows\\Start Menu\\Programs").c_str(), path,
                                  sizeof path);
        expected.push_back(path);
    }
    EXPECT_EQ(StartMenuFolders(), expected);
}

// Saved as a drop of it would be, under a name no item or section holds,
// into the file and then into the catalogue, in order.
TEST_F(StartMenuTest, AShortcutSavedAsAnItemIsWhatADropMakesOfIt)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[工具]\r\ncmd=x.exe\r\nlast=50\r\n[工具 (2)]\r\ncmd=y.exe\r\n");
    ASSERT_TRUE(LoadCatalogue(cat_, SETTINGS_FILE));
    std::string lnk = root_ + "\\工具.lnk";
    MakeShortcut(lnk, Here("a b\\tool.exe"), "-t", dir_);
    DWORD error = 1;
    Item *item = SaveDroppedItem(cat_, lnk.c_str(), SETTINGS_FILE, &error);
    ASSERT_TRUE(item != NULL) << error;
    EXPECT_STREQ(item->name, "工具 (3)");
    EXPECT_EQ(Key("工具 (3)", "cmd"), "\"" + Here("a b\\tool.exe") + "\"");
    EXPECT_EQ(Key("工具 (3)", "line"), "-t");
    EXPECT_EQ(Key("工具 (3)", "path"), dir_);
    EXPECT_EQ(Key("工具", "cmd"), "x.exe") << "an item of the same name was overwritten";
    EXPECT_TRUE(InCatalogue(cat_, item));
    EXPECT_EQ(cat_->items[0]->last, 50) << "the items were not sorted again";
    for (int i = 0; cat_->items[i]; i++) {
        if (cat_->items[i] != item) {
            EXPECT_GT(item->order, cat_->items[i]->order) << "the new section is the file's last";
        }
    }
    EXPECT_TRUE(item->hicon != NULL);
}

TEST_F(StartMenuTest, AShortcutTheFileRefusesIsNotAdded)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[a]\r\ncmd=x.exe\r\n");
    ASSERT_TRUE(LoadCatalogue(cat_, SETTINGS_FILE));
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_READONLY);
    std::string before = ReadFile("Kivo.ini");
    std::string lnk = root_ + "\\b.lnk";
    MakeShortcut(lnk, Here("rec.exe"), "", "");
    DWORD error = 0;
    EXPECT_TRUE(SaveDroppedItem(cat_, lnk.c_str(), SETTINGS_FILE, &error) == NULL);
    EXPECT_NE(error, 0u);
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile("Kivo.ini"), before);
    EXPECT_TRUE(cat_->items[1] == NULL) << "added to the catalogue unsaved";
}

}  // namespace
