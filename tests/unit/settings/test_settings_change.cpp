// Kivo.ini is replaced whole or not at all: changes go to a copy that is
// checked before it replaces the file; backups rotate, daily; an empty file
// with a good backup asks to bring it back. Links are made by the system's ln
// (Wine starts Unix programs). What loads and launches do through the
// changes is tested with the launcher (tests/unit/launcher/test_settings_writes.cpp).
#include "file_holder.h"
#include "settings_files.h"
#include "import_counter.h"

#include "settings/backup.h"
#include "settings/profile.h"
#include "settings/settings_change.h"
#include "settings/notices.h"

#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char INI[] = ".\\Kivo.ini";
const char COPY[] = ".\\Kivo.ini.new";
const char SLASHED[] = "./Kivo.ini";      // the same file as Kivo names it
const char GOOD[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n[B]\r\ncmd=b.exe\r\nline=-x\r\n";

class ChangeTest : public SettingsFileTest {
protected:
    static void Cut(const char *name, LONG size)
    {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        SetFilePointer(h, size, NULL, FILE_BEGIN);
        SetEndOfFile(h);
        CloseHandle(h);
    }
};

} // namespace

// ---- One change, replaced in one step ------------------------------------

TEST_F(ChangeTest, WritesGoToTheCopyUntilTheCommitReplacesTheFile)
{
    WriteFile("Kivo.ini", GOOD);
    SettingsChange *change = BeginSettingsChange(INI);
    ASSERT_NE(change, nullptr);
    const char *path = SettingsChangePath(change);
    EXPECT_EQ(FullPath(path), FullPath(COPY));
    ASSERT_TRUE(WriteProfileText("A", "line", "-new", path));
    ASSERT_TRUE(RemoveProfileSection("B", path));
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD) << "written through before the commit";
    EXPECT_EQ(CommitSettingsChange(change, 0), 0u);
    EXPECT_EQ(Key("A", "line"), "-new");
    EXPECT_EQ(Key("A", "time"), "1");
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Kivo", "A"}));
    EXPECT_FALSE(Exists(COPY));
}

TEST_F(ChangeTest, AFailedOrDroppedChangeReplacesNothing)
{
    for (bool drop : {false, true}) {
        WriteFile("Kivo.ini", GOOD);
        SettingsChange *change = BeginSettingsChange(INI);
        ASSERT_NE(change, nullptr);
        ASSERT_TRUE(WriteProfileText("A", "line", "-new", SettingsChangePath(change)));
        if (drop)
            DropSettingsChange(change);
        else
            EXPECT_EQ(CommitSettingsChange(change, ERROR_DISK_FULL), (DWORD)ERROR_DISK_FULL);
        EXPECT_EQ(ReadFile("Kivo.ini"), GOOD) << (drop ? "dropped" : "failed");
        EXPECT_FALSE(Exists(COPY));
    }
}

// A save of another editor, or a launch, while a long save runs is a change of
// its own: told saved only once the file holds it.
TEST_F(ChangeTest, AChangeBegunWhileAnotherIsOpenIsItsOwn)
{
    WriteFile("Kivo.ini", GOOD);
    SettingsChange *outer = BeginSettingsChange(INI);
    ASSERT_NE(outer, nullptr);
    ASSERT_TRUE(WriteProfileText("A", "custom", "1", SettingsChangePath(outer)));
    SettingsChange *inner = BeginSettingsChange(SLASHED);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(FullPath(SettingsChangePath(inner)), FullPath(SettingsChangePath(outer)));
    ASSERT_TRUE(WriteProfileText("B", "line", "-inner", SettingsChangePath(inner)));
    EXPECT_EQ(Key("B", "line", SettingsChangePath(outer)), "-x") << "the inner write reached the outer copy";
    EXPECT_EQ(CommitSettingsChange(inner, 0), 0u);
    EXPECT_EQ(Key("B", "line"), "-inner") << "told saved before the file held it";
    EXPECT_EQ(Key("A", "custom"), "<absent>");
    // A third change while the outer one is still open takes a free name again.
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("B", "tag", "t", p); }), 0u);
    EXPECT_EQ(CommitSettingsChange(outer, 0), 0u);
    EXPECT_EQ(Key("A", "custom"), "1");
    EXPECT_EQ(Key("B", "line"), "-inner");
    EXPECT_EQ(Key("B", "tag"), "t");
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Kivo", "A", "B"}));
    for (const char *name : {COPY, ".\\Kivo.ini.new2", ".\\Kivo.ini.new3"})
        EXPECT_FALSE(Exists(name)) << name;
}

