// Launching items: real child processes (the recorder tool writes down how it
// was started), the counters in a real settings file, the failure notice.
#include "recorder_support.h"
#include "shortcut_support.h"
#include "import_counter.h"
#include "catalogue/records.h"
#include "launcher/launch.h"
#include "finding/find.h"
#include "settings/settings_change.h"
#include "settings/notices.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vector>

namespace {

const char kIni[] = ".\\Kivo.ini";

const char MARK_NAME[] = "KIVO_LAUNCHER_MARK";
const char MARK_VALUE[] = "launcher-1";

std::string EnvValue(const char *name)
{
    std::vector<char> buf(32768);
    DWORD n = GetEnvironmentVariableA(name, buf.data(), (DWORD)buf.size());
    return std::string(buf.data(), n < buf.size() ? n : 0);
}

// Variables the platform adds to any block it starts a child with.
bool AddedByPlatform(const std::string &entry)
{
    std::string name = Upper(entry.substr(0, entry.find('=', 1)));
    return name == "SYSTEMROOT" || name == "SYSTEMDRIVE" || name.compare(0, 4, "WINE") == 0;
}

// Each test gets its own copy of the recorder, so each has its own record file.
class LaunchTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        char full[MAX_PATH];
        GetLongPathNameA(dir_.c_str(), full, MAX_PATH);
        dir_ = full;
        savedPath_ = EnvValue("PATH");
        SetEnvironmentVariableA(MARK_NAME, MARK_VALUE);
        rec_ = PlaceRecorderIn("bin", "rec.exe");
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("PATH", savedPath_.c_str());
        SetEnvironmentVariableA(MARK_NAME, NULL);
        TempDirTest::TearDown();
        RemoveFolderOnceFree();
    }
    std::string PlaceRecorderIn(const char *folder, const char *name)
    {
        std::string to = dir_ + "\\" + folder;
        CreateDirectoryA(to.c_str(), NULL);
        to += std::string("\\") + name;
        PlaceRecorder(to);
        return to;
    }
    // Fills in the folders of a case text.
    std::string Expand(const char *text) const
    {
        std::string s = Replace(text, "{rec}", rec_);
        s = Replace(s, "{dir}", dir_);
        return Replace(s, "{PATH}", savedPath_);
    }
    // An item of that name running cmd with line, the case's folders filled in.
    Item *ItemRunning(const char *name, const char *cmd, const char *line = NULL)
    {
        Item *item = MakeItem(name);
        item->cmd = cmd ? CopyText(Expand(cmd).c_str()) : NULL;
        item->line = line ? CopyText(Expand(line).c_str()) : NULL;
        return item;
    }
    // Starts the item, waits for the child it started and reads its record.
    Record LaunchAndRead(Item *item, const std::string &recorder)
    {
        HANDLE process = NULL;
        LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), &process);
        EXPECT_TRUE(outcome.started) << outcome.notice;
        EXPECT_EQ(outcome.notice, "");
        EXPECT_NE(process, (HANDLE)NULL);
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
            DWORD code = 99;
            GetExitCodeProcess(process, &code);
            EXPECT_EQ(code, 0u) << "recorder failed";
            CloseHandle(process);
        }
        return ReadRecord(recorder);
    }
    // For children the shell started: no handle, so wait for the record with a
    // deadline, then for the process it names.
    Record AwaitRecord(const std::string &recorder)
    {
        Record r = ReadRecord(recorder);
        HANDLE process = r.found ? OpenProcess(SYNCHRONIZE, FALSE, r.pid) : NULL;
        if (process) {
            WaitForSingleObject(process, 30000);
            CloseHandle(process);
        }
        return r;
    }
    std::string rec_, savedPath_;
};

// ---------------------------------------------------------------------------
// Directory part of a command

struct DirCase : Case {
    const char *file;
    const char *dir;
};

class DirNameTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirNameTest, GivesTheDirectory)
{
    const DirCase &c = GetParam();
    EXPECT_EQ(DirName(c.file), c.dir) << (c.file ? c.file : "(null)");
}

const DirCase DIR_CASES[] = {
    {"Missing", NULL, "."},
    {"Empty", "", "."},
    {"NoSeparator", "notepad.exe", "."},
    {"Backslash", "dir\\a.exe", "dir"},
    {"Slash", "dir/a.exe", "dir"},
    {"MixedSeparators", "d1\\d2/a.exe", "d1\\d2"},
    {"TrailingSeparatorsIgnored", "dir\\sub\\\\/", "dir"},
    {"TrailingSeparatorNoOtherGivesDot", "dir\\", "."},
    {"RunBeforeBaseShrinks", "dir\\\\\\a.exe", "dir"},
    {"InnerRunShrinksToFirst", "d1/\\\\d2\\a.exe", "d1/d2"},
    {"RootBackslash", "\\a.exe", "\\"},
    {"RootSlash", "/a.exe", "/"},
    {"ThreeLeadingShrink", "\\\\\\a.exe", "\\"},
    {"ThreeLeadingShrinkInPath", "\\\\\\x\\a.exe", "\\x"},
    {"TwoDifferentLeadingShrink", "\\/x\\a.exe", "\\x"},
    {"DriveRoot", "C:\\a.exe", "C:\\"},
    {"DriveRootSlash", "C:/a.exe", "C:/"},
    {"DriveRelative", "C:a.exe", "C:."},
    {"BareDrive", "C:", "."},
    {"DriveAndRootOnly", "C:\\", "C:\\"},
    {"DriveAndSeparatorsOnly", "C:\\\\\\", "C:\\"},
    {"DriveTwoSeparatorsShrink", "C:\\\\dir\\\\a.exe", "C:\\dir"},
    {"DrivePath", "C:\\dir\\sub\\a.exe", "C:\\dir\\sub"},
    {"DriveRelativePath", "C:dir\\a.exe", "C:dir"},
    {"AnyFirstCharacterMakesADrive", "1:x", "1:."},
    {"ColonAfterSeparatorIsNoDrive", "\\:x", "\\"},
    {"Unc", "\\\\server\\share\\a.exe", "\\\\server\\share"},
    {"UncSlashes", "//server/share/a.exe", "//server/share"},
    {"UncInnerRunShrinks", "\\\\server\\\\share\\\\a.exe", "\\\\server\\share"},
    {"UncServerOnly", "\\\\server", "\\\\"},
    {"TwoBackslashes", "\\\\", "\\\\"},
    {"TwoSlashes", "//", "//"},
    {"TwoDifferentSeparators", "\\/", "\\"},
    {"OneSeparator", "\\", "\\"},
    {"SeparatorsOnly", "///", "/"},
    {"SeparatorsOnlyMixed", "/\\\\", "/"},
    {"QuoteIsNotSpecial", "\"C:\\a b\\x.exe\"", "\"C:\\a b"},
    // 0x95 0x5C is one GBK character (U+661E): its trail byte is no separator.
    {"DoubleByteTrailNoSeparator", "\x95\x5c.exe", "."},
    {"DoubleByteFolder", "\x95\x5c\\a.exe", "\x95\x5c"},
    {"DoubleByteInPath", "C:\\d\\\x95\x5c\\a.exe", "C:\\d\\\x95\x5c"},
    {"DoubleByteLastInFolder", "d\\\x95\x5c\\\\x", "d\\\x95\x5c"},
    {"DoubleByteBeforeSeparator", "\xb1\xed\\a.exe", "\xb1\xed"},
};

