// Kivo's own writes into Kivo.ini through the settings layer's changes, as
// a run makes them: launches committing while a long save's change is open
// or another program writes, a full disk (a small tmpfs the tests mount;
// they run as root), and the backups a run's first write makes, or does not
// make for a file the last load could not read whole.
#include "file_holder.h"
#include "settings_files.h"
#include "import_counter.h"
#include "menu_support.h"

#include "settings/backup.h"
#include "settings/profile.h"
#include "catalogue/records.h"
#include "settings/settings_change.h"
#include "launcher/launch.h"
#include "settings/notices.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char INI[] = ".\\Kivo.ini";
const char COPY[] = ".\\Kivo.ini.new";
const char GOOD[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n[B]\r\ncmd=b.exe\r\nline=-x\r\n";
const time_t DAY = 24 * 60 * 60;
const time_t NOON = 1700000000 - 1700000000 % DAY + DAY / 2;     // some day, at noon UTC

std::string Version(int n)
{
    return "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=" + std::to_string(n) + "\r\n";
}

class ChangeTest : public SettingsFileTest {};

} // namespace

// ---- Launches during a long save -------------------------------------------

// The writes of a long save made on a worker thread while launches begin and
// commit changes of the same file on this one.
TEST_F(ChangeTest, WritesOnAnotherThreadWhileThisOneCommitsChanges)
{
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    const int items = 120;
    for (int i = 0; i < items; i++)
        ini += "[item" + std::to_string(i) + "]\r\ncmd=x.exe\r\n";
    WriteFile("Kivo.ini", ini);
    SettingsChange *save = BeginSettingsChange(INI);
    ASSERT_NE(save, nullptr);
    struct Worker {
        const char *path;
        int items;
        HANDLE firstLaunch;
        volatile LONG done;
        bool written;
        static DWORD WINAPI Run(void *param)
        {
            Worker *w = (Worker *)param;
            WaitForSingleObject(w->firstLaunch, 30000);
            w->written = true;
            for (int i = 0; i < w->items; i++)
                w->written = WriteProfileText(("item" + std::to_string(i)).c_str(), "custom",
                                              std::to_string(i + 1).c_str(), w->path) && w->written;
            InterlockedExchange(&w->done, 1);
            return 0;
        }
    } worker = {SettingsChangePath(save), items, CreateEventA(NULL, TRUE, FALSE, NULL), 0, false};
    HANDLE thread = CreateThread(NULL, 0, Worker::Run, &worker, 0, NULL);
    int launches = 0;
    DWORD start = GetTickCount();
    while (!worker.done && GetTickCount() - start < 60000) {
        Item *item = MakeItem(("item" + std::to_string(launches % items)).c_str());
        RecordLaunch(item, 1800000000 + launches, INI);
        launches++;
        SetEvent(worker.firstLaunch);
    }
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(worker.firstLaunch);
    ASSERT_TRUE(worker.written);
    EXPECT_TRUE(g_notices.empty()) << g_notices[0];
    EXPECT_EQ(CommitSettingsChange(save, 0), 0u);
    for (int i = 0; i < items; i++) {
        std::string name = "item" + std::to_string(i);
        ASSERT_EQ(Key(name.c_str(), "custom"), std::to_string(i + 1)) << name;
        ASSERT_EQ(Key(name.c_str(), "cmd"), "x.exe") << name;
        // The last launch of each item is the one the file holds.
        int last = -1;
        for (int l = i; l < launches; l += items)
            last = l;
        ASSERT_EQ(Key(name.c_str(), "last"), last < 0 ? "<absent>" : std::to_string(1800000000 + last)) << name;
    }
}


// ---- Loads that decide what is backed up ----------------------------------

struct EmptyCase : Case {
    std::string bytes;
};

class NothingWholeTest : public ChangeTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(NothingWholeTest, NeverReplacesABackup)
{
    WriteFile("Kivo.ini.bak", GOOD);
    WriteFile("Kivo.ini", GetParam().bytes);
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    LoadCatalogue(cat, INI);
    free(cat);
    for (int day = 0; day < 2; day++) {
        EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("Kivo", "menu", "0", p); }), 0u);
        WriteFile("Kivo.ini", GetParam().bytes);
        BackUpBeforeChange(INI, time(NULL) + (day + 1) * DAY);
    }
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), GOOD);
    EXPECT_FALSE(Exists(".\\Kivo.ini.bak2"));
}