// A change that committed while another was open (a launch during the close
// of 自定义) stays in the file, whatever becomes of the other.
struct MeanwhileCase : Case {
    std::function<void(const char *path)> outer;     // the open change's writes
    std::function<void(const char *path)> inner;     // the one committed meanwhile
    std::function<DWORD(SettingsChange *outer)> end; // how the open one ends
    bool outerKept;
    // After it, section: key=value ("<absent>", "<no section>").
    std::vector<std::vector<std::string>> after;
};

DWORD Commit(SettingsChange *c)
{
    return CommitSettingsChange(c, 0);
}

DWORD Fail(SettingsChange *c)
{
    return CommitSettingsChange(c, ERROR_WRITE_FAULT);
}

DWORD Drop(SettingsChange *c)
{
    DropSettingsChange(c);
    return ERROR_CANCELLED;
}

// The copy cut short by a full disk: the check refuses it.
DWORD CutThenCommit(SettingsChange *c)
{
    const char *path = SettingsChangePath(c);
    std::string bytes = FileBytes(path);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    SetFilePointer(h, (LONG)bytes.size() / 2, NULL, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    return CommitSettingsChange(c, 0);
}

void Ranks(const char *p)
{
    WriteProfileText("A", "custom", "2", p);
    WriteProfileText("B", "custom", "1", p);
}

void Counters(const char *p)
{
    OverwriteProfileText("B", "time", "8", p);
    OverwriteProfileText("B", "last", "1800000000", p);
}

class MeanwhileTest : public ChangeTest, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(MeanwhileTest, TheCommittedChangeStaysInTheFile)
{
    const MeanwhileCase &c = GetParam();
    WriteFile("Kivo.ini", GOOD);
    SettingsChange *outer = BeginSettingsChange(INI);
    ASSERT_NE(outer, nullptr);
    c.outer(SettingsChangePath(outer));
    ASSERT_EQ(ChangeSettings(INI, [&](const char *p) { c.inner(p); return true; }), 0u);
    EXPECT_EQ(c.end(outer) == 0, c.outerKept);
    for (const std::vector<std::string> &want : c.after) {
        std::string got = want[1] == "<no section>" ? (ReadKeyNames(want[0].c_str(), INI).count ? "there" : "<no section>")
                                                    : Key(want[0].c_str(), want[1].c_str());
        EXPECT_EQ(got, want.size() > 2 ? want[2] : want[1]) << want[0] << " " << want[1];
    }
    EXPECT_FALSE(Exists(COPY));
    EXPECT_FALSE(Exists(".\\Kivo.ini.new2"));
}

INSTANTIATE_TEST_SUITE_P(Ends, MeanwhileTest, ::testing::Values(
    MeanwhileCase{"OtherCommits", Ranks, Counters, Commit, true,
                  {{"A", "custom", "2"}, {"B", "custom", "1"}, {"B", "time", "8"}, {"B", "last", "1800000000"},
                   {"B", "line", "-x"}}},
    MeanwhileCase{"OtherFails", Ranks, Counters, Fail, false,
                  {{"A", "custom", "<absent>"}, {"B", "custom", "<absent>"}, {"B", "time", "8"}}},
    MeanwhileCase{"OtherIsDropped", Ranks, Counters, Drop, false,
                  {{"A", "custom", "<absent>"}, {"B", "time", "8"}, {"B", "last", "1800000000"}}},
    MeanwhileCase{"OtherIsCutShort", Ranks, Counters, CutThenCommit, false,
                  {{"A", "custom", "<absent>"}, {"B", "time", "8"}}},
    // Where both wrote a key, the one still open wins: it is the later action.
    MeanwhileCase{"BothWroteAKey", [](const char *p) { WriteProfileText("A", "time", "5", p); },
                  [](const char *p) { WriteProfileText("A", "time", "2", p); WriteProfileText("A", "tag", "t", p); },
                  Commit, true, {{"A", "time", "5"}, {"A", "tag", "t"}, {"A", "cmd", "a.exe"}}},
    // A delete committed meanwhile is never undone by the other's writes into it.
    MeanwhileCase{"OtherWroteIntoADeletedItem", Ranks, [](const char *p) { RemoveProfileSection("A", p); },
                  Commit, true, {{"A", "<no section>"}, {"B", "custom", "1"}}},
    MeanwhileCase{"ADeleteOfTheOpenOneStays", [](const char *p) { RemoveProfileSection("B", p); }, Counters,
                  Commit, true, {{"B", "<no section>"}, {"A", "cmd", "a.exe"}}},
    // A section made anew in the open change keeps what it wrote there.
    MeanwhileCase{"ANewItemOfTheSameName", [](const char *p) {
                      RemoveProfileSection("A", p);
                      WriteProfileText("A", "cmd", "new.exe", p);
                  },
                  [](const char *p) { RemoveProfileSection("A", p); }, Commit, true,
                  {{"A", "cmd", "new.exe"}, {"A", "time", "<absent>"}}},
    MeanwhileCase{"OtherMadeASection", Ranks, [](const char *p) { WriteProfileText("C", "cmd", "c.exe", p); },
                  Commit, true, {{"C", "cmd", "c.exe"}, {"A", "custom", "2"}}}), CaseName());

// A full disk can cut the copy while the profile functions report success.
struct CutCase : Case {
    std::function<void(const char *path)> write;
    std::function<LONG(LONG size)> cutTo;    // the copy's size after the cut
};

class CutCopyTest : public ChangeTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutCopyTest, IsFoundAndReplacesNothing)
{
    WriteFile("Kivo.ini", GOOD);
    SettingsChange *change = BeginSettingsChange(INI);
    ASSERT_NE(change, nullptr);
    const char *path = SettingsChangePath(change);
    GetParam().write(path);
    std::string written = ReadFile(path);
    Cut(path, GetParam().cutTo((LONG)written.size()));
    ASSERT_NE(ReadFile(path), written) << "the case cut nothing";
    EXPECT_NE(CommitSettingsChange(change, 0), 0u);
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
    EXPECT_FALSE(Exists(COPY));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutCopyTest, ::testing::Values(
    CutCase{"LastValueOfAnUntouchedSection", [](const char *p) { WriteProfileText("A", "line", "-y", p); },
            [](LONG size) { return size - 4; }},
    CutCase{"WholeSectionsAtTheEnd", [](const char *p) { WriteProfileText("Kivo", "menu", "01", p); },
            [](LONG) { return (LONG)strlen("[Kivo]\r\nmenu=01\r\n[A]\r\n"); }},
    CutCase{"TheValueWritten", [](const char *p) { WriteProfileText("B", "line", "a long parameter", p); },
            [](LONG size) { return size - 6; }},
    CutCase{"ANewSectionAtTheEnd", [](const char *p) { WriteProfileText("C", "cmd", "c.exe", p); },
            [](LONG size) { return size - 8; }}), CaseName());