INSTANTIATE_TEST_SUITE_P(Rules, DirNameTest, ::testing::ValuesIn(DIR_CASES), CaseName());

TEST(DirNameTest, TrailByteCaseIsARealDoubleByteCharacter)
{
    ASSERT_TRUE(IsDBCSLeadByteEx(936, 0x95));
    WCHAR wide[4] = {0};
    ASSERT_EQ(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, "\x95\x5c", 2, wide, 4), 1);
    EXPECT_EQ(wide[0], 0x661E);
}

// ---------------------------------------------------------------------------
// Pieces of a launch that need no child

TEST(ComposeCommandLineTest, CommandSpaceParameters)
{
    EXPECT_EQ(ComposeCommandLine("a.exe", "-x y"), "a.exe -x y");
    EXPECT_EQ(ComposeCommandLine("a.exe", NULL), "a.exe ");
    EXPECT_EQ(ComposeCommandLine("\"C:\\a b\\c.exe\"", ""), "\"C:\\a b\\c.exe\" ");
}

TEST(ComposeCommandLineTest, LongestValuesAreKeptWhole)
{
    std::string cmd(1023, 'c'), line(1023, 'l');
    std::string composed = ComposeCommandLine(cmd.c_str(), line.c_str());
    EXPECT_EQ(composed, cmd + " " + line);
}

struct EnvCase : Case {
    const char *env;
    std::string block;   // expected bytes; empty: no block
};

class EnvironmentBlockTest : public ::testing::TestWithParam<EnvCase> {
protected:
    void SetUp() override { SetEnvironmentVariableA(MARK_NAME, MARK_VALUE); }
    void TearDown() override { SetEnvironmentVariableA(MARK_NAME, NULL); }
};

TEST_P(EnvironmentBlockTest, Builds)
{
    const EnvCase &c = GetParam();
    std::vector<char> block(3, 'x');
    ASSERT_TRUE(BuildEnvironmentBlock(c.env, &block));
    EXPECT_EQ(std::string(block.begin(), block.end()), c.block);
}

const EnvCase ENV_CASES[] = {
    {"Absent", NULL, ""},
    {"Empty", "", ""},
    {"BeginsWithSeparator", "|A=1", ""},
    {"OneEntry", "A=1", std::string("A=1\0\0", 5)},
    {"TwoEntries", "A=1|B=2", std::string("A=1\0B=2\0\0", 9)},
    {"EmptyPieceKeptForThePlatform", "A=1||B=2", std::string("A=1\0\0B=2\0\0", 10)},
    {"TrailingSeparator", "A=1|", std::string("A=1\0\0\0", 6)},
    {"Expanded", "M=%KIVO_LAUNCHER_MARK%!", std::string("M=launcher-1!\0\0", 15)},
    {"UnknownNameStays", "M=%KIVO_NO_SUCH_NAME%", std::string("M=%KIVO_NO_SUCH_NAME%\0\0", 23)},
    // 東 is 0x96 0x7C in GBK: its trail byte is no separator.
    {"DoubleByteTrailNoSeparator", "CITY=東京|B=2", std::string("CITY=\x96\x7c\xbe\xa9\0B=2\0\0", 15)},
};

INSTANTIATE_TEST_SUITE_P(Values, EnvironmentBlockTest, ::testing::ValuesIn(ENV_CASES), CaseName());

TEST(EnvironmentBlockFailure, ExpansionBeyondTheBufferGivesNoBlock)
{
    std::string big(20000, 'v');
    SetEnvironmentVariableA("KIVO_BIG", big.c_str());
    std::vector<char> block(3, 'x');
    // Past 65531 characters everywhere; past 32766 the platform itself may refuse.
    EXPECT_FALSE(BuildEnvironmentBlock("A=%KIVO_BIG%%KIVO_BIG%%KIVO_BIG%%KIVO_BIG%", &block));
    EXPECT_TRUE(block.empty());
    SetEnvironmentVariableA("KIVO_BIG", NULL);
}

TEST(EnvironmentBlockFailure, DoubleByteExpansionBeyondTheBufferGivesNoBlock)
{
    SetEnvironmentVariableA("KIVO_BIG", Repeat("東", 20000).c_str());
    std::vector<char> block(3, 'x');
    // 80002 bytes, 40002 wide characters: too long either way it is counted.
    EXPECT_FALSE(BuildEnvironmentBlock("A=%KIVO_BIG%%KIVO_BIG%", &block));
    EXPECT_TRUE(block.empty());
    SetEnvironmentVariableA("KIVO_BIG", NULL);
}

TEST(EnvironmentBlock, LongDoubleByteExpansionKeptWhole)
{
    std::string value = Repeat("東", 10000);
    SetEnvironmentVariableA("KIVO_BIG", value.c_str());
    std::vector<char> block;
    ASSERT_TRUE(BuildEnvironmentBlock("A=%KIVO_BIG%|B=1", &block));
    EXPECT_EQ(std::string(block.begin(), block.end()), "A=" + value + std::string(1, '\0') + "B=1" + std::string(2, '\0'));
    SetEnvironmentVariableA("KIVO_BIG", NULL);
}

