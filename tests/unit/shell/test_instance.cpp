// One Kivo per settings file: the guard's name for each spelling of a path,
// and claims made by threads of this process (a mutex belongs to a thread, so
// a thread here stands for another Kivo; whole processes are in the
// end-to-end tests).
#include "test_support.h"
#include "shell/instance.h"

#include <string>

namespace {

struct NameCase : Case {
    const char *a;
    const char *b;
    bool same;
};

class InstanceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstanceNameTest, OneNamePerFile)
{
    const NameCase &c = GetParam();
    std::string a = InstanceName(c.a), b = InstanceName(c.b);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a == b, c.same) << a << " / " << b;
}

const NameCase NAME_CASES[] = {
    {"LetterCase", "C:\\Kivo\\Kivo.ini", "c:\\KIVO\\kivo.INI", true},
    {"DotDot", "C:\\Kivo\\..\\Kivo\\.\\Kivo.ini", "C:\\Kivo\\Kivo.ini", true},
    {"Slashes", "C:/Kivo/Kivo.ini", "C:\\Kivo\\Kivo.ini", true},
    {"FullWidthLetterCase", "C:\\ｋｉｖｏ\\Kivo.ini", "C:\\ＫＩＶＯ\\Kivo.ini", true},
    {"GreekLetterCase", "C:\\αβ\\Kivo.ini", "C:\\ΑΒ\\Kivo.ini", true},
    {"OtherFolder", "C:\\Kivo\\Kivo.ini", "C:\\Kivo2\\Kivo.ini", false},
    {"OtherDrive", "C:\\Kivo\\Kivo.ini", "D:\\Kivo\\Kivo.ini", false},
    {"ParentFolder", "C:\\Kivo\\Kivo.ini", "C:\\Kivo.ini", false},
    // Trail bytes 0x61 "a" and 0x41 "A" of two different double-byte
    // characters: folding bytes would make them one.
    {"TrailByteIsNoLetter", "C:\\\x81\x61\\Kivo.ini", "C:\\\x81\x41\\Kivo.ini", false},
    {"DoubleByteFolders", "C:\\文件\\Kivo.ini", "C:\\文档\\Kivo.ini", false},
};

INSTANTIATE_TEST_SUITE_P(Paths, InstanceNameTest, ::testing::ValuesIn(NAME_CASES), CaseName());

TEST(InstanceName, IsAnObjectNameOfAnyPath)
{
    std::string deep = "C:";
    while (deep.size() < 3000)
        deep += "\\文件夹 folder";
    for (const std::string &path : {std::string("C:\\Kivo.ini"), deep + "\\Kivo.ini", std::string("\\\\server\\share\\Kivo.ini")}) {
        std::string name = InstanceName(path.c_str());
        ASSERT_EQ(name.compare(0, 6, "Local\\"), 0) << name;
        EXPECT_EQ(name.find('\\', 6), std::string::npos) << name;
        EXPECT_LT(name.size(), (size_t)MAX_PATH) << name;
    }
    EXPECT_NE(InstanceName((deep + "\\Kivo.ini").c_str()), InstanceName((deep + "2\\Kivo.ini").c_str()));
}

class InstanceFolderTest : public TempDirTest {};

TEST_F(InstanceFolderTest, RelativeAndShortSpellingsNameTheSameFile)
{
    ASSERT_TRUE(CreateDirectoryA("Long Folder Name", NULL));
    char full[MAX_PATH], shortName[MAX_PATH];
    ASSERT_TRUE(GetFullPathNameA("Long Folder Name", MAX_PATH, full, NULL));
    ASSERT_TRUE(GetShortPathNameA(full, shortName, MAX_PATH));
    std::string longFile = std::string(full) + "\\Kivo.ini";
    std::string shortFile = std::string(shortName) + "\\Kivo.ini";
    ASSERT_NE(Upper(longFile), Upper(shortFile)) << "no short name to compare";
    EXPECT_EQ(InstanceName(shortFile.c_str()), InstanceName(longFile.c_str()));

    SetCurrentDirectoryA("Long Folder Name");
    EXPECT_EQ(InstanceName(".\\Kivo.ini"), InstanceName(longFile.c_str()));
    EXPECT_NE(InstanceName(".\\Kivo.ini"), InstanceName("..\\Kivo.ini"));
}

// ---------------------------------------------------------------------------
// Claims

// Another Kivo: a thread that claims a file, may publish a window, and then
// either lets go or ends still owning the guard (as a killed Kivo would).
struct Claimer {
    std::string file;
    HWND publish = NULL;
    bool release = true;
    bool claimed = false;
    InstanceGuard guard = {};
    HANDLE done = CreateEventA(NULL, TRUE, FALSE, NULL);      // the claim is made
    HANDLE finish = CreateEventA(NULL, TRUE, FALSE, NULL);    // may let go now
    HANDLE thread = NULL;