// A copy whose sections are not what the change's writes made (another
// writer of it, a lost write) replaces nothing: each case is caught by the
// check of sections alone, the values and the last section being whole.
struct StrayCase : Case {
    std::function<void(const char *path)> write;   // noted writes, then one that is not
};

class StrayCopyTest : public ChangeTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayCopyTest, IsFoundAndReplacesNothing)
{
    WriteFile("Kivo.ini", GOOD);
    SettingsChange *change = BeginSettingsChange(INI);
    ASSERT_NE(change, nullptr);
    GetParam().write(SettingsChangePath(change));
    EXPECT_EQ(CommitSettingsChange(change, 0), (DWORD)ERROR_DISK_FULL);
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
    EXPECT_FALSE(Exists(COPY));
}

INSTANTIATE_TEST_SUITE_P(Sections, StrayCopyTest, ::testing::Values(
    StrayCase{"ARemovedSectionStillThere", [](const char *p) {
                  RemoveProfileSection("B", p);
                  WritePrivateProfileStringA("B", "cmd", "b.exe", p);
              }},
    StrayCase{"ARemovedSectionBackInOtherCase", [](const char *p) {
                  RemoveProfileSection("b", p);
                  WritePrivateProfileStringA("B", "cmd", "b.exe", p);
              }},
    StrayCase{"AKeptSectionGone", [](const char *p) {
                  WriteProfileText("B", "line", "-y", p);
                  WritePrivateProfileStringA("A", NULL, NULL, p);
              }},
    StrayCase{"AWrittenSectionGone", [](const char *p) {
                  WriteProfileText("C", "cmd", "c.exe", p);
                  WritePrivateProfileStringA("C", NULL, NULL, p);
              }}), CaseName());

