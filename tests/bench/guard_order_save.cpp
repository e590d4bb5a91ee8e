// Guards the custom order benchmark (bench_order_save.cpp), not a behaviour:
// its bare close must make exactly the platform calls the dialog's close
// makes, unchanged and with a row moved, or its ratios compare unlike work.
#include "order_support.h"
#include "import_counter.h"
#include "bench_bare.h"
#include "../file_age.h"

#include "settings/backup.h"
#include "catalogue/order.h"

#include <string>
#include <time.h>
#include <vector>

// The calls of a close, as the custom order benchmark's bare side makes them:
// the file's, the profile functions' and those of the change that replaces it.
struct CloseCalls : CallSet<CloseCalls> {
    ImportCounter<decltype(&CreateFileA)> opens{"kernel32.dll", "CreateFileA"};
    ImportCounter<decltype(&CloseHandle)> closes{"kernel32.dll", "CloseHandle"};
    ImportCounter<decltype(&GetPrivateProfileSectionNamesA)> names{"kernel32.dll", "GetPrivateProfileSectionNamesA"};
    ImportCounter<decltype(&GetPrivateProfileStringA)> strings{"kernel32.dll", "GetPrivateProfileStringA"};
    ImportCounter<decltype(&GetPrivateProfileIntA)> ints{"kernel32.dll", "GetPrivateProfileIntA"};
    ImportCounter<decltype(&WritePrivateProfileStringA)> writes{"kernel32.dll", "WritePrivateProfileStringA"};
    ImportCounter<decltype(&GetPrivateProfileSectionA)> sections{"kernel32.dll", "GetPrivateProfileSectionA"};
    ImportCounter<decltype(&GetFullPathNameA)> fullPath{"kernel32.dll", "GetFullPathNameA"};
    ImportCounter<decltype(&MultiByteToWideChar)> toWide{"kernel32.dll", "MultiByteToWideChar"};
    ImportCounter<decltype(&ReadFile)> reads{"kernel32.dll", "ReadFile"};
    ImportCounter<decltype(&MoveFileExA)> moves{"kernel32.dll", "MoveFileExA"};
    ImportCounter<decltype(&SetFileTime)> stamps{"kernel32.dll", "SetFileTime"};
    ImportCounter<decltype(&SetFileAttributesA)> attributes{"kernel32.dll", "SetFileAttributesA"};
    // The dialog's own: its rows read, its mark, its input shut and opened, its end.
    ImportCounter<decltype(&SendMessageA)> sends{"user32.dll", "SendMessageA"};
    ImportCounter<decltype(&SetPropA)> marks{"user32.dll", "SetPropA"};
    ImportCounter<decltype(&RemovePropA)> unmarks{"user32.dll", "RemovePropA"};
    ImportCounter<decltype(&EnableWindow)> enables{"user32.dll", "EnableWindow"};
    ImportCounter<decltype(&EndDialog), 1> ends{"user32.dll", "EndDialog"};   // the type of EnableWindow
    ImportCounter<decltype(&GetTickCount)> ticks{"kernel32.dll", "GetTickCount"};
    ImportCounter<decltype(&WriteFile)> fileWrites{"kernel32.dll", "WriteFile"};
    ImportCounter<decltype(&FlushFileBuffers), 1> flushes{"kernel32.dll", "FlushFileBuffers"};   // the type of CloseHandle
    ImportCounter<decltype(&GetFileInformationByHandleEx)> infos{"kernel32.dll", "GetFileInformationByHandleEx"};
    ImportCounter<decltype(&GetSystemTimeAsFileTime)> clock{"kernel32.dll", "GetSystemTimeAsFileTime"};
    auto All() const
    {
        return std::tie(opens, closes, names, strings, ints,
                        writes, sections, fullPath, toWide, reads,
                        moves, stamps, attributes, sends, marks,
                        unmarks, enables, ends, ticks, fileWrites,
                        flushes, infos, clock);
    }

};

TEST_F(OrderDialogTest, CloseMakesTheCallsOfTheBenchmarksBareSide)
{
    OpenOn(std::string(PLAIN_INI) + "[D]\r\ncustom=1\r\n[E]\r\ncustom=2\r\n[F]\r\ncustom=3\r\n");
    // The backup of the run's first change is left out of the figures.
    Close();
    BackUpBeforeChange(SETTINGS_FILE, time(NULL));
    WritePrivateProfileStringA("A", "line", "x", SETTINGS_FILE);
    struct {
        const char *name;
        bool move;
        std::vector<RankWrite> writes;
    } cases[] = {
        {"NothingChanged", false, {}},
        {"LastMovedToTheTop", true, {{"F", 1}, {"D", 2}, {"E", 3}}},
    };
    for (const auto &c : cases) {
        Reopen();
        if (c.move)
            Click(IDC_MOVE_TOP);
        // The counters share their counts per function: one set at a time.
        // The file the test wrote just now is dated back, so the save's change
        // need not wait for it to hold still, on either side.
        std::vector<int> closed, bare;
        AgeFile(SETTINGS_FILE);
        {
            CloseCalls calls;
            ASSERT_TRUE(calls.Hooked());
            Close();
            closed = calls.Counts();
        }
        EXPECT_EQ(Key("F", "custom"), c.move ? "1" : "3") << c.name;
        EXPECT_EQ(Key("D", "custom"), c.move ? "2" : "1") << c.name;
        EXPECT_EQ(closed[5], (int)c.writes.size()) << c.name;

        // The same close made bare, on a dialog holding the same rows and on
        // the file as it was.
        for (const RankWrite &w : c.writes)
            WritePrivateProfileStringA(w.section.c_str(), "custom", std::to_string(w.rank + 10).c_str(), SETTINGS_FILE);
        HWND bareDialog = OpenBareOrderDialog(dlg_);
        ASSERT_TRUE(bareDialog);
        *BareOrderCloseNext() = {c.writes, SETTINGS_FILE};
        AgeFile(SETTINGS_FILE);
        {
            CloseCalls calls;
            SendMessageA(bareDialog, WM_CLOSE, 0, 0);
            bare = calls.Counts();
        }
        DestroyWindow(bareDialog);
        EXPECT_EQ(bare, closed) << c.name;
        for (const RankWrite &w : c.writes)
            EXPECT_EQ(Key(w.section.c_str(), "custom"), std::to_string(w.rank)) << c.name;
        // Put back what the dialog wrote, for the next case.
        for (const RankWrite &w : c.writes)
            WritePrivateProfileStringA(w.section.c_str(), "custom", std::to_string(w.rank).c_str(), SETTINGS_FILE);
        for (Item *item : {ItemNamed("D"), ItemNamed("E"), ItemNamed("F")})
            item->custom = item == ItemNamed("D") ? 1 : item == ItemNamed("E") ? 2 : 3;
        WritePrivateProfileStringA("D", "custom", "1", SETTINGS_FILE);
        WritePrivateProfileStringA("E", "custom", "2", SETTINGS_FILE);
        WritePrivateProfileStringA("F", "custom", "3", SETTINGS_FILE);
        SortItems(cat_);
    }
}
