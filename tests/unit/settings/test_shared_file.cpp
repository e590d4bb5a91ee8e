// Kivo.ini shared with the rest of the system: another program that writes
// it while a change is open (through the profile functions, by a save that
// renames, by rewriting it over and over), a file caught halfway through a
// rewrite, links and folders beside it, a second name of it, and a folder
// that takes no new file. Links are made by the system's ln, a folder shut
// to new files by chattr (the tests run as root).
#include "settings_files.h"
#include "import_counter.h"

#include "settings/backup.h"
#include "settings/errors.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/settings_change.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char INI[] = ".\\Kivo.ini";
const char COPY[] = ".\\Kivo.ini.new";
const char GOOD[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n[B]\r\ncmd=b.exe\r\nline=-x\r\n";

class SharedFileTest : public SettingsFileTest {
protected:
    // A change writing A's line, the other program's write made while it is open.
    DWORD ChangeWithAnotherWriteBetween(const std::function<void()> &other)
    {
        SettingsChange *change = BeginSettingsChange(INI);
        if (!change)
            return GetLastError();
        if (!WriteProfileText("A", "line", "-kivo", SettingsChangePath(change)))
            return CommitSettingsChange(change, GetLastError());
        other();
        return CommitSettingsChange(change, 0);
    }
};

// ---- Another program writes the file meanwhile ---------------------------------

struct OtherCase : Case {
    std::string arguments;       // other_writer's, after the file's name
    const char *section, *key, *value;   // what it leaves in the file
};

class OtherWriterTest : public SharedFileTest, public ::testing::WithParamInterface<OtherCase> {};

// The change is made again on the file as the other program left it: both
// edits kept, every section there.
TEST_P(OtherWriterTest, WritingWhileAChangeIsOpenKeepsBothEdits)
{
    const OtherCase &c = GetParam();
    WriteFile("Kivo.ini", GOOD);
    AgeFile("Kivo.ini");
    EXPECT_EQ(ChangeWithAnotherWriteBetween([&] {
        ASSERT_EQ(RunOtherWriter(c.arguments.substr(0, c.arguments.find(' ')) + " .\\Kivo.ini" +
                                 c.arguments.substr(c.arguments.find(' '))), 0);
    }), 0u);
    EXPECT_EQ(Key("A", "line"), "-kivo");
    EXPECT_EQ(Key(c.section, c.key), c.value);
    EXPECT_EQ(Key("B", "line"), "-x");
    EXPECT_EQ(Key("A", "time"), "1");
    EXPECT_FALSE(Exists(COPY));
}

INSTANTIATE_TEST_SUITE_P(Programs, OtherWriterTest, ::testing::Values(
    OtherCase{"ThroughTheProfileFunctions", "profile B tag other", "B", "tag", "other"},
    OtherCase{"ANewSectionThroughTheProfileFunctions", "profile C cmd c.exe", "C", "cmd", "c.exe"},
    OtherCase{"SavingByRename", "rename \"[Synced]\\ncmd=s.exe\\n\"", "Synced", "cmd", "s.exe"},
    OtherCase{"ChangingTheSameKey", "profile A line -other", "A", "time", "1"}), CaseName());

// Read while another program was halfway through rewriting it (cut short,
// the rest to come), the file is read again once it holds still: the copy
// is never made of the half.
TEST_F(SharedFileTest, AFileCaughtHalfwayThroughARewriteIsReadOnceWhole)
{
    std::string whole = GOOD;
    for (int i = 0; i < 200; i++)
        whole += "[item " + std::to_string(i) + "]\r\ncmd=tool.exe\r\n";
    WriteFile("Kivo.ini", GOOD);
    AgeFile("Kivo.ini");
    struct Rewrite {
        const std::string *text;
        HANDLE half, go;
        static DWORD WINAPI Run(void *param)
        {
            Rewrite *r = (Rewrite *)param;
            HANDLE h = CreateFileA(INI, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, CREATE_ALWAYS, 0, NULL);
            DWORD done;
            ::WriteFile(h, r->text->data(), (DWORD)r->text->size() / 2, &done, NULL);
            SetEvent(r->half);
            WaitForSingleObject(r->go, 30000);
            ::WriteFile(h, r->text->data() + r->text->size() / 2, (DWORD)(r->text->size() - r->text->size() / 2), &done,
                        NULL);
            CloseHandle(h);
            return 0;
        }
    } rewrite = {&whole, CreateEventA(NULL, TRUE, FALSE, NULL), CreateEventA(NULL, TRUE, FALSE, NULL)};
    HANDLE writer = CreateThread(NULL, 0, Rewrite::Run, &rewrite, 0, NULL);
    ASSERT_EQ(WaitForSingleObject(rewrite.half, 30000), WAIT_OBJECT_0);
    struct Begin {
        SettingsChange *change;
        static DWORD WINAPI Run(void *param)
        {
            ((Begin *)param)->change = BeginSettingsChange(INI);
            return 0;
        }
    } begin = {NULL};
    ImportCounter<decltype(&::ReadFile)> reads("kernel32.dll", "ReadFile");
    ASSERT_TRUE(reads.Hooked());
    HANDLE changer = CreateThread(NULL, 0, Begin::Run, &begin, 0, NULL);
    // The change has read the half; then the rest comes.
    EXPECT_TRUE(WaitFor([&] { return reads.Count() > 0; }));
    SetEvent(rewrite.go);
    ASSERT_EQ(WaitForSingleObject(changer, 30000), WAIT_OBJECT_0);
    WaitForSingleObject(writer, 30000);
    for (HANDLE h : {writer, changer, rewrite.half, rewrite.go})
        CloseHandle(h);
    ASSERT_NE(begin.change, nullptr);
    EXPECT_EQ(ReadFile(SettingsChangePath(begin.change)), whole);
    ASSERT_TRUE(WriteProfileText("item 199", "line", "-kivo", SettingsChangePath(begin.change)));
    EXPECT_EQ(CommitSettingsChange(begin.change, 0), 0u);
    EXPECT_EQ(SectionNames().size(), 203u);
    EXPECT_EQ(Key("item 199", "line"), "-kivo");
}

// Another program that keeps the file changing wins: the change fails with
// a reason of its own, at its start or at its end, and the file keeps what
// that program made.
TEST_F(SharedFileTest, AFileThatKeepsChangingFailsTheChangeAndKeepsTheOtherProgramsEdit)
{
    for (bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "at the end" : "at the start");
        WriteFile("Kivo.ini", GOOD);
        AgeFile("Kivo.ini");
        SettingsChange *change = atTheEnd ? BeginSettingsChange(INI) : NULL;
        struct Churn {
            static DWORD WINAPI Run(void *)
            {
                return (DWORD)RunOtherWriter("churn .\\Kivo.ini 7000");
            }
        };
        HANDLE churn = CreateThread(NULL, 0, Churn::Run, NULL, 0, NULL);
        // Seen growing without opening it, which could hold the other program off.
        ULONGLONG size = StateOf(INI).size;
        EXPECT_TRUE(WaitFor([&] { return StateOf(INI).size > size; }));
        DWORD error;
        if (atTheEnd) {
            ASSERT_NE(change, nullptr);
            ASSERT_TRUE(WriteProfileText("A", "line", "-kivo", SettingsChangePath(change)));
            error = CommitSettingsChange(change, 0);
        } else {
            error = ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-kivo", p); });
        }
        EXPECT_EQ(error, (DWORD)SETTINGS_ERROR_KEEPS_CHANGING);
        EXPECT_NE(SystemErrorText(error).find("另一个程序"), std::string::npos) << SystemErrorText(error);
        ASSERT_EQ(WaitForSingleObject(churn, 30000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeThread(churn, &code);
        CloseHandle(churn);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(Key("A", "line"), "<absent>");
        EXPECT_NE(ReadFile("Kivo.ini").find("[churn 1]"), std::string::npos);
        EXPECT_FALSE(Exists(COPY));
    }
}

// ---- Links and what sits beside the file ------------------------------------

struct LinkCase : Case {
    const char *where;       // the name the link sits at
    bool dangling;           // it leads to nothing
};

class LeftoverLinkTest : public SharedFileTest, public ::testing::WithParamInterface<LinkCase> {};

// A link left where a change or a backup makes its copy goes itself at the
// start, and one made while Kivo runs is taken out of the way by the next
// change: the file it leads to is never written, moved or deleted.
TEST_P(LeftoverLinkTest, GoesItselfAndTheFileItLeadsToStays)
{
    const LinkCase &c = GetParam();
    for (bool whileRunning : {false, true}) {
        SCOPED_TRACE(whileRunning ? "made while Kivo runs" : "left before the start");
        ForgetBackups();
        WriteFile("Kivo.ini", GOOD);
        WriteFile("precious.txt", "keep me");
        if (c.dangling)
            WriteFile("missing.txt", "");
        Link(c.dangling ? "missing.txt" : "precious.txt", c.where);
        if (c.dangling)
            DeleteFileA("missing.txt");
        if (!whileRunning)
            RemoveLeftoverCopies(INI);
        // A second change open, so that the copy of a third takes the name
        // with a number.
        SettingsChange *open = BeginSettingsChange(INI);
        ASSERT_NE(open, nullptr);
        SettingsChange *second = BeginSettingsChange(INI);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-z", p); }), 0u);
        DropSettingsChange(second);
        DropSettingsChange(open);
        EXPECT_EQ(Key("A", "line"), "-z");
        EXPECT_EQ(ReadFile("precious.txt"), "keep me");
        EXPECT_FALSE(Exists("missing.txt"));
        RemoveLeftoverCopies(INI);
        EXPECT_EQ(ReadFile("precious.txt"), "keep me");
        EXPECT_FALSE(IsLink(c.where)) << "the link is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LeftoverLinkTest, ::testing::Values(
    LinkCase{"TheCopy", "Kivo.ini.new", false},
    LinkCase{"TheCopyToNothing", "Kivo.ini.new", true},
    LinkCase{"TheThirdCopy", "Kivo.ini.new3", false},
    LinkCase{"TheBackupsCopy", "Kivo.ini.bak.new", false},
    LinkCase{"TheOldestBackupsCopy", "Kivo.ini.bak3.new", false}), CaseName());

// A folder where a change makes its copy fails every change with a reason
// that names the folder; the folder stays.
TEST_F(SharedFileTest, AFolderAtTheCopysNameIsNamedAndStays)
{
    WriteFile("Kivo.ini", GOOD);
    CreateDirectoryA("Kivo.ini.new", NULL);
    RemoveLeftoverCopies(INI);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(FullPath(COPY)), std::string::npos) << g_notices[0];
    DWORD error = ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-z", p); });
    EXPECT_EQ(error, (DWORD)SETTINGS_ERROR_IN_THE_WAY);
    EXPECT_NE(SystemErrorText(error).find(FullPath(COPY)), std::string::npos) << SystemErrorText(error);
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
    DWORD attributes = GetFileAttributesA(COPY);
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Replacing a file with a second name leaves that name with the old
// contents: told once.
TEST_F(SharedFileTest, ASecondNameOfTheFileIsToldOnce)
{
    WriteFile("Kivo.ini", GOOD);
    ASSERT_TRUE(CreateHardLinkA("other.ini", "Kivo.ini", NULL));
    for (const char *line : {"-one", "-two"}) {
        EXPECT_EQ(ChangeSettings(INI, [&](const char *p) { return WriteProfileText("A", "line", line, p); }), 0u);
        EXPECT_EQ(Key("A", "line"), line);
    }
    EXPECT_EQ(ReadFile("other.ini"), GOOD);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(FullPath(INI)), std::string::npos) << g_notices[0];
}

// ---- A folder that takes no new file ----------------------------------------------

class ShutFolderTest : public SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        CreateDirectoryA("shut", NULL);
        WriteFile("shut\\Kivo.ini", GOOD);
        AgeFile("shut\\Kivo.ini");
        if (!StartUnix("/usr/bin/chattr +i shut") || !WaitFor([] { return !Creatable(); }))
            GTEST_SKIP() << "no folder could be shut to new files (chattr needs root)";
        shut_ = true;
    }
    void TearDown() override
    {
        if (shut_) {
            StartUnix("/usr/bin/chattr -i shut");
            EXPECT_TRUE(WaitFor(Creatable)) << "the folder stays shut";
        }
        std::string own = FolderOf(BackupPlace(FILE_NAME, 1));
        for (int rank = 1; rank <= BACKUP_COUNT; rank++)
            DeleteFileA(BackupPlace(FILE_NAME, rank).c_str());
        if (FolderOf(BackupName(FILE_NAME, 1)) != own)
            RemoveDirectoryA(own.c_str());
        SharedFileTest::TearDown();
    }
    static bool Creatable()
    {
        HANDLE h = CreateFileA("shut\\probe", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        DeleteFileA("shut\\probe");
        return true;
    }
    static constexpr const char *FILE_NAME = ".\\shut\\Kivo.ini";
    bool shut_ = false;
};