TEST(EnvironmentBlockFailure, ExpansionThePlatformRefusesGivesNoBlock)
{
    std::string big(20000, 'v');
    SetEnvironmentVariableA("KIVO_BIG", big.c_str());
    std::vector<char> block;
    bool built = BuildEnvironmentBlock("A=%KIVO_BIG%%KIVO_BIG%", &block);
    // Either refused or whole, never cut.
    if (built)
        EXPECT_EQ(std::string(block.begin(), block.end()), "A=" + big + big + std::string(2, '\0'));
    else
        EXPECT_TRUE(block.empty());
    SetEnvironmentVariableA("KIVO_BIG", NULL);
}

// The notice must fit the 256-byte balloon and never end in half a character.
bool WholeCharacters(const std::string &s)
{
    for (size_t i = 0; i < s.size(); i++)
        if (IsDBCSLeadByteEx(936, (BYTE)s[i]) && ++i == s.size())
            return false;
    return true;
}

struct NoticeCase : Case {
    std::string itemName;
    bool missing;
    std::string notice;
};

class FailureNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(FailureNoticeTest, FitsTheBalloon)
{
    const NoticeCase &c = GetParam();
    std::string notice = FailureNotice(c.missing ? NULL : c.itemName.c_str());
    EXPECT_EQ(notice, c.notice);
    EXPECT_LT(notice.size(), (size_t)NOTICE_SIZE);
    EXPECT_TRUE(WholeCharacters(notice));
}

const NoticeCase NOTICE_CASES[] = {
    {"Named", "记事本", false, "打开 记事本 失败！"},
    {"NoName", "", true, "打开  失败！"},
    {"LongestNameFits", std::string(243, 'n'), false, "打开 " + std::string(243, 'n') + " 失败！"},
    {"LongerNameCut", std::string(300, 'n'), false, "打开 " + std::string(243, 'n') + " 失败！"},
    // 243 bytes end inside the 122nd double-byte character: it goes whole.
    {"CutBeforeHalfCharacter", Repeat("表", 150), false, "打开 " + Repeat("表", 121) + " 失败！"},
    {"CutAfterSingleByte", "a" + Repeat("表", 150), false, "打开 a" + Repeat("表", 121) + " 失败！"},
};

INSTANTIATE_TEST_SUITE_P(Names, FailureNoticeTest, ::testing::ValuesIn(NOTICE_CASES), CaseName());

// With a reason and a path the notice still fits the balloon in whole
// characters: it starts as readers know it, the reason follows whole or cut
// to a third, and the path keeps its end, behind "…" when its start is cut.
struct ReasonCase : Case {
    std::string item, reason, path;
    std::string notice;         // "" where only the rules below are checked
};

class FailureReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasonTest, FitsTheBalloonWithTheReasonAndThePathsEnd)
{
    const ReasonCase &c = GetParam();
    std::string notice = FailureNotice(c.item.c_str(), c.reason, c.path);
    if (!c.notice.empty()) {
        EXPECT_EQ(notice, c.notice);
    }
    EXPECT_LT(notice.size(), (size_t)NOTICE_SIZE);
    EXPECT_TRUE(WholeCharacters(notice)) << notice;
    EXPECT_EQ(notice.rfind("打开 ", 0), 0u) << notice;
    size_t failed = notice.find(" 失败！");
    ASSERT_NE(failed, std::string::npos) << notice;
    std::string afterName = notice.substr(failed + strlen(" 失败！"));
    EXPECT_EQ(c.reason.compare(0, std::min(c.reason.size(), (size_t)30), afterName, 0,
                               std::min(c.reason.size(), (size_t)30)), 0) << "the reason follows at once";
    std::string tail = c.path.substr(c.path.size() - std::min(c.path.size(), (size_t)20));
    EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail) << "the path's end closes the notice";
}

INSTANTIATE_TEST_SUITE_P(Texts, FailureReasonTest, ::testing::Values(
    ReasonCase{"AllWhole", "记事本", "系统找不到指定的文件。", "C:\\工具\\notepad.exe",
               "打开 记事本 失败！系统找不到指定的文件。\r\nC:\\工具\\notepad.exe"},
    ReasonCase{"LongPathKeepsItsEnd", "记事本", "系统找不到指定的文件。", "C:\\" + Repeat("目录\\", 80) + "程序.exe",
               ""},
    ReasonCase{"LongPathOfSingleBytes", "n", "r", "C:\\" + std::string(600, 'p') + "\\x.exe", ""},
    ReasonCase{"LongNameAndLongPathShare", Repeat("名", 150), "原因。", "D:\\" + Repeat("表", 200) + ".exe", ""},
    ReasonCase{"LongReasonCutToAThird", "记事本", Repeat("因", 100), "C:\\a.exe", ""},
    ReasonCase{"AllLongAndDoubleByte", Repeat("名", 200), Repeat("因", 200), Repeat("表", 300) + "尾.exe", ""}),
    CaseName());