INSTANTIATE_TEST_SUITE_P(Files, NothingWholeTest, ::testing::Values(
    EmptyCase{"NoBytes", ""},
    EmptyCase{"NoSections", "menu=0\r\n; a note\r\n"},
    EmptyCase{"Zeros", std::string(2048, '\0')}), CaseName());

// ---- A full disk -------------------------------------------------------------

class FullDiskTest : public ChangeTest {
protected:
    void SetUp() override
    {
        ChangeTest::SetUp();
        CreateDirectoryA("disk", NULL);
        if (!StartUnix("/bin/mount -t tmpfs -o size=128k tmpfs disk") || !WaitFor([] { return IsSmall("disk"); }))
            GTEST_SKIP() << "no small file system could be mounted (mount needs root)";
        mounted_ = true;
        SetCurrentDirectoryA("disk");
    }
    void TearDown() override
    {
        if (mounted_) {
            SetCurrentDirectoryA(dir_.c_str());
            // Detached at once even while a process of the run still looks into it.
            StartUnix("/bin/umount -l disk");
            EXPECT_TRUE(WaitFor([] { return !IsSmall("disk"); })) << "the small file system stays mounted";
        }
        ChangeTest::TearDown();
    }
    static bool IsSmall(const char *folder)
    {
        ULARGE_INTEGER total;
        return GetDiskFreeSpaceExA(folder, NULL, &total, NULL) && total.QuadPart <= 128 * 1024;
    }
    // Kivo.ini of items, then a filler that leaves room for its copy and spare bytes.
    std::string Fill(int items, LONG spare)
    {
        std::string ini = "[Kivo]\r\nmenu=0\r\n";
        for (int i = 0; i < items; i++)
            ini += "[item " + std::to_string(i) + "]\r\ncmd=c:\\programs\\tool" + std::to_string(i) + ".exe\r\ntime=3\r\n";
        WriteFile("Kivo.ini", ini);
        BackUpBeforeChange(INI, time(NULL));     // today's backup is made before the disk fills
        HANDLE h = CreateFileA("filler", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        std::vector<char> block(512, 'x');
        DWORD done = 0;
        while (::WriteFile(h, block.data(), (DWORD)block.size(), &done, NULL) && done == block.size()) {
        }
        CloseHandle(h);
        // Gives back what the copy and the spare bytes need.
        LONG need = (LONG)ini.size() + spare;
        h = CreateFileA("filler", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        LONG size = (LONG)GetFileSize(h, NULL);
        SetFilePointer(h, size > need ? size - need : 0, NULL, FILE_BEGIN);
        SetEndOfFile(h);
        CloseHandle(h);
        return ini;
    }
    bool mounted_ = false;
};

TEST_F(FullDiskTest, AChangeThatDoesNotFitLeavesKivoIniWholeAndSaysWhy)
{
    std::string ini = Fill(700, 4096);
    std::string longer(900, 'p');
    DWORD error = ChangeSettings(INI, [&](const char *p) {
        return WriteProfileText("item 0", "line", longer.c_str(), p) &&
               WriteProfileText("item 1", "line", longer.c_str(), p) &&
               WriteProfileText("item 2", "line", longer.c_str(), p) &&
               WriteProfileText("item 3", "line", longer.c_str(), p) &&
               WriteProfileText("item 4", "line", longer.c_str(), p) &&
               WriteProfileText("item 5", "line", longer.c_str(), p) &&
               WriteProfileText("item 6", "line", longer.c_str(), p) &&
               WriteProfileText("item 7", "line", longer.c_str(), p) &&
               WriteProfileText("item 8", "line", longer.c_str(), p) &&
               WriteProfileText("item 9", "line", longer.c_str(), p);
    });
    EXPECT_NE(error, 0u);
    EXPECT_EQ(ReadFile("Kivo.ini"), ini);
    EXPECT_FALSE(Exists(COPY));

    // A launch's counters: the launch is told once, the file stays whole.
    Item *item = (Item *)calloc(1, sizeof(Item));
    item->name = _strdup("item 699");
    for (int i = 0; i < 2; i++) {
        WriteFile("more", std::string(16384, 'm'));     // no room for the copy at all
        RecordLaunch(item, 1800000000, INI);
    }
    EXPECT_EQ(ReadFile("Kivo.ini"), ini);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(FullPath(INI)), std::string::npos) << g_notices[0];
    EXPECT_EQ(item->time, 2);
}

// The day's backup on a disk with less room than Kivo.ini: its copy cannot
// be written whole, so it never becomes the backup. The backup before it
// stays whole, the failure is told, and Kivo.ini is left as it was.
TEST_F(FullDiskTest, ABackupCopyThatDoesNotFitNeverBecomesTheBackup)
{
    std::string ini = Fill(700, -16384);
    ASSERT_EQ(ReadFile("Kivo.ini.bak"), ini);
    ForgetBackups();                                    // a new run: a new backup is due
    g_notices.clear();
    EXPECT_NE(ChangeSettings(INI, [](const char *p) { return WriteProfileText("item 0", "line", "-x", p); }), 0u);
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), ini) << "a cut copy became the backup";
    EXPECT_FALSE(Exists(".\\Kivo.ini.bak2")) << "the backups moved down for a backup never made";
    EXPECT_FALSE(Exists(".\\Kivo.ini.bak.new"));
    EXPECT_EQ(ReadFile("Kivo.ini"), ini);
    ASSERT_FALSE(g_notices.empty());
    EXPECT_NE(g_notices[0].find(FullPath(".\\Kivo.ini.bak")), std::string::npos) << g_notices[0];
}