    static DWORD WINAPI Run(void *self)
    {
        Claimer *c = (Claimer *)self;
        c->claimed = ClaimInstance(c->file.c_str(), &c->guard);
        if (c->claimed && c->publish)
            PublishMainWindow(&c->guard, c->publish);
        SetEvent(c->done);
        WaitForSingleObject(c->finish, INFINITE);
        if (c->release)
            ReleaseInstance(&c->guard);
        return 0;
    }
    void Start()
    {
        thread = CreateThread(NULL, 0, Run, this, 0, NULL);
        EXPECT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0);
    }
    void End()
    {
        SetEvent(finish);
        EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    }
    ~Claimer()
    {
        if (thread) {
            End();
            CloseHandle(thread);
        }
        // An abandoned guard's handles stay open in this process until closed.
        ReleaseInstance(&guard);
        CloseHandle(done);
        CloseHandle(finish);
    }
};

class ClaimTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        CreateDirectoryA("a", NULL);
        CreateDirectoryA("b", NULL);
        window_ = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
        other_ = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    }
    void TearDown() override
    {
        ReleaseInstance(&mine_);
        DestroyWindow(window_);
        DestroyWindow(other_);
        TempDirTest::TearDown();
    }
    InstanceGuard mine_ = {};
    HWND window_ = NULL, other_ = NULL;
};

TEST_F(ClaimTest, SecondClaimOfAFileIsRefusedAndFindsTheFirstWindow)
{
    Claimer first;
    first.file = "a\\Kivo.ini";
    first.publish = window_;
    first.Start();
    ASSERT_TRUE(first.claimed);

    // Another spelling of the same file.
    EXPECT_FALSE(ClaimInstance("A\\.\\KIVO.INI", &mine_));
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), window_);
    // Another folder's file is free, and nobody runs on it yet.
    EXPECT_EQ(RunningMainWindow("b\\Kivo.ini", 0), (HWND)NULL);
    EXPECT_TRUE(ClaimInstance("b\\Kivo.ini", &mine_));
    ReleaseInstance(&mine_);

    first.End();
    EXPECT_TRUE(ClaimInstance("a\\Kivo.ini", &mine_)) << "a guard let go must not block";
}

TEST_F(ClaimTest, GuardOfAnEndedOwnerIsTakenOverWithoutItsWindow)
{
    Claimer killed;
    killed.file = "a\\Kivo.ini";
    killed.publish = window_;
    killed.release = false;
    killed.Start();
    ASSERT_TRUE(killed.claimed);
    killed.End();

    ASSERT_TRUE(ClaimInstance("a\\Kivo.ini", &mine_)) << "an abandoned guard blocked the start";
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), (HWND)NULL) << "the ended owner's window is still offered";
    PublishMainWindow(&mine_, other_);
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), other_);

    Claimer later;
    later.file = "a\\Kivo.ini";
    later.Start();
    EXPECT_FALSE(later.claimed);
}

TEST_F(ClaimTest, WindowIsOfferedOnlyOncePublished)
{
    ASSERT_TRUE(ClaimInstance("a\\Kivo.ini", &mine_));
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), (HWND)NULL);
    PublishMainWindow(&mine_, window_);
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), window_);
    DestroyWindow(window_);
    window_ = NULL;
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), (HWND)NULL) << "a window that is gone";
}

// An elevated Kivo's objects carry a list of who may open them that leaves
// the user's ordinary starts out: the guard's mutex, made here with an empty
// list, cannot be opened. Such a start must take it for a running Kivo, never
// run beside it.
TEST_F(ClaimTest, GuardThisStartMayNotOpenCountsAsARunningKivo)
{
    SECURITY_DESCRIPTOR none;
    ASSERT_TRUE(InitializeSecurityDescriptor(&none, SECURITY_DESCRIPTOR_REVISION));
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&none, TRUE, &empty, FALSE));
    SECURITY_ATTRIBUTES closed = {sizeof closed, &none, FALSE};
    std::string name = InstanceName("a\\Kivo.ini");
    HANDLE elevated = CreateMutexA(&closed, TRUE, name.c_str());
    ASSERT_TRUE(elevated != NULL);

    EXPECT_FALSE(ClaimInstance("a\\Kivo.ini", &mine_));
    EXPECT_EQ(mine_.mutex, (HANDLE)NULL);
    EXPECT_EQ(RunningMainWindow("a\\Kivo.ini", 0), (HWND)NULL) << "nothing to tell: no window was offered";
    EXPECT_TRUE(ClaimInstance("b\\Kivo.ini", &mine_)) << "another folder is free";
    ReleaseInstance(&mine_);
    ReleaseMutex(elevated);
    CloseHandle(elevated);
}

} // namespace