// The shell's error numbers, as the system's errors that say the same.
TEST(ShellExecuteErrors, BecomeTheSystemErrorsThatSayTheSame)
{
    const struct {
        INT_PTR shell;
        DWORD error;
    } cases[] = {
        {0, ERROR_NOT_ENOUGH_MEMORY}, {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY}, {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {SE_ERR_PNF, ERROR_PATH_NOT_FOUND}, {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {ERROR_BAD_FORMAT, ERROR_BAD_FORMAT}, {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
        {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION}, {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {SE_ERR_DDETIMEOUT, ERROR_DDE_FAIL}, {SE_ERR_DDEFAIL, ERROR_DDE_FAIL}, {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
        {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellExecuteError(c.shell), c.error) << c.shell;
}

class WorkingDirectoryTest : public TempDirTest {};

TEST_F(WorkingDirectoryTest, PathOrCommandFolderMadeAbsolute)
{
    char cwd[MAX_PATH], dir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    Item item = {};
    item.cmd = (char *)"tools\\a.exe";
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_EQ(std::string(dir), std::string(cwd) + "\\tools");
    item.cmd = (char *)"a.exe";
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_STREQ(dir, cwd);
    item.cmd = NULL;
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_STREQ(dir, cwd);
    item.path = (char *)"work";
    item.cmd = (char *)"C:\\x\\a.exe";
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_EQ(std::string(dir), std::string(cwd) + "\\work");
}

TEST_F(WorkingDirectoryTest, QuotedCommandUsesTheQuotedProgramsFolder)
{
    char dir[MAX_PATH];
    Item item = {};
    item.cmd = (char *)"\"C:\\Program Files\\Kivo Test\\a.exe\" -x";
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_STREQ(dir, "C:\\Program Files\\Kivo Test");
}

TEST_F(WorkingDirectoryTest, DirectoryThatDoesNotFitIsRefused)
{
    char dir[MAX_PATH];
    Item item = {};
    std::string fits = "C:\\" + std::string(MAX_PATH - 4, 'd');      // 259 characters
    item.path = (char *)fits.c_str();
    ASSERT_TRUE(WorkingDirectory(&item, dir));
    EXPECT_EQ(std::string(dir), fits);

    std::string tooLong = fits + "e";
    item.path = (char *)tooLong.c_str();
    EXPECT_FALSE(WorkingDirectory(&item, dir));
    EXPECT_STREQ(dir, "");

    // Short as written, too long once made absolute.
    std::string relative(MAX_PATH - 5, 'r');
    item.path = (char *)relative.c_str();
    EXPECT_FALSE(WorkingDirectory(&item, dir));

    std::string cmd = "C:\\" + std::string(300, 'd') + "\\a.exe";
    item.path = NULL;
    item.cmd = (char *)cmd.c_str();
    EXPECT_FALSE(WorkingDirectory(&item, dir));
}

// ---------------------------------------------------------------------------
// Real children

const char ABSENT[] = "<absent>";

struct ChildCase : Case {
    const char *cmd;                    // {rec}: the recorder copy in {dir}\bin
    std::string line;                   // ABSENT or the parameters
    const char *path;                   // NULL: absent
    const char *env;                    // NULL: absent
    std::string wantLine;
    const char *wantDir;
    bool ownBlock;                      // the child must see only the listed variables
    std::vector<std::string> present;   // NAME=value
    std::vector<std::string> absent;    // NAME
};

class ChildTest : public LaunchTest, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(ChildTest, StartsAsConfigured)
{
    const ChildCase &c = GetParam();
    CreateDirectoryA("work", NULL);
    Item *item = ItemRunning("Rec", c.cmd, c.line == ABSENT ? NULL : c.line.c_str());
    item->path = c.path ? CopyText(Expand(c.path).c_str()) : NULL;
    item->env = c.env ? CopyText(c.env) : NULL;

    Record r = LaunchAndRead(item, rec_);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.commandLine, Expand(c.wantLine.c_str()));
    EXPECT_EQ(Upper(r.directory), Upper(Expand(c.wantDir)));
    for (const std::string &entry : c.present) {
        std::string name = entry.substr(0, entry.find('='));
        EXPECT_EQ(r.Value(name), Expand(entry.substr(name.size() + 1).c_str())) << name;
    }
    for (const std::string &name : c.absent)
        EXPECT_FALSE(r.Has(name)) << name;
    if (c.ownBlock) {
        for (const std::string &entry : r.env) {
            std::string name = entry.substr(0, entry.find('=', 1));
            bool listed = false;
            for (const std::string &want : c.present)
                listed |= Upper(want.substr(0, want.find('='))) == Upper(name);
            EXPECT_TRUE(listed || AddedByPlatform(entry)) << "unexpected in the child: " << entry;
        }
    } else {
        EXPECT_EQ(r.Value(MARK_NAME), MARK_VALUE) << "inherited environment expected";
    }
}

const std::string LONG_LINE = Repeat("0123456789", 200) + " \"" + Repeat("表", 100) + "\"";

const ChildCase CHILD_CASES[] = {
    {"LineAbsent", "{rec}", ABSENT, NULL, NULL, "{rec} ", "{dir}\\bin", false, {}, {}},
    {"LinePresent", "{rec}", "one \"two three\"  four", NULL, NULL, "{rec} one \"two three\"  four", "{dir}\\bin", false, {}, {}},
    {"RelativeCommand", "bin\\rec.exe", "-r", NULL, NULL, "bin\\rec.exe -r", "{dir}\\bin", false, {}, {}},
    {"QuotedCommand", "\"{rec}\"", "-q", NULL, NULL, "\"{rec}\" -q", "{dir}\\bin", false, {}, {}},
    {"PathSet", "{rec}", ABSENT, "{dir}\\work", NULL, "{rec} ", "{dir}\\work", false, {}, {}},
    {"RelativePath", "{rec}", ABSENT, "work", NULL, "{rec} ", "{dir}\\work", false, {}, {}},
    {"LongerThanAPath", "{rec}", LONG_LINE, NULL, NULL, "{rec} " + LONG_LINE, "{dir}\\bin", false, {}, {}},
    {"EnvTwoEntries", "{rec}", ABSENT, NULL, "KIVO_A=1|KIVO_B=two words", "{rec} ", "{dir}\\bin", true,
     {"KIVO_A=1", "KIVO_B=two words"}, {MARK_NAME, "PATH", "TEMP"}},
    {"EnvBeginsWithSeparator", "{rec}", ABSENT, NULL, "|KIVO_C=3", "{rec} ", "{dir}\\bin", false, {}, {"KIVO_C"}},
    {"EnvEmptyPieceEndsBlock", "{rec}", ABSENT, NULL, "KIVO_A=1||KIVO_B=2", "{rec} ", "{dir}\\bin", true,
     {"KIVO_A=1"}, {"KIVO_B", MARK_NAME}},
    {"EnvExtendsPath", "{rec}", ABSENT, NULL, "PATH=%PATH%;C:\\bin", "{rec} ", "{dir}\\bin", true,
     {"PATH={PATH};C:\\bin"}, {MARK_NAME}},
    {"EnvExpandsLauncherVariables", "{rec}", ABSENT, NULL, "KIVO_M=<%KIVO_LAUNCHER_MARK%>", "{rec} ", "{dir}\\bin", true,
     {"KIVO_M=<launcher-1>"}, {MARK_NAME}},
    {"EnvDoubleByteValue", "{rec}", ABSENT, NULL, "CITY=東京|KIVO_B=2", "{rec} ", "{dir}\\bin", true,
     {"CITY=東京", "KIVO_B=2"}, {MARK_NAME}},
};

INSTANTIATE_TEST_SUITE_P(Items, ChildTest, ::testing::ValuesIn(CHILD_CASES), CaseName());

// The show command an item carries, by its number.
struct ShowCase : Case {
    int show;
};

class ShowTest : public LaunchTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowTest, ChildGetsTheShowCommand)
{
    Item *item = ItemRunning("Rec", "{rec}");
    item->show = (signed char)GetParam().show;
    Record r = LaunchAndRead(item, rec_);
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.flags & STARTF_USESHOWWINDOW);
    EXPECT_EQ(r.show, (WORD)(SHORT)GetParam().show);
}

// 12 has no show command of its own and is passed on; negative values widen with their sign.
const ShowCase SHOW_CASES[] = {
    {"0", SW_HIDE}, {"1", SW_SHOWNORMAL}, {"3", SW_SHOWMAXIMIZED}, {"5", SW_SHOW}, {"7", SW_SHOWMINNOACTIVE},
    {"11", SW_FORCEMINIMIZE}, {"12", 12}, {"Minus1", -1}, {"Minus128", -128},
};

INSTANTIATE_TEST_SUITE_P(Values, ShowTest, ::testing::ValuesIn(SHOW_CASES), CaseName());

TEST_F(LaunchTest, BareNameFoundOnSearchPathStartsInLaunchersFolder)
{
    std::string found = PlaceRecorderIn("onpath", "kivorec.exe");
    SetEnvironmentVariableA("PATH", (dir_ + "\\onpath;" + savedPath_).c_str());
    Item *item = ItemRunning("Rec", "kivorec.exe", "-p");
    Record r = LaunchAndRead(item, found);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.commandLine, "kivorec.exe -p");
    EXPECT_EQ(Upper(r.directory), Upper(dir_));
}

// Opens .txt files with the recorder for the test's run: in the user's classes,
// and in the merged classes root where that does not show them (Wine 8 does not
// merge the user's classes). Earlier values are put back afterwards.
class TextAssociation {
public:
    explicit TextAssociation(const std::string &command)
    {
        Set(HKEY_CURRENT_USER, "Software\\Classes\\", command, &user_);
        char seen[64] = "";
        LONG size = sizeof seen;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", seen, &size) != ERROR_SUCCESS || strcmp(seen, PROG_ID) != 0)
            Set(HKEY_CLASSES_ROOT, "", command, &merged_);
    }
    ~TextAssociation()
    {
        Restore(HKEY_CURRENT_USER, "Software\\Classes\\", user_);
        Restore(HKEY_CLASSES_ROOT, "", merged_);
    }

private:
    static constexpr const char *PROG_ID = "KivoTest.txt";
    struct Saved {
        bool set = false, existed = false, had = false;
        std::string old;
    };
    static void Set(HKEY root, const std::string &base, const std::string &command, Saved *saved)
    {
        HKEY key;
        saved->existed = RegOpenKeyExA(root, (base + ".txt").c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (saved->existed)
            RegCloseKey(key);
        char old[256] = "";
        LONG size = sizeof old;
        saved->had = RegQueryValueA(root, (base + ".txt").c_str(), old, &size) == ERROR_SUCCESS && old[0];
        saved->old = old;
        saved->set = RegSetValueA(root, (base + ".txt").c_str(), REG_SZ, PROG_ID, 0) == ERROR_SUCCESS;
        RegSetValueA(root, (base + PROG_ID + "\\shell\\open\\command").c_str(), REG_SZ, command.c_str(), 0);
    }
    static void Restore(HKEY root, const std::string &base, const Saved &saved)
    {
        if (!saved.set)
            return;
        RegDeleteTreeA(root, (base + PROG_ID).c_str());
        if (!saved.existed) {
            RegDeleteTreeA(root, (base + ".txt").c_str());
            return;
        }
        HKEY key;
        if (RegOpenKeyExA(root, (base + ".txt").c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (saved.had)
            RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE *)saved.old.c_str(), (DWORD)saved.old.size() + 1);
        else
            RegDeleteValueA(key, NULL);
        RegCloseKey(key);
    }
    Saved user_, merged_;
};

TEST_F(LaunchTest, DataFileOpensThroughTheShellAndCounts)
{
    TextAssociation association("\"" + rec_ + "\" \"%1\"");
    WriteFile("notes.txt", "hello");
    Item *item = ItemRunning("Notes", "{dir}\\notes.txt");
    item->time = 2;

    HANDLE process = (HANDLE)1;
    LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), &process);
    ASSERT_TRUE(outcome.started) << outcome.notice;
    EXPECT_EQ(process, (HANDLE)NULL);
    Record r = AwaitRecord(rec_);
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.commandLine.find(dir_ + "\\notes.txt"), std::string::npos) << r.commandLine;
    EXPECT_EQ(Key("Notes", "time"), "3");
    EXPECT_NE(Key("Notes", "last"), "<absent>");
    EXPECT_EQ(outcome.notice, "");
}