TEST_F(ChangeTest, AFileTheLastLoadCouldNotReadIsNotBackedUpOnceReadable)
{
    WriteFile("Kivo.ini.bak", Version(1));
    WriteFile("Kivo.ini", Version(2));
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    {
        Holder holder(INI);
        ASSERT_TRUE(holder.Holding());
        EXPECT_FALSE(LoadCatalogue(cat, INI));
    }
    free(cat);
    BackUpBeforeChange(INI, NOON);
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), Version(1));
    EXPECT_FALSE(Exists(".\\Kivo.ini.bak2"));
}

// ---- Another program writing during launches -------------------------------

namespace {

// The other program's write, made inside each launch's change (after Kivo's
// writes into its copy, before its commit): through the profile functions,
// or a save by rename.
struct DuringCase : Case {
    bool rename;
};

const DuringCase *g_during;
int g_otherWrites;
bool g_armed;            // the other program has yet to write in this launch
ImportStandIn<decltype(&WritePrivateProfileStringA)> *g_realWrite;

BOOL WINAPI WriteThenLetTheOtherWrite(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    BOOL done = g_realWrite->Real()(section, key, value, file);
    std::string name = file ? file : "";
    if (g_armed && key && strcmp(key, "last") == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".new") == 0) {
        g_armed = false;
        std::string other = "other" + std::to_string(g_otherWrites++);
        int code = g_during->rename ? RunOtherWriter("rename .\\Kivo.ini \"[" + other + "]\\nk=v\\n\"")
                                    : RunOtherWriter("profile .\\Kivo.ini " + other + " k v");
        EXPECT_EQ(code, 0) << other;
    }
    return done;
}

} // namespace

class DuringLaunchesTest : public ChangeTest, public ::testing::WithParamInterface<DuringCase> {};

TEST_P(DuringLaunchesTest, EveryEditOfBothIsKept)
{
    g_during = &GetParam();
    g_otherWrites = 0;
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    const int items = 30, launches = 8;
    for (int i = 0; i < items; i++)
        ini += "[item " + std::to_string(i) + "]\r\ncmd=x.exe\r\n";
    WriteFile("Kivo.ini", ini);
    AgeFile("Kivo.ini");
    {
        ImportStandIn<decltype(&WritePrivateProfileStringA)> stand("kernel32.dll", "WritePrivateProfileStringA",
                                                                   WriteThenLetTheOtherWrite);
        ASSERT_TRUE(stand.Hooked());
        g_realWrite = &stand;
        for (int n = 0; n < launches; n++) {
            Item *item = MakeItem(("item " + std::to_string(n * 3)).c_str());
            g_armed = true;
            RecordLaunch(item, 1800000000 + n, INI);
        }
    }
    EXPECT_EQ(g_otherWrites, launches);
    EXPECT_TRUE(g_notices.empty()) << g_notices[0];
    for (int n = 0; n < launches; n++) {
        std::string name = "item " + std::to_string(n * 3);
        EXPECT_EQ(Key(name.c_str(), "last"), std::to_string(1800000000 + n)) << name;
        EXPECT_EQ(Key(name.c_str(), "cmd"), "x.exe") << name;
        EXPECT_EQ(Key(("other" + std::to_string(n)).c_str(), "k"), "v") << n;
    }
    EXPECT_EQ(SectionNames().size(), (size_t)(1 + items + launches));
    EXPECT_FALSE(Exists(COPY));
}