// Kivo stays usable there: it writes the file itself, as the profile
// functions do, once it has told that this cannot be made safe, and keeps
// its backups where a copy can be made.
TEST_F(ShutFolderTest, ChangesAreWrittenInPlaceAfterTellingOnceAndBackedUpElsewhere)
{
    for (const char *line : {"-one", "-two"}) {
        EXPECT_EQ(ChangeSettings(FILE_NAME, [&](const char *p) { return WriteProfileText("A", "line", line, p); }), 0u);
        EXPECT_EQ(Key("A", "line", FILE_NAME), line);
    }
    EXPECT_EQ(Key("B", "line", FILE_NAME), "-x");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find("直接写入"), std::string::npos) << g_notices[0];
    std::string backup = BackupPlace(FILE_NAME, 1);
    EXPECT_NE(FullPath(backup.c_str()), FullPath(BackupName(FILE_NAME, 1).c_str()));
    EXPECT_EQ(ReadFile(backup.c_str()), GOOD);

    // A start on it emptied finds that backup and writes it back in place.
    WriteFile("shut\\Kivo.ini", "");
    size_t (*first)(const RestoreQuestion &) = [](const RestoreQuestion &) { return (size_t)0; };
    EXPECT_EQ(OfferRestore(FILE_NAME, first), RESTORE_DONE);
    EXPECT_EQ(ReadFile("shut\\Kivo.ini"), GOOD);
}

} // namespace