// ---------------------------------------------------------------------------
// Counters in the settings file

class CounterTest : public LaunchTest {};

TEST_F(CounterTest, SuccessCountsAndStampsOnlyThoseTwoKeys)
{
    WriteFile("Kivo.ini", "[Rec]\r\ncmd=old command\r\nline=old line\r\ntime=41\r\nlast=5\r\nother=kept\r\n");
    Item *item = ItemRunning("Rec", "{rec}", "new line");
    item->time = 41;
    item->last = 5;
    time_t before = time(NULL);
    Record r = LaunchAndRead(item, rec_);
    time_t after = time(NULL);
    ASSERT_TRUE(r.found);

    EXPECT_EQ(item->time, 42);
    EXPECT_GE(item->last, (int)before);
    EXPECT_LE(item->last, (int)after);
    EXPECT_EQ(Key("Rec", "time"), "42");
    EXPECT_EQ(Key("Rec", "last"), std::to_string(item->last));
    EXPECT_EQ(Key("Rec", "cmd"), "old command");
    EXPECT_EQ(Key("Rec", "line"), "old line");
    EXPECT_EQ(Key("Rec", "other"), "kept");
}

TEST_F(CounterTest, DeletedSectionIsRecreatedWithJustTheCounters)
{
    WriteFile("Kivo.ini", "[Other]\r\ncmd=x\r\n");
    Item *item = ItemRunning("Gone", "{rec}", "-g");
    item->time = 41;
    item->env = CopyText("KIVO_A=1");
    ASSERT_TRUE(LaunchAndRead(item, rec_).found);

    char section[1024];
    DWORD n = GetPrivateProfileSectionA("Gone", section, sizeof section, ".\\Kivo.ini");
    EXPECT_EQ(std::string(section, n), "time=42" + std::string(1, '\0') + "last=" + std::to_string(item->last) +
                                           std::string(1, '\0'));
    EXPECT_EQ(Key("Other", "cmd"), "x");
}