INSTANTIATE_TEST_SUITE_P(Programs, DuringLaunchesTest, ::testing::Values(
    DuringCase{"ThroughTheProfileFunctions", false}, DuringCase{"SavingByRename", true}), CaseName());

// ---- The backup of a run's first write, through Kivo's writes ------------

namespace {

const char BAK[] = ".\\Kivo.ini.bak";

// Kivo's writes into Kivo.ini are made in changes.
bool InChange(const std::function<bool(const char *path)> &write)
{
    return ChangeSettings(SETTINGS_FILE, write) == 0;
}


struct WriteCase : Case {
    std::function<void()> write;     // one write of Kivo into Kivo.ini
};

class BackupTest : public MainMenuTest, public ::testing::WithParamInterface<WriteCase> {};

const char BEFORE_FIRST_WRITE[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n";

TEST_P(BackupTest, FirstWriteOfTheRunCopiesTheFileAsItWasAndLaterWritesLeaveTheCopy)
{
    Start(BEFORE_FIRST_WRITE);
    ASSERT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);
    GetParam().write();
    ASSERT_NE(ReadFile(INI), BEFORE_FIRST_WRITE) << "the case wrote nothing";
    EXPECT_EQ(ReadFile(BAK), BEFORE_FIRST_WRITE);
    InChange([](const char *p) { return WriteProfileText("A", "line", "-later", p); });
    GetParam().write();
    EXPECT_EQ(ReadFile(BAK), BEFORE_FIRST_WRITE);
}

class WhatIsBackedUp : public MainMenuTest {};

INSTANTIATE_TEST_SUITE_P(Writes, BackupTest, ::testing::Values(
    WriteCase{"LaunchCounters", [] {
        Item *item = MakeItem("A");
        RecordLaunch(item, 1000, SETTINGS_FILE);
    }},
    WriteCase{"SavedItem", [] {
        Item *item = MakeItem("B");
        item->cmd = _strdup("b.exe");
        InChange([&](const char *p) { return SaveItem(item, p); });
    }},
    WriteCase{"KeysOfASection", [] {
        ProfileKey keys[] = {ProfileTextKey("cmd", "c.exe")};
        InChange([&](const char *p) { return WriteProfileKeys("A", keys, 1, p); });
    }},
    WriteCase{"RemovedSection", [] { InChange([](const char *p) { return RemoveProfileSection("A", p); }); }},
    WriteCase{"RemovedKey", [] { InChange([](const char *p) { return WriteProfileText("A", "time", NULL, p); }); }}),
    CaseName());

TEST_F(WhatIsBackedUp, NoBackupWhenThereIsNoFileYet)
{
    ASSERT_TRUE(InChange([](const char *p) { return WriteProfileText("A", "cmd", "a.exe", p); }));
    ASSERT_TRUE(InChange([](const char *p) { return WriteProfileText("A", "tag", "x", p); }));
    EXPECT_EQ(Key("A", "tag"), "x");
    EXPECT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);
}

// A file of zeros (power loss) or one the profile functions cannot read gives
// no sections: the backup already there is the user's catalogue.
TEST_F(WhatIsBackedUp, AnUnreadableFileNeverReplacesAnExistingBackup)
{
    for (const std::string &bad : {std::string(4096, '\0'), std::string("\xff\xfe\0\0\0\0", 6)}) {
        WriteFile("Kivo.ini.bak", BEFORE_FIRST_WRITE);
        WriteFile("Kivo.ini", bad);
        EXPECT_FALSE(LoadCatalogue(cat_, SETTINGS_FILE));
        InChange([](const char *p) { return WriteProfileText("A", "cmd", "a.exe", p); });
        EXPECT_EQ(ReadFile(BAK), BEFORE_FIRST_WRITE);
        // The next folder is a fresh file of the run.
        SetCurrentDirectoryA(previous_);
        RemoveTree(dir_);
        TempDirTest::SetUp();
    }
}

TEST_F(WhatIsBackedUp, AnUnreadableFileIsNotBackedUpEvenWhenThereIsNoBackup)
{
    const std::string zeros(512, '\0');
    WriteFile("Kivo.ini", zeros);
    EXPECT_FALSE(LoadCatalogue(cat_, SETTINGS_FILE));
    EXPECT_TRUE(InChange([](const char *p) { return WriteProfileText("A", "cmd", "a.exe", p); }));
    EXPECT_EQ(Key("A", "cmd"), "a.exe");
    EXPECT_EQ(GetFileAttributesA(BAK), INVALID_FILE_ATTRIBUTES);
}


} // namespace