TEST_F(ChangeTest, ValuesReadBackTrimmedAndRemovalsAreNoCut)
{
    WriteFile("Kivo.ini", GOOD);
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) {
        return WriteProfileText("A", "line", " \"quoted\" ", p) && WriteProfileText("A", "time", NULL, p) &&
               RemoveProfileSection("B", p) && WriteProfileText("b", "cmd", "again.exe", p) &&
               WriteProfileText("C", "tag", "x|y", p) && WriteProfileText("C", "TAG", "z", p);
    }), 0u);
    EXPECT_EQ(Key("A", "line"), " \"quoted\" ");
    EXPECT_EQ(Key("A", "time"), "<absent>");
    EXPECT_EQ(Key("B", "line"), "<absent>");
    EXPECT_EQ(Key("B", "cmd"), "again.exe");
    EXPECT_EQ(Key("C", "tag"), "z");
}

TEST_F(ChangeTest, TheFirstChangeMakesTheFile)
{
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "cmd", "a.exe", p); }), 0u);
    EXPECT_EQ(Key("A", "cmd"), "a.exe");
    EXPECT_FALSE(Exists(COPY));
}

TEST_F(ChangeTest, AReadOnlyFileIsNeitherCopiedNorReplaced)
{
    WriteFile("Kivo.ini", GOOD);
    SetFileAttributesA(INI, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(BeginSettingsChange(INI), nullptr);
    EXPECT_NE(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "cmd", "x.exe", p); }), 0u);
    EXPECT_FALSE(Exists(COPY));
    SetFileAttributesA(INI, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
}

TEST_F(ChangeTest, ALinkedFileStaysTheLinkAndTheFileItNamesChanges)
{
    CreateDirectoryA("real", NULL);
    WriteFile("real\\target.ini", GOOD);
    Link("real/target.ini", "Kivo.ini");
    ASSERT_TRUE(LeadsTo("Kivo.ini", "real\\target.ini"));
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-via", p); }), 0u);
    EXPECT_TRUE(LeadsTo("Kivo.ini", "real\\target.ini"));
    EXPECT_EQ(Key("A", "line", "real\\target.ini"), "-via");
    EXPECT_FALSE(Exists("real\\target.ini.new"));
    EXPECT_FALSE(Exists(COPY));
}

TEST_F(ChangeTest, TheFileKeepsItsAttributes)
{
    WriteFile("Kivo.ini", GOOD);
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    SetFileAttributesA(INI, kept);
    if ((GetFileAttributesA(INI) & FILE_ATTRIBUTE_HIDDEN) == 0)
        GTEST_SKIP() << "this file system keeps no hidden attribute";
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-h", p); }), 0u);
    EXPECT_EQ(Key("A", "line"), "-h");
    EXPECT_EQ(GetFileAttributesA(INI) & (kept | FILE_ATTRIBUTE_READONLY), kept);
}

TEST_F(ChangeTest, ACopyLeftByAKillNeverBecomesTheFile)
{
    WriteFile("Kivo.ini", GOOD);
    WriteFile("Kivo.ini.new", "[Half]\r\ncmd=cut");
    WriteFile("Kivo.ini.bak.new", "[Half]\r\n");
    SetFileAttributesA(COPY, FILE_ATTRIBUTE_READONLY);
    RemoveLeftoverCopies(INI);
    EXPECT_FALSE(Exists(COPY));
    EXPECT_FALSE(Exists("Kivo.ini.bak.new"));

    WriteFile("Kivo.ini.new", "[Half]\r\ncmd=cut");
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-z", p); }), 0u);
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Kivo", "A", "B"}));
    EXPECT_EQ(Key("A", "line"), "-z");
}

// ---- Backups ---------------------------------------------------------------

namespace {

const time_t DAY = 24 * 60 * 60;
const time_t NOON = 1700000000 - 1700000000 % DAY + DAY / 2;     // some day, at noon UTC

std::string Version(int n)
{
    return "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=" + std::to_string(n) + "\r\n";
}

} // namespace