TEST_F(CounterTest, ItemWithoutNameRecordsNothing)
{
    Item *item = ItemRunning(NULL, "{rec}", "-n");
    ASSERT_TRUE(LaunchAndRead(item, rec_).found);
    EXPECT_EQ(GetFileAttributesA("Kivo.ini"), INVALID_FILE_ATTRIBUTES);
}

TEST(RecordLaunchTest, CounterStopsAtItsLargestValue)
{
    Item item = {};
    item.time = INT_MAX;
    RecordLaunch(&item, 1234, ".\\never-written.ini");
    EXPECT_EQ(item.time, INT_MAX);
    EXPECT_EQ(item.last, 1234);
}

// Written without reading the file first.
struct CounterCase : Case {
    const char *before;     // the item's section as the file holds it before the launch
    int time;               // the record's count before the launch
};

class LaunchCounters : public TempDirTest, public ::testing::WithParamInterface<CounterCase> {
};

TEST_P(LaunchCounters, AreWrittenWithoutReadingTheFile)
{
    const CounterCase &c = GetParam();
    WriteFile("Kivo.ini", std::string("[Kivo]\r\nmenu=0\r\n[项目]\r\ncmd=a.exe\r\n") + c.before + "[next]\r\ntime=3\r\n");
    Item *item = MakeItem("项目");
    item->time = c.time;
    ProfileReads reads;
    ImportCounter<decltype(&WritePrivateProfileStringA)> writes("kernel32.dll", "WritePrivateProfileStringA");
    ASSERT_TRUE(reads.Hooked() && writes.Hooked());
    RecordLaunch(item, 1800000000, kIni);
    // No value read before the writes, only the copy's last section; the
    // copy's bytes show it whole, so nothing is read back.
    EXPECT_EQ(reads.sections.Count(), 1);
    EXPECT_EQ(reads.strings.Count(), 0);
    EXPECT_EQ(reads.ints.Count(), 0);
    EXPECT_EQ(writes.Count(), 2);

    EXPECT_EQ(Key("项目", "time"), std::to_string(c.time + 1));
    EXPECT_EQ(Key("项目", "last"), "1800000000");
    EXPECT_EQ(Key("项目", "cmd"), "a.exe");
    EXPECT_EQ(Key("next", "time"), "3");
    Item *back = ReadItem("项目", kIni);
    EXPECT_EQ(back->time, c.time + 1);
    EXPECT_EQ(back->last, 1800000000);
}

const CounterCase kCounterCases[] = {
    {"NeverLaunched", "", 0},
    {"Counted", "time=4\r\nlast=1700000000\r\n", 4},
    {"HandWritten", "Time = 4 \r\nLAST=\"1700000000\"\r\n", 4},
    {"SameSecondAsTheLast", "time=4\r\nlast=1800000000\r\n", 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, LaunchCounters, ::testing::ValuesIn(kCounterCases), CaseName());

// ---------------------------------------------------------------------------
// Failures: nothing started, nothing counted, the notice in the balloon

struct FailureCase : Case {
    const char *itemName;
    std::string cmd;                    // empty: absent
    const char *line;
    std::string path;
    const char *env;
    DWORD error;                        // the system's reason told; 0: Kivo's own
    const char *says;                   // Kivo's own reason
    std::string shown;                  // the path the notice ends with; "" for none
};

class FailureTest : public LaunchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ShowsTheNoticeAndCountsNothing)
{
    const FailureCase &c = GetParam();
    SetEnvironmentVariableA("KIVO_BIG", std::string(20000, 'v').c_str());
    WriteFile("notes.kivo-none", "a document no program opens");
    WriteFile("Kivo.ini", "[Rec]\r\ntime=7\r\n");
    Item *item = ItemRunning(c.itemName, c.cmd.empty() ? NULL : c.cmd.c_str(), c.line);
    item->path = c.path.empty() ? NULL : CopyText(c.path.c_str());
    item->env = c.env ? CopyText(c.env) : NULL;
    item->time = 7;

    HANDLE process = (HANDLE)1;
    LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), &process);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(process, (HANDLE)NULL);
    // The text readers recognise, then why, then where.
    std::string reason = c.error ? SystemErrorText(c.error) : std::string(c.says);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(outcome.reason, reason);
    std::string shown = Expand(c.shown.c_str());
    EXPECT_EQ(outcome.path, shown);
    std::string head = std::string("打开 ") + (c.itemName ? c.itemName : "") + " 失败！" + reason;
    EXPECT_EQ(outcome.notice.substr(0, head.size()), head);
    std::string end = shown.size() > 40 ? shown.substr(shown.size() - 40) : shown;
    EXPECT_EQ(outcome.notice.substr(outcome.notice.size() - end.size()), end) << outcome.notice;
    EXPECT_EQ(outcome.notice.size() == head.size(), shown.empty()) << outcome.notice;
    EXPECT_LT(outcome.notice.size(), (size_t)NOTICE_SIZE);
    EXPECT_TRUE(WholeCharacters(outcome.notice));
    EXPECT_EQ(item->time, 7);
    EXPECT_EQ(Key("Rec", "time"), "7");
    EXPECT_EQ(Key("Rec", "last"), "<absent>");
    EXPECT_FALSE(Recorded(rec_));
    SetEnvironmentVariableA("KIVO_BIG", NULL);
}

const char *const NO_COMMAND = "没有填写命令。";
const char *const FOLDER_TOO_LONG = "工作目录的路径太长。";

