// Guards the launch benchmark (bench_launch.cpp), not a behaviour: its bare
// sides must make exactly the platform calls Kivo's composing, counters and
// start make, or its ratios compare unlike work. Fails when either side's
// calls change without the other's.
#include "test_support.h"
#include "import_counter.h"
#include "bench_bare.h"
#include "../file_age.h"

#include "catalogue/records.h"
#include "launcher/launch.h"

#include <string>
#include <time.h>
#include <vector>

namespace {

const char kIni[] = ".\\Kivo.ini";


// The calls a launch's text work, counters and start make, as the launch
// benchmark's bare sides must make them too; the counters go through a
// change that copies the file and replaces it.
struct LaunchCalls : CallSet<LaunchCalls> {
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
    ImportCounter<decltype(&ReadFile)> fileReads{"kernel32.dll", "ReadFile"};
    ImportCounter<decltype(&WriteFile)> fileWrites{"kernel32.dll", "WriteFile"};
    ImportCounter<decltype(&FlushFileBuffers), 1> flushes{"kernel32.dll", "FlushFileBuffers"};   // the type of CloseHandle
    ImportCounter<decltype(&GetFileInformationByHandleEx)> infos{"kernel32.dll", "GetFileInformationByHandleEx"};
    ImportCounter<decltype(&GetSystemTimeAsFileTime)> clock{"kernel32.dll", "GetSystemTimeAsFileTime"};
    auto All() const
    {
        return std::tie(charNext, fullPath, expand, toWide, writes,
                        creates, closes, reads, names, opens,
                        copies, moves, stamps, attributes, upper,
                        fileReads, fileWrites, flushes, infos, clock);
    }

};

class LaunchBenchmark : public TempDirTest {};

TEST_F(LaunchBenchmark, BareSidesMakeKivosCalls)
{
    // Made by a copy, so that this program imports CopyFileA and a copy
    // either side made so would be counted.
    WriteFile("start.ini", "[Kivo]\r\nmenu=0\r\n[项目]\r\ntime=4\r\n");
    ASSERT_TRUE(CopyFileA("start.ini", "Kivo.ini", FALSE));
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
    RecordLaunch(item, 1800000000, kIni);
    std::vector<int> recorded, bareRecorded;
    {
        LaunchCalls calls;
        RecordLaunch(item, 1800000001, kIni);
        recorded = calls.Counts();
    }
    {
        LaunchCalls calls;
        BareRecord(item->name, item->time + 1, 1800000002, kIni);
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
    // The bare side's move left a file written a moment ago by another
    // program, which a change waits to see hold still: dated back, as a
    // launch a while later finds it.
    AgeFile(kIni);
    {
        LaunchCalls calls;
        ASSERT_TRUE(StartItem(item, SETTINGS_FILE, (int)time(NULL)).started);
        kivoStart = calls.Counts();
    }
    AgeFile(kIni);
    {
        LaunchCalls calls;
        BareCompose(item->cmd, item->line, item->env);
        BareLaunch(line.c_str(), dir, item->show, item->name, item->time + 1, 1800000003, kIni);
        bareStart = calls.Counts();
    }
    EXPECT_EQ(bareStart, kivoStart) << "start";
    EXPECT_EQ(kivoStart[4], 2);
    EXPECT_EQ(Key("项目", "last"), "1800000003");
    EXPECT_EQ(kivoStart[5], 1);
}

}  // namespace