TEST_F(ChangeTest, BackupsRotateAtTheFirstChangeOfEachDayAndKeepThree)
{
    struct Step {
        int version;
        time_t at;
        const char *bak, *bak2, *bak3;    // the versions the backups hold then; "" none
    } steps[] = {
        {1, NOON, "1", "", ""},
        {2, NOON + 60, "1", "", ""},            // the same day: no new backup
        {3, NOON + DAY, "3", "1", ""},
        {4, NOON + 2 * DAY, "4", "3", "1"},
        {5, NOON + 3 * DAY, "5", "4", "3"},     // the oldest goes
    };
    for (const Step &s : steps) {
        WriteFile("Kivo.ini", Version(s.version));
        BackUpBeforeChange(INI, s.at);
        const char *expected[] = {s.bak, s.bak2, s.bak3};
        for (int rank = 1; rank <= BACKUP_COUNT; rank++) {
            std::string name = BackupName(INI, rank);
            std::string want = *expected[rank - 1] ? Version(atoi(expected[rank - 1])) : "";
            EXPECT_EQ(ReadFile(name.c_str()), want) << name << " after version " << s.version;
        }
    }
    EXPECT_EQ(BackupName(INI, 2), ".\\Kivo.ini.bak2");
    EXPECT_FALSE(Exists(".\\Kivo.ini.bak.new"));
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(ChangeTest, ReadOnlyBackupsOfAnEarlierRunAreReplaced)
{
    WriteFile("Kivo.ini.bak", Version(1));
    WriteFile("Kivo.ini.bak2", Version(0));
    SetFileAttributesA("Kivo.ini.bak", FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA("Kivo.ini.bak2", FILE_ATTRIBUTE_READONLY);
    WriteFile("Kivo.ini", Version(2));
    BackUpBeforeChange(INI, NOON);
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), Version(2));
    EXPECT_EQ(ReadFile("Kivo.ini.bak2"), Version(1));
    EXPECT_EQ(ReadFile("Kivo.ini.bak3"), Version(0));
    EXPECT_TRUE(g_notices.empty()) << g_notices[0];
    // Neither does a read-only Kivo.ini leave a read-only backup behind.
    SetFileAttributesA(INI, FILE_ATTRIBUTE_READONLY);
    BackUpBeforeChange(INI, NOON + DAY);
    SetFileAttributesA(INI, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("Kivo.ini.bak") & FILE_ATTRIBUTE_READONLY, 0u);
    WriteFile("Kivo.ini", Version(3));
    BackUpBeforeChange(INI, NOON + 2 * DAY);
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), Version(3));
}

namespace {

// The moves of this program's files, with the flags handed to the system.
struct Move {
    std::string to;
    DWORD flags;
};
std::vector<Move> g_moves;
decltype(&MoveFileExA) g_realMove;

BOOL WINAPI NoteMove(LPCSTR from, LPCSTR to, DWORD flags)
{
    g_moves.push_back({to ? FullPath(to) : std::string(), flags});
    return g_realMove(from, to, flags);
}

} // namespace

