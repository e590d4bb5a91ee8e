// The platform calls Kivo saves: a launch writes its counters without reading
// them first, key names are matched by an ASCII case fold, and the icon of a
// missing program is looked for once per load.
#include "test_support.h"
#include "import_counter.h"
#include "../bench/bench_bare.h"

#include "catalogue/icons.h"
#include "catalogue/profile.h"
#include "catalogue/records.h"
#include "launcher/launch.h"
#include "menus/menu_bar.h"

#include <shellapi.h>

namespace {

// Every profile call that reads the settings file.
struct ProfileReads {
    ImportCounter<decltype(&GetPrivateProfileStringA)> strings{"kernel32.dll", "GetPrivateProfileStringA"};
    ImportCounter<decltype(&GetPrivateProfileIntA)> ints{"kernel32.dll", "GetPrivateProfileIntA"};
    ImportCounter<decltype(&GetPrivateProfileSectionA)> sections{"kernel32.dll", "GetPrivateProfileSectionA"};
    bool Hooked() const { return strings.Hooked(); }
    int Count() const { return strings.Count() + ints.Count() + sections.Count(); }
};

const char kFile[] = ".\\Kivo.ini";

class Costs : public CatalogueTest {
};

// ---- A launch's counters --------------------------------------------------

struct CounterCase : Case {
    const char *before;     // the item's section as the file holds it before the launch
    int time;               // the record's count before the launch
};

class LaunchCounters : public Costs, public ::testing::WithParamInterface<CounterCase> {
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
    RecordLaunch(item, 1800000000, kFile);
    // No read before the writes; the copy is checked before it replaces the
    // file: the file's last section before and after, and the two values.
    EXPECT_EQ(reads.sections.Count(), 2);
    EXPECT_EQ(reads.strings.Count(), 2);
    EXPECT_EQ(reads.ints.Count(), 0);
    EXPECT_EQ(writes.Count(), 2);

