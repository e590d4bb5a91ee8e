// The program a command names: an unquoted command with spaces that names a
// file as a whole is quoted, so no program planted at one of its spaces runs.
#include "recorder_support.h"
#include "catalogue/records.h"
#include "launcher/launch.h"

#include <string>

namespace {

// A folder holding "My.exe" (the decoy at the first space), "My Apps\app.exe"
// (the program named) and "My Apps\read me.txt"; all are recorder copies or plain files.
class CommandLineTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        char full[MAX_PATH];
        GetLongPathNameA(dir_.c_str(), full, MAX_PATH);
        dir_ = full;
        CreateDirectoryA((dir_ + "\\My Apps").c_str(), NULL);
        CreateDirectoryA((dir_ + "\\文件 夹").c_str(), NULL);
        Place("My.exe");
        Place("My Apps\\app.exe");
        Place("文件 夹\\程序.exe");
        WriteFile("My Apps\\read me.txt", "text");
    }
    void TearDown() override
    {
        TempDirTest::TearDown();
        RemoveFolderOnceFree();
    }
    void Place(const char *name) { PlaceRecorder(dir_ + "\\" + name); }
    std::string Expand(const char *text) const { return Replace(text, "{dir}", dir_); }
    bool Ran(const char *name) const { return Recorded(dir_ + "\\" + name); }
    // The command line the recorder copy name was started with.
    std::string LineOf(const char *name) const { return ReadRecord(dir_ + "\\" + name).commandLine; }
};

struct QuoteCase : Case {
    const char *cmd;        // {dir}: the test folder
    const char *want;
};

class QuoteTest : public CommandLineTest, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(QuoteTest, QuotesOnlyAWholeSpacedName)
{
    const QuoteCase &c = GetParam();
    EXPECT_EQ(QuotedCommand(Expand(c.cmd).c_str()), Expand(c.want));
}

const QuoteCase QUOTE_CASES[] = {
    {"SpacedProgram", "{dir}\\My Apps\\app.exe", "\"{dir}\\My Apps\\app.exe\""},
    {"SpacedDataFile", "{dir}\\My Apps\\read me.txt", "\"{dir}\\My Apps\\read me.txt\""},
    {"SpacedFolder", "{dir}\\My Apps", "\"{dir}\\My Apps\""},
    {"RelativeSpacedProgram", "My Apps\\app.exe", "\"My Apps\\app.exe\""},
    {"DoubleByteSpacedProgram", "{dir}\\文件 夹\\程序.exe", "\"{dir}\\文件 夹\\程序.exe\""},
    {"CarriesItsParameters", "{dir}\\My.exe -x y", "{dir}\\My.exe -x y"},
    {"SpacedButMissing", "{dir}\\My Apps\\gone.exe", "{dir}\\My Apps\\gone.exe"},
    {"AlreadyQuoted", "\"{dir}\\My Apps\\app.exe\"", "\"{dir}\\My Apps\\app.exe\""},
    {"QuotedWithParameters", "\"{dir}\\My Apps\\app.exe\" -x", "\"{dir}\\My Apps\\app.exe\" -x"},
    {"NoSpace", "{dir}\\My.exe", "{dir}\\My.exe"},
    {"BareName", "notepad.exe", "notepad.exe"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Commands, QuoteTest, ::testing::ValuesIn(QUOTE_CASES), CaseName());

TEST_F(CommandLineTest, MissingCommandGivesAnEmptyOne)
{
    EXPECT_EQ(QuotedCommand(NULL), "");
}

struct StartCase : Case {
    const char *cmd;
    const char *line;
    const char *runs;       // the recorder copy that must run
    const char *wantLine;
};

class StartTest : public CommandLineTest, public ::testing::WithParamInterface<StartCase> {};

// The decoy at the first space would be the platform's first guess: once the
// launch's own process has ended, it is known which program that guess started.
TEST_P(StartTest, StartsTheProgramTheCommandNames)
{
    const StartCase &c = GetParam();
    Item *item = NewItem();
    item->name = CopyText("Spaced");
    item->cmd = CopyText(Expand(c.cmd).c_str());
    item->line = c.line ? CopyText(c.line) : NULL;
    // A command carrying parameters has no folder of its own.
    item->path = CopyText(dir_.c_str());
    HANDLE process = NULL;
    LaunchOutcome outcome = StartItem(item, SETTINGS_FILE, (int)time(NULL), &process);
    ASSERT_TRUE(outcome.started) << outcome.notice;
    ASSERT_NE(process, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    CloseHandle(process);

    for (const char *name : {"My.exe", "My Apps\\app.exe"})
        EXPECT_EQ(Ran(name), strcmp(name, c.runs) == 0) << name;
    EXPECT_EQ(LineOf(c.runs), Expand(c.wantLine));
}

const StartCase START_CASES[] = {
    {"WholeSpacedPath", "{dir}\\My Apps\\app.exe", "-p \"one two\"", "My Apps\\app.exe",
     "\"{dir}\\My Apps\\app.exe\" -p \"one two\""},
    {"WholeSpacedPathNoParameters", "{dir}\\My Apps\\app.exe", NULL, "My Apps\\app.exe",
     "\"{dir}\\My Apps\\app.exe\" "},
    // Not a file as a whole: the command carries its parameters, as written.
    {"CommandWithItsParameters", "{dir}\\My.exe Apps\\app.exe", "-p", "My.exe",
     "{dir}\\My.exe Apps\\app.exe -p"},
};

INSTANTIATE_TEST_SUITE_P(Items, StartTest, ::testing::ValuesIn(START_CASES), CaseName());

} // namespace