// A copy replaces Kivo.ini, or a backup, through to the disk: the system
// tells the move done only once it is written, so a save told done is
// there after a power cut.
TEST_F(ChangeTest, CopiesReplaceTheirFilesWrittenThrough)
{
    WriteFile("Kivo.ini.bak", Version(1));
    WriteFile("Kivo.ini", Version(2));
    ImportStandIn<decltype(&MoveFileExA)> moves("kernel32.dll", "MoveFileExA", NoteMove);
    ASSERT_TRUE(moves.Hooked());
    g_realMove = moves.Real();
    g_moves.clear();
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-y", p); }), 0u);
    EXPECT_EQ(Key("A", "line"), "-y");
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), Version(2));
    EXPECT_EQ(ReadFile("Kivo.ini.bak2"), Version(1));
    std::vector<std::string> replaced;
    for (const Move &m : g_moves) {
        SCOPED_TRACE(m.to);
        EXPECT_EQ(m.flags, (DWORD)(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        replaced.push_back(m.to);
    }
    EXPECT_EQ(replaced, (std::vector<std::string>{FullPath(".\\Kivo.ini.bak2"), FullPath(".\\Kivo.ini.bak"),
                                                  FullPath(INI)}))
        << "not the moves of the day's backups and the change";
}

TEST_F(ChangeTest, ABackupNameTakenByAFolderIsToldOnceWithItsReason)
{
    CreateDirectoryA("Kivo.ini.bak", NULL);
    WriteFile("Kivo.ini", GOOD);
    BackUpBeforeChange(INI, NOON);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(FullPath(".\\Kivo.ini.bak")), std::string::npos) << g_notices[0];
    EXPECT_NE(g_notices[0].find(SystemErrorText(ERROR_ACCESS_DENIED)), std::string::npos) << g_notices[0];
    EXPECT_LE(g_notices[0].size(), (size_t)NOTICE_SIZE - 1);
    BackUpBeforeChange(INI, NOON + 60);
    BackUpBeforeChange(INI, NOON + DAY);
    EXPECT_EQ(g_notices.size(), 1u);
    // The change itself goes on.
    EXPECT_EQ(ChangeSettings(INI, [](const char *p) { return WriteProfileText("A", "line", "-k", p); }), 0u);
    EXPECT_EQ(Key("A", "line"), "-k");
}

TEST_F(ChangeTest, AFolderInAnOlderRankStillLetsTheNewestBeMade)
{
    WriteFile("Kivo.ini.bak", Version(1));
    CreateDirectoryA("Kivo.ini.bak2", NULL);
    WriteFile("Kivo.ini", Version(2));
    BackUpBeforeChange(INI, NOON);
    EXPECT_EQ(ReadFile("Kivo.ini.bak"), Version(2));
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(FullPath(".\\Kivo.ini.bak2")), std::string::npos) << g_notices[0];
}

// A backup that is a link is the user's: neither replaced nor read into
// the older ranks, and told.
TEST_F(ChangeTest, ALinkedBackupIsLeftAloneWithTheOlderOnesAndTold)
{
    for (int rank = 1; rank <= BACKUP_COUNT; rank++) {
        SCOPED_TRACE(rank);
        ForgetBackups();
        g_notices.clear();
        WriteFile("precious.txt", "keep me");
        for (int r = 1; r <= BACKUP_COUNT; r++) {
            std::string name = BackupName("Kivo.ini", r);
            DeleteFileA(name.c_str());
            if (r != rank)
                WriteFile(name.c_str(), Version(10 + r));
        }
        Link("precious.txt", BackupName("Kivo.ini", rank).c_str());
        ASSERT_TRUE(LeadsTo(BackupName("Kivo.ini", rank).c_str(), "precious.txt"));
        WriteFile("Kivo.ini", GOOD);
        BackUpBeforeChange(INI, NOON);
        EXPECT_EQ(ReadFile("precious.txt"), "keep me");
        EXPECT_TRUE(LeadsTo(BackupName("Kivo.ini", rank).c_str(), "precious.txt"));
        // The ranks newer than the link rotate; the link and the older ones stay.
        for (int r = 1; r <= BACKUP_COUNT; r++) {
            if (r == rank)
                continue;
            std::string want = r > rank ? Version(10 + r) : r == 1 ? GOOD : Version(10 + r - 1);
            EXPECT_EQ(ReadFile(BackupName("Kivo.ini", r).c_str()), want) << "rank " << r;
        }
        ASSERT_FALSE(g_notices.empty());
        EXPECT_NE(g_notices.back().find(FullPath(BackupName(INI, rank).c_str())), std::string::npos) << g_notices.back();
        RemoveWithoutFollowing(BackupName("Kivo.ini", rank));
    }
}

// ---- Bringing a backup back -------------------------------------------------