    EXPECT_EQ(Key("项目", "time"), std::to_string(c.time + 1));
    EXPECT_EQ(Key("项目", "last"), "1800000000");
    EXPECT_EQ(Key("项目", "cmd"), "a.exe");
    EXPECT_EQ(Key("next", "time"), "3");
    Item *back = ReadItem("项目", kFile);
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

// The write without the read keeps every rule of the comparing write.
struct OverwriteCase : Case {
    const char *section;
    const char *key;
    const char *value;
    bool written;
    const char *readBack;   // the key afterwards
};

class Overwrite : public Costs, public ::testing::WithParamInterface<OverwriteCase> {
};

TEST_P(Overwrite, StoresWhatTheComparingWriteStores)
{
    const OverwriteCase &c = GetParam();
    WriteFile("Kivo.ini", "[a]\r\nk=old\r\n");
    ProfileReads reads;
    ASSERT_TRUE(reads.Hooked());
    EXPECT_EQ(OverwriteProfileText(c.section, c.key, c.value, kFile), c.written);
    EXPECT_EQ(reads.Count(), 0);
    EXPECT_EQ(Key("a", "k"), c.readBack);

    WriteFile("Kivo.ini", "[a]\r\nk=old\r\n");
    EXPECT_EQ(WriteProfileText(c.section, c.key, c.value, kFile), c.written);
    EXPECT_EQ(Key("a", "k"), c.readBack);
}

const OverwriteCase kOverwriteCases[] = {
    {"Plain", "a", "k", "new", true, "new"},
    {"Same", "a", "k", "old", true, "old"},
    {"Blanks", "a", "k", "  x  ", true, "  x  "},
    {"Quotes", "a", "k", "'x'", true, "'x'"},
    {"LineBreaks", "a", "k", "x\r\ny", true, "xy"},
    {"HalfCharacter", "a", "k", "x\x81", true, "x"},
    {"DoubleByte", "a", "k", "程序", true, "程序"},
    {"Remove", "a", "k", NULL, true, "<absent>"},
    {"OtherCase", "A", "K", "new", true, "new"},
    {"EmptySection", "", "k", "new", false, "old"},
    {"BlankSection", " ", "k", "new", false, "old"},
    {"SectionWithBreak", "a\r\n[b", "k", "new", false, "old"},
    {"KeyWithEquals", "a", "k=x", "new", false, "old"},
    {"EmptyKey", "a", "", "new", false, "old"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Overwrite, ::testing::ValuesIn(kOverwriteCases), CaseName());

// ---- Key names -------------------------------------------------------------

struct KeyNameCase {
    const char *name;       // as the file lists it
    const char *key;
    bool same;
};

TEST(KeyNames, MatchByAnAsciiCaseFold)
{
    const KeyNameCase cases[] = {
        {"cmd", "cmd", true},
        {"CMD", "cmd", true},
        {"cMd", "cmd", true},
        {"Custom", "custom", true},
        {"LAST", "last", true},
        {"cmdx", "cmd", false},
        {"cm", "cmd", false},
        {"", "cmd", false},
        {"cmd", "", false},
        {"cmd ", "cmd", false},
        {"tine", "time", false},
        // Only A-Z fold: these pairs differ in the same bit as a letter's case.
        {"[", "{", false},
        {"@", "`", false},
        {"^", "~", false},
        {"_", "\x7f", false},
        // Double-byte names whose trail bytes are ASCII letters.
        {"\x81" "cmd", "cmd", false},
        {"c\x81" "md", "cmd", false},
        {"\x81" "c", "c", false},
        {"\xA3\xE3\xA3\xED\xA3\xE4", "cmd", false},      // fullwidth letters
        {"\xA3\xC3\xA3\xCD\xA3\xC4", "cmd", false},
    };
    for (const KeyNameCase &c : cases)
        EXPECT_EQ(IsKeyNamed(c.name, c.key), c.same) << '"' << c.name << "\" against \"" << c.key << '"';
}

TEST_F(Costs, ItemKeysAreFoundInAnyAsciiCaseAndOnlyThen)
{
    WriteFile("Kivo.ini", "[a]\r\nCMD=x.exe\r\nLine=-v\r\npAtH=C:\\w\r\nENV=A=1\r\nTAG=t\r\nIcon=i.dll\r\n"
                          "SHOW=3\r\nCustom=2\r\nTIME=7\r\nLaSt=9\r\n"
                          "[b]\r\n\xA3\xE3\xA3\xED\xA3\xE4=x.exe\r\n\x81" "cmd=y.exe\r\n\x81" "time=4\r\n");
    Item *a = ReadItem("a", kFile);
    EXPECT_STREQ(a->cmd, "x.exe");
    EXPECT_STREQ(a->line, "-v");
    EXPECT_STREQ(a->path, "C:\\w");
    EXPECT_STREQ(a->env, "A=1");
    EXPECT_STREQ(a->tag, "t");
    EXPECT_STREQ(a->icon, "i.dll");
    EXPECT_EQ(a->show, 3);
    EXPECT_EQ(a->custom, 2);
    EXPECT_EQ(a->time, 7);
    EXPECT_EQ(a->last, 9);

    // None of b's keys is an item key: only its list of names is read.
    ProfileReads reads;
    ASSERT_TRUE(reads.Hooked());
    Item *b = ReadItem("b", kFile);
    EXPECT_EQ(reads.Count(), 1);
    EXPECT_EQ(b->cmd, nullptr);
    EXPECT_EQ(b->time, 0);
}

// ---- Icons of programs that are not there -------------------------------------

TEST_F(Costs, MissingProgramIsLookedForOncePerReloadUntilItIsThere)
{
    LoadAppIcon();
    std::string ini = "[Kivo]\r\nmenu=0\r\n";
    for (int i = 0; i < 4; i++)
        ini += "[prog " + std::to_string(i) + "]\r\ncmd=later\\prog.exe\r\n";
    ini += "[lib 1]\r\nicon=gone.dll,2\r\n[lib 2]\r\ncmd=notepad.exe\r\nicon=gone.dll,2\r\n";
    ini += "[notepad]\r\ncmd=C:\\windows\\notepad.exe\r\n";
    WriteFile("Kivo.ini", ini);
    HMENU bar = LoadMenuBar();
    ImportCounter<decltype(&ExtractIconExA)> extracts("shell32.dll", "ExtractIconExA");
    ASSERT_TRUE(extracts.Hooked());

    // Each reload looks for each missing spec once; a found icon is kept.
    struct Round {
        bool installed;     // later\prog.exe exists before the reload
        int extracts;
    } rounds[] = {{false, 3}, {false, 2}, {true, 2}, {true, 1}};
    for (const Round &r : rounds) {
        if (r.installed) {
            CreateDirectoryA("later", NULL);
            CopyFileA("C:\\windows\\notepad.exe", "later\\prog.exe", FALSE);
        }
        extracts.Reset();
        ReloadCatalogue(cat_, bar, kFile);
        EXPECT_EQ(extracts.Count(), r.extracts) << (r.installed ? "installed" : "missing");
        int progs = 0, libs = 0;
        HICON progIcon = NULL;
        for (int i = 0; cat_->items[i]; i++) {
            const Item *item = cat_->items[i];
            if (strncmp(item->name, "prog", 4) == 0) {
                progs++;
                if (progs == 1)
                    progIcon = item->hicon;
                EXPECT_EQ(item->hicon, progIcon) << item->name;
            } else if (strncmp(item->name, "lib", 3) == 0) {
                libs++;
                EXPECT_EQ(item->hicon, nullptr) << item->name;
            } else {
                EXPECT_NE(item->hicon, nullptr) << item->name;
            }
        }
        EXPECT_EQ(progs, 4);
        EXPECT_EQ(libs, 2);
        EXPECT_EQ(progIcon != NULL, r.installed);
    }
    DestroyMenu(bar);
}

// ---- The launch benchmark's bare sides ----------------------------------------

// The calls a launch's text work, counters and start make, as the launch
// benchmark's bare sides must make them too; the counters go through a
// change that copies the file and replaces it.
struct LaunchCalls {
    ImportCounter<decltype(&CharNextA)> charNext{"user32.dll", "CharNextA"};
    ImportCounter<decltype(&GetFullPathNameA)> fullPath{"kernel32.dll", "GetFullPathNameA"};
    ImportCounter<decltype(&ExpandEnvironmentStringsA)> expand{"kernel32.dll", "ExpandEnvironmentStringsA"};
    ImportCounter<decltype(&MultiByteToWideChar)> toWide{"kernel32.dll", "MultiByteToWideChar"};
    ImportCounter<decltype(&WritePrivateProfileStringA)> writes{"kernel32.dll", "WritePrivateProfileStringA"};
    ImportCounter<decltype(&CreateProcessA)> creates{"kernel32.dll", "CreateProcessA"};
    ImportCounter<decltype(&CloseHandle)> closes{"kernel32.dll", "CloseHandle"};
    ProfileReads reads;
    ImportCounter<decltype(&GetPrivateProfileSectionNamesA)> names{"kernel32.dll", "GetPrivateProfileSectionNamesA"};
    ImportCounter<decltype(&CreateFileA)> opens{"kernel32.dll", "CreateFileA"};
    ImportCounter<decltype(&CopyFileA)> copies{"kernel32.dll", "CopyFileA"};
    ImportCounter<decltype(&MoveFileExA)> moves{"kernel32.dll", "MoveFileExA"};
    ImportCounter<decltype(&SetFileTime)> stamps{"kernel32.dll", "SetFileTime"};
    ImportCounter<decltype(&SetFileAttributesA)> attributes{"kernel32.dll", "SetFileAttributesA"};
    ImportCounter<decltype(&CharUpperBuffW)> upper{"user32.dll", "CharUpperBuffW"};
    bool Hooked() const
    {
        return charNext.Hooked() && fullPath.Hooked() && expand.Hooked() && toWide.Hooked() && writes.Hooked() &&
               creates.Hooked() && closes.Hooked() && reads.Hooked() && names.Hooked() && opens.Hooked() &&
               copies.Hooked() && moves.Hooked() && stamps.Hooked() && attributes.Hooked() && upper.Hooked();
    }
    std::vector<int> Counts() const
    {
        return {charNext.Count(), fullPath.Count(), expand.Count(), toWide.Count(), writes.Count(),
                creates.Count(),  closes.Count(),   reads.Count(),  names.Count(),  opens.Count(),
                copies.Count(),   moves.Count(),    stamps.Count(), attributes.Count(), upper.Count()};
    }
};

TEST_F(Costs, LaunchBareSidesMakeKivosCalls)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenu=0\r\n[项目]\r\ntime=4\r\n");
    Item *item = MakeItem("项目");
    item->cmd = _strdup("C:\\windows\\system32\\cmd.exe");
    item->line = _strdup("/c exit 0");
    item->time = 4;
    // The counters share their counts per function: one set at a time.
    for (const char *env : {(const char *)NULL, "PATH=%PATH%;C:\\bin|LANG=zh_CN"}) {
        item->env = env ? _strdup(env) : NULL;
        std::vector<int> composed, bare;
        {
            LaunchCalls calls;
            ASSERT_TRUE(calls.Hooked());
            std::string line = ComposeCommandLine(item->cmd, item->line);
            char dir[MAX_PATH];
            WorkingDirectory(item, dir);
            std::vector<char> block;
            BuildEnvironmentBlock(item->env, &block);
            composed = calls.Counts();
        }
        {
            LaunchCalls calls;
            BareCompose(item->cmd, item->line, item->env);
            bare = calls.Counts();
        }
        EXPECT_EQ(bare, composed) << "compose, env " << (env ? env : "none");
        EXPECT_GT(composed[0], 20) << "one character step per character";
    }

    // The day's backup is made by the first change; the bare sides make the
    // calls of the changes after it.
    RecordLaunch(item, 1800000000, kFile);
    std::vector<int> recorded, bareRecorded;
    {
        LaunchCalls calls;
        RecordLaunch(item, 1800000001, kFile);
        recorded = calls.Counts();
    }
    {
        LaunchCalls calls;
        BareRecord(item->name, item->time + 1, 1800000002, kFile);
        bareRecorded = calls.Counts();
    }
    EXPECT_EQ(bareRecorded, recorded) << "counters";
    EXPECT_EQ(recorded[4], 2);
    EXPECT_EQ(recorded[11], 1) << "one replacing move";
    EXPECT_EQ(Key("项目", "last"), "1800000002");

    // A whole start: the text work, the process, then the counters.
    free(item->env);
    item->env = NULL;
    char dir[MAX_PATH];
    WorkingDirectory(item, dir);
    std::string line = ComposeCommandLine(QuotedCommand(item->cmd).c_str(), item->line);
    std::vector<int> kivoStart, bareStart;
    {
        LaunchCalls calls;
        ASSERT_TRUE(StartItem(item, NULL).started);
        kivoStart = calls.Counts();
    }
    {
        LaunchCalls calls;
        BareCompose(item->cmd, item->line, item->env);
        BareLaunch(line.c_str(), dir, item->show, item->name, item->time + 1, 1800000003, kFile);
        bareStart = calls.Counts();
    }
    EXPECT_EQ(bareStart, kivoStart) << "start";
    EXPECT_EQ(kivoStart[4], 2);
    EXPECT_EQ(Key("项目", "last"), "1800000003");
    EXPECT_EQ(kivoStart[5], 1);
}

} // namespace