const FailureCase FAILURE_CASES[] = {
    {"NoCommand", "Rec", "", "{rec}", "", NULL, 0, NO_COMMAND, ""},
    {"NoCommandNoName", NULL, "", "{rec}", "", NULL, 0, NO_COMMAND, ""},
    {"NothingToOpen", "Rec", "{dir}\\missing.exe", NULL, "", NULL, ERROR_FILE_NOT_FOUND, NULL, "{dir}\\missing.exe"},
    {"NoProgramForTheDocument", "Rec", "{dir}\\notes.kivo-none", NULL, "", NULL, ERROR_NO_ASSOCIATION, NULL,
     "{dir}\\notes.kivo-none"},
    {"PathTooLong", "Rec", "{rec}", NULL, "C:\\" + std::string(300, 'p'), NULL, 0, FOLDER_TOO_LONG,
     "C:\\" + std::string(300, 'p')},
    {"PathTooLongOnceAbsolute", "Rec", "{rec}", NULL, std::string(MAX_PATH - 5, 'p'), NULL, 0, FOLDER_TOO_LONG,
     std::string(MAX_PATH - 5, 'p')},
    {"CommandFolderTooLong", "Rec", "{dir}\\" + std::string(MAX_PATH, 'd') + "\\rec.exe", NULL, "", NULL, 0,
     FOLDER_TOO_LONG, "{dir}\\" + std::string(MAX_PATH, 'd') + "\\rec.exe"},
    {"EnvironmentTooLarge", "Rec", "{rec}", NULL, "", "A=%KIVO_BIG%%KIVO_BIG%%KIVO_BIG%%KIVO_BIG%", 0,
     "环境变量展开后太长，或无法展开。", ""},
};

INSTANTIATE_TEST_SUITE_P(Items, FailureTest, ::testing::ValuesIn(FAILURE_CASES), CaseName());

TEST_F(LaunchTest, NoCommandWithoutAProcessToHandBackGivesTheNotice)
{
    Item *item = ItemRunning("编辑器", NULL, "{rec}");
    EXPECT_EQ(StartItem(item, SETTINGS_FILE, (int)time(NULL)).notice, "打开 编辑器 失败！没有填写命令。");
    EXPECT_FALSE(Recorded(rec_));
}

TEST_F(LaunchTest, LongNameNoticeIsCutToFitTheBalloon)
{
    std::string name = Repeat("表", 200);
    Item *item = ItemRunning(name.c_str(), NULL);
    std::string notice = StartItem(item, SETTINGS_FILE, (int)time(NULL)).notice;
    EXPECT_EQ(notice, "打开 " + Repeat("表", 114) + " 失败！没有填写命令。");
    EXPECT_LT(notice.size(), (size_t)NOTICE_SIZE);
}

// ---------------------------------------------------------------------------
// What the find window adds: the text an item was chosen for, starts as
// administrator, Start menu shortcuts, and the program's file for Explorer

// The text kept with the item in the same change as its counters (one
// replacing move); the others chosen for the same text give it up, a
// section gone from the file since the load is not made again.
TEST_F(LaunchTest, TheChosenTextIsKeptInTheSameChangeAsTheCounters)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[a]\r\ncmd=a.exe\r\nchosen=no|x\r\n[b]\r\ncmd=b.exe\r\nchosen=jsb\r\n"
                          "[c]\r\ncmd=c.exe\r\nchosen=no\r\n[gone]\r\ncmd=g.exe\r\nchosen=no|y\r\n");
    Catalogue *cat = (Catalogue *)calloc(1, sizeof(Catalogue));
    ASSERT_TRUE(LoadCatalogue(cat, kIni));
    Item *a = cat->items[0], *b = cat->items[1], *c = cat->items[2], *gone = cat->items[3];
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[a]\r\ncmd=a.exe\r\nchosen=no|x\r\n[b]\r\ncmd=b.exe\r\nchosen=jsb\r\n"
                          "[c]\r\ncmd=c.exe\r\nchosen=no\r\n");
    RecordLaunch(a, 1700000000, kIni);      // the run's first change, which backs the file up
    ImportCounter<decltype(&MoveFileExA)> moves("kernel32.dll", "MoveFileExA");
    ASSERT_TRUE(moves.Hooked());
    LaunchChoice choice = {"No", cat};
    RecordLaunch(b, 1800000000, kIni, &choice);
    EXPECT_EQ(moves.Count(), 1) << "not one change";
    EXPECT_EQ(Key("b", "time"), "1");
    EXPECT_EQ(Key("b", "last"), "1800000000");
    EXPECT_EQ(Key("b", "chosen"), "no|jsb");
    EXPECT_EQ(Key("a", "chosen"), "x");
    EXPECT_EQ(Key("c", "chosen"), "<absent>");
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Kivo", "a", "b", "c"})) << "a deleted section came back";
    EXPECT_STREQ(b->chosen, "no|jsb");
    EXPECT_STREQ(a->chosen, "x");
    EXPECT_TRUE(c->chosen == NULL);
    EXPECT_STREQ(gone->chosen, "y");
    free(cat);
}

// The counters and the choice stay in memory when the file refuses them,
// and the failure is told once a run, as for the counters alone.
TEST_F(LaunchTest, AChoiceTheFileRefusesIsToldAndKeptInMemory)
{
    std::vector<std::string> told;
    static std::vector<std::string> *s_told;
    s_told = &told;
    SetSettingsNoticeSink([](const char *text) { s_told->push_back(text); });
    ForgetToldNotices();
    WriteFile("Kivo.ini", "[a]\r\ncmd=a.exe\r\n");
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_READONLY);
    Item *a = MakeItem("a");
    LaunchChoice choice = {"ab", NULL};
    RecordLaunch(a, 1800000000, kIni, &choice);
    SetFileAttributesA("Kivo.ini", FILE_ATTRIBUTE_NORMAL);
    SetSettingsNoticeSink(NULL);
    EXPECT_EQ(Key("a", "chosen"), "<absent>");
    EXPECT_STREQ(a->chosen, "ab");
    EXPECT_EQ(a->time, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Kivo.ini"), std::string::npos) << told[0];
}

// A key of any length written by hand reads back whole once a launch has
// rewritten it: the oldest texts go.
TEST_F(LaunchTest, TheChosenKeyAlwaysReadsBackWhole)
{
    std::string longValue;
    for (int i = 0; i < 200; i++)
        longValue += (i ? "|" : "") + std::string("t") + std::to_string(i);
    WriteFile("Kivo.ini", "[a]\r\ncmd=a.exe\r\nchosen=" + longValue + "\r\n");
    Item *a = ReadItem("a", kIni);
    LaunchChoice choice = {"新的", NULL};
    RecordLaunch(a, 1800000000, kIni, &choice);
    std::string kept = Key("a", "chosen");
    EXPECT_LT(kept.size(), (size_t)CHOSEN_SIZE);
    EXPECT_EQ(kept, ChosenWith(longValue.c_str(), "新的"));
    EXPECT_EQ(kept.find("新的|t0|t1|"), 0u) << kept;
}