namespace {

struct AskCase : Case {
    bool answer;
    const char *meanwhile;       // written into Kivo.ini while the question is open
    RestoreOutcome outcome;
};

const AskCase *g_ask;
std::string g_question;
int g_asked;

// The question and its answers as one text.
std::string Whole(const RestoreQuestion &q)
{
    std::string text = q.text;
    for (const std::string &answer : q.answers)
        text += "\n" + answer;
    return text;
}

// Yes: the first backup offered; no: the last answer, which keeps the file.
size_t Answer(const RestoreQuestion &q)
{
    g_question = Whole(q);
    g_asked++;
    if (g_ask->meanwhile) {
        HANDLE h = CreateFileA(INI, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD done;
        WriteFile(h, g_ask->meanwhile, (DWORD)strlen(g_ask->meanwhile), &done, NULL);
        CloseHandle(h);
    }
    return g_ask->answer ? 0 : q.answers.size() - 1;
}

// A backup's date as the question gives it.
std::string DateOf(const char *name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExA(name, GetFileExInfoStandard, &data);
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    char date[32];
    wsprintfA(date, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return date;
}

} // namespace

class RestoreTest : public ChangeTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(RestoreTest, AnEmptyFileWithAGoodBackupAsksOnceAndDoesAsAnswered)
{
    const AskCase &c = GetParam();
    g_ask = &c;
    g_asked = 0;
    WriteFile("Kivo.ini", "");
    WriteFile("Kivo.ini.bak", "");                 // empty too: not offered
    WriteFile("Kivo.ini.bak2", GOOD);
    WriteFile("Kivo.ini.bak3", Version(9));
    EXPECT_EQ(OfferRestore(INI, Answer), c.outcome);
    EXPECT_EQ(g_asked, 1);
    // Each backup holding items is offered, named with its date and items.
    EXPECT_NE(g_question.find(FullPath(".\\Kivo.ini.bak2") + " 恢复（" + DateOf("Kivo.ini.bak2") + "，2 个项目）"),
              std::string::npos) << g_question;
    EXPECT_NE(g_question.find(FullPath(".\\Kivo.ini.bak3") + " 恢复（" + DateOf("Kivo.ini.bak3") + "，1 个项目）"),
              std::string::npos) << g_question;
    EXPECT_EQ(g_question.find(FullPath(".\\Kivo.ini.bak") + " 恢复"), std::string::npos) << "a backup without items";

    std::string expected = c.meanwhile ? c.meanwhile : c.answer ? GOOD : "";
    EXPECT_EQ(ReadFile("Kivo.ini"), expected);
    EXPECT_EQ(ReadFile("Kivo.ini.bak2"), GOOD);
    EXPECT_FALSE(Exists(COPY));
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoreTest, ::testing::Values(
    AskCase{"Yes", true, NULL, RESTORE_DONE},
    AskCase{"No", false, NULL, RESTORE_DECLINED},
    AskCase{"FileGainedSectionsMeanwhile", true, "[Kivo]\r\nmenu=0\r\n[Synced]\r\ncmd=s.exe\r\n", RESTORE_FILE_KEPT}),
    CaseName());

// A start with a sound file asks nothing of the backups' other places: the
// folder of Kivo's own for a shut folder is neither looked up nor made.
TEST_F(ChangeTest, ASoundFileAtTheStartMakesNoFolderOfKivosOwn)
{
    WriteFile("Kivo.ini.bak", GOOD);
    WriteFile("Kivo.ini.bak2", GOOD);
    WriteFile("Kivo.ini", GOOD);
    ImportCounter<decltype(&CreateDirectoryA)> folders{"kernel32.dll", "CreateDirectoryA"};
    ImportCounter<decltype(&SHGetFolderPathA)> shell{"shell32.dll", "SHGetFolderPathA"};
    ASSERT_TRUE(folders.Hooked() && shell.Hooked());
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_NOT_OFFERED);
    EXPECT_EQ(folders.Count(), 0);
    EXPECT_EQ(shell.Count(), 0);
}

TEST_F(ChangeTest, NothingIsOfferedForAFileWithItsItemsAHeldFileOrBackupsWithoutItems)
{
    static const AskCase yes = {"Yes", true, NULL, RESTORE_DONE};
    g_ask = &yes;
    g_asked = 0;
    WriteFile("Kivo.ini.bak", GOOD);
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_NOT_OFFERED) << "no Kivo.ini at all";
    WriteFile("Kivo.ini", Replace(GOOD, "-x", "-changed"));
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_NOT_OFFERED) << "a file holding the backup's items";
    WriteFile("Kivo.ini", std::string(64, '\0'));
    {
        Holder holder(INI);
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_NOT_OFFERED) << "a held file";
    }
    // The newest backup holding a section is the file as the user last kept it.
    WriteFile("Kivo.ini.bak", "[Kivo]\r\nmenu=0\r\n");
    WriteFile("Kivo.ini.bak3", GOOD);
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_NOT_OFFERED) << "a newest backup without items";
    EXPECT_EQ(g_asked, 0);
    // One cut to nothing is no such file.
    WriteFile("Kivo.ini.bak", std::string(64, '\0'));
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_DONE) << "a file of zeros";
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
}