TEST_F(LaunchTest, AsAdministratorTheProgramStartsThroughTheShellAndCounts)
{
    Item *item = ItemRunning("Rec", "\"{rec}\" -x", "-y");
    item->path = CopyText(dir_.c_str());
    LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), NULL, NULL, LAUNCH_ELEVATED);
    ASSERT_TRUE(outcome.started) << outcome.notice;
    Record r = AwaitRecord(rec_);
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.commandLine.find("-x -y"), std::string::npos) << r.commandLine;
    EXPECT_EQ(Upper(r.directory), Upper(dir_));
    EXPECT_EQ(Key("Rec", "time"), "1");
}

struct ShellCall {
    std::string verb, file, parameters, dir;
};

ShellCall g_shellCall;
DWORD g_shellError;

BOOL WINAPI RecordingShellExecute(SHELLEXECUTEINFOA *info)
{
    g_shellCall = {info->lpVerb ? info->lpVerb : "", info->lpFile ? info->lpFile : "",
                   info->lpParameters ? info->lpParameters : "", info->lpDirectory ? info->lpDirectory : ""};
    SetLastError(g_shellError);
    return g_shellError == 0;
}

struct ElevatedCase : Case {
    DWORD error;            // what the shell answers; 0 for started
    bool started, told;
};

class ElevatedTest : public LaunchTest, public ::testing::WithParamInterface<ElevatedCase> {};

// The system asks; a start the user declined is neither counted nor told.
TEST_P(ElevatedTest, AsksTheShellWithRunas)
{
    const ElevatedCase &c = GetParam();
    WriteFile("Kivo.ini", "[Tool]\r\ncmd=x\r\n");
    std::string before = ReadFile("Kivo.ini");
    ImportStandIn<decltype(&ShellExecuteExA)> shell("shell32.dll", "ShellExecuteExA", RecordingShellExecute);
    ASSERT_TRUE(shell.Hooked());
    g_shellError = c.error;
    Item *item = ItemRunning("Tool", "\"{dir}\\a b\\tool.exe\" /q", "more");
    LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), NULL, NULL, LAUNCH_ELEVATED);
    EXPECT_EQ(g_shellCall.verb, "runas");
    EXPECT_EQ(g_shellCall.file, dir_ + "\\a b\\tool.exe");
    EXPECT_EQ(g_shellCall.parameters, "/q more");
    EXPECT_EQ(Upper(g_shellCall.dir), Upper(dir_ + "\\a b"));
    EXPECT_EQ(outcome.started, c.started);
    // A failure tells the shell's reason and the program it could not start.
    EXPECT_EQ(outcome.notice, c.told ? FailureNotice("Tool", SystemErrorText(c.error), dir_ + "\\a b\\tool.exe") : "");
    if (c.started)
        EXPECT_EQ(Key("Tool", "time"), "1");
    else
        EXPECT_EQ(ReadFile("Kivo.ini"), before);
}

INSTANTIATE_TEST_SUITE_P(Answers, ElevatedTest, ::testing::Values(
    ElevatedCase{{"Started"}, 0, true, false},
    ElevatedCase{{"Declined"}, ERROR_CANCELLED, false, false},
    ElevatedCase{{"Failed"}, ERROR_FILE_NOT_FOUND, false, true}), CaseName());

// Opened through the shell as Explorer opens it; as administrator its target
// with its arguments in its folder.
TEST_F(LaunchTest, AStartMenuShortcutOpensAsTheShellOpensIt)
{
    for (LaunchMode mode : {LAUNCH_NORMAL, LAUNCH_ELEVATED}) {
        SCOPED_TRACE(mode);
        DeleteFileA((rec_ + ".out").c_str());
        StartMenuShortcut s;
        s.path = dir_ + "\\记录器.lnk";
        s.name = "记录器";
        s.cmd = rec_;
        s.line = "-from-lnk";
        s.dir = dir_ + "\\bin";
        MakeShortcut(s.path, s.cmd, s.line.c_str(), s.dir);
        LaunchOutcome outcome = StartShortcut(s, mode);
        ASSERT_TRUE(outcome.started) << outcome.notice;
        Record r = AwaitRecord(rec_);
        ASSERT_TRUE(r.found);
        EXPECT_NE(r.commandLine.find("-from-lnk"), std::string::npos) << r.commandLine;
        EXPECT_EQ(Upper(r.directory), Upper(s.dir));
    }
    EXPECT_EQ(GetFileAttributesA("Kivo.ini"), INVALID_FILE_ATTRIBUTES) << "a shortcut wrote the settings";
    StartMenuShortcut missing;
    missing.path = dir_ + "\\none.lnk";
    missing.name = "无";
    EXPECT_EQ(StartShortcut(missing, LAUNCH_NORMAL).notice,
              FailureNotice("无", SystemErrorText(ERROR_FILE_NOT_FOUND), missing.path));
}

struct PathCase : Case {
    const char *cmd;        // {dir}, {system}: the folders
    const char *expected;   // "" for none
};

class CommandPathTest : public LaunchTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(CommandPathTest, FindsTheProgramsFile)
{
    const PathCase &c = GetParam();
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    CreateDirectoryA("a b", NULL);
    WriteFile("a b\\doc.txt", "x");
    auto fill = [&](const char *text) { return Replace(Expand(text), "{system}", system); };
    EXPECT_EQ(Upper(CommandPath(fill(c.cmd).c_str())), Upper(fill(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandPathTest, ::testing::Values(
    PathCase{{"Full"}, "{rec}", "{rec}"},
    PathCase{{"QuotedWithParameters"}, "\"{rec}\" -a", "{rec}"},
    PathCase{{"DocumentWithABlank"}, "{dir}\\a b\\doc.txt", "{dir}\\a b\\doc.txt"},
    PathCase{{"Folder"}, "{dir}\\a b", "{dir}\\a b"},
    PathCase{{"Relative"}, "bin\\rec.exe", "{rec}"},
    PathCase{{"OnTheSearchPath"}, "notepad.exe a.txt", "{system}\\notepad.exe"},
    PathCase{{"OnTheSearchPathWithoutExtension"}, "notepad", "{system}\\notepad.exe"},
    PathCase{{"Missing"}, "{dir}\\none.exe", ""},
    PathCase{{"MissingBare"}, "kivo-none-such.exe", ""},
    PathCase{{"WebAddress"}, "https://example.org/", ""},
    PathCase{{"None"}, "", ""}), CaseName());

}  // namespace