// ---- A damaged file over several runs ------------------------------------------

// A file that lost most of its items (cut inside a section, or only [Kivo]
// left) over several runs: its backups are never all replaced by it. The
// start asks, naming every backup; once the user keeps the file its backups
// rotate, and the generation with the most items stays. Without the user's
// word (the file damaged after the start) nothing rotates, and that is told.
struct DamagedCase : Case {
    std::string damaged;
    bool asked;             // the start asks, and the user keeps the file
};

std::string Items(int count, const char *line = "-x")
{
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    for (int i = 0; i < count; i++)
        ini += "[item " + std::to_string(i) + "]\r\ncmd=tool" + std::to_string(i) + ".exe\r\nline=" + line + "\r\n";
    return ini;
}

class DamagedFileTest : public ChangeTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, KeepsAWholeGenerationOverManyRuns)
{
    const DamagedCase &c = GetParam();
    static const AskCase keep = {"Keep", false, NULL, RESTORE_DECLINED};
    g_ask = &keep;
    WriteFile("Kivo.ini.bak", Items(30));
    WriteFile("Kivo.ini.bak2", Items(29));
    WriteFile("Kivo.ini", c.damaged);
    for (int run = 0; run < 5; run++) {
        SCOPED_TRACE(run);
        ForgetBackups();
        g_notices.clear();
        g_asked = 0;
        g_question.clear();
        if (c.asked) {
            // Asked once, naming every backup with its date and items; once
            // the file is kept, it is the newest backup and nothing asks.
            EXPECT_EQ(OfferRestore(INI, Answer), run == 0 ? RESTORE_DECLINED : RESTORE_NOT_OFFERED);
            EXPECT_EQ(g_asked, run == 0 ? 1 : 0);
            if (run == 0) {
                for (const char *name : {"Kivo.ini.bak", "Kivo.ini.bak2"}) {
                    EXPECT_NE(g_question.find(FullPath(name) + " 恢复（" + DateOf(name)), std::string::npos)
                        << g_question;
                }
            }
        }
        BackUpBeforeChange(INI, NOON + run * DAY);
        bool whole = false;
        for (int rank = 1; rank <= BACKUP_COUNT; rank++)
            whole = whole || ReadFile(BackupName("Kivo.ini", rank).c_str()) == Items(30);
        EXPECT_TRUE(whole) << "the generation with the most items is gone";
        if (!c.asked) {
            EXPECT_EQ(ReadFile("Kivo.ini.bak"), Items(30));
            EXPECT_EQ(ReadFile("Kivo.ini.bak2"), Items(29));
            ASSERT_EQ(g_notices.size(), 1u);
            EXPECT_NE(g_notices[0].find(FullPath(INI)), std::string::npos) << g_notices[0];
        }
    }
    EXPECT_EQ(ReadFile("Kivo.ini"), c.damaged);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::Values(
    DamagedCase{"CutInsideASectionKept", Items(30).substr(0, Items(18).size() - 5), true},
    DamagedCase{"CutInsideASectionAfterTheStart", Items(30).substr(0, Items(18).size() - 5), false},
    DamagedCase{"OnlyTheApplicationSectionKept", "[Kivo]\r\nmenu=0\r\n", true},
    DamagedCase{"OnlyTheApplicationSectionAfterTheStart", "[Kivo]\r\nmenu=0\r\n", false}), CaseName());

TEST_F(ChangeTest, AFileHoldingOnlyTheApplicationSectionIsOfferedTheBackups)
{
    static const AskCase yes = {"Yes", true, NULL, RESTORE_DONE};
    g_ask = &yes;
    g_asked = 0;
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n");
    WriteFile("Kivo.ini.bak", GOOD);
    EXPECT_EQ(OfferRestore(INI, Answer), RESTORE_DONE);
    EXPECT_EQ(g_asked, 1);
    EXPECT_NE(g_question.find("没有任何项目"), std::string::npos) << g_question;
    EXPECT_EQ(ReadFile("Kivo.ini"), GOOD);
}
