// Guards the find benchmark (bench_find.cpp), not a behaviour: its bare
// window must make exactly the platform calls the find window makes to open,
// fill, draw and end, step by step, and list the same rows, or its ratios
// compare unlike work.
#include "keys_support.h"
#include "import_counter.h"
#include "bench_bare.h"

#include <memory>
#include <string>
#include <time.h>
#include <vector>

#include "catalogue/dpi.h"
#include "editors/start_menu.h"
#include "shell/main_window.h"

namespace {

// On Kivo's own main window, as the find key opens the window.
class KeysTest : public KeysFixture {
protected:
    HWND MainWindow() override { return CreateMainWindow(GetModuleHandleA(NULL)); }
};

// The calls the find window makes to open, fill, draw and end, as the find
// benchmark's bare window must make them; each counter has a tag of its own,
// as several share a signature.
struct FindCalls : CallSet<FindCalls> {
    ImportCounter<decltype(&SendMessageA), 1> send{"user32.dll", "SendMessageA"};
    ImportCounter<decltype(&DefSubclassProc), 2> subclassed{"comctl32.dll", "DefSubclassProc"};
    ImportCounter<decltype(&InvalidateRect), 3> invalidate{"user32.dll", "InvalidateRect"};
    ImportCounter<decltype(&GetDlgItem), 4> controls{"user32.dll", "GetDlgItem"};
    ImportCounter<decltype(&GetDlgItemTextA), 5> text{"user32.dll", "GetDlgItemTextA"};
    ImportCounter<decltype(&GetSysColor), 6> colours{"user32.dll", "GetSysColor"};
    ImportCounter<decltype(&SetWindowLongA), 7> setLong{"user32.dll", "SetWindowLongA"};
    ImportCounter<decltype(&GetWindowLongA), 8> getLong{"user32.dll", "GetWindowLongA"};
    ImportCounter<decltype(&CharLowerBuffW), 9> lower{"user32.dll", "CharLowerBuffW"};
    ImportCounter<decltype(&IsCharAlphaNumericW), 10> classed{"user32.dll", "IsCharAlphaNumericW"};
    ImportCounter<decltype(&MultiByteToWideChar), 11> toWide{"kernel32.dll", "MultiByteToWideChar"};
    ImportCounter<decltype(&WideCharToMultiByte), 12> toGbk{"kernel32.dll", "WideCharToMultiByte"};
    ImportCounter<decltype(&ImageList_ReplaceIcon), 13> icons{"comctl32.dll", "ImageList_ReplaceIcon"};
    ImportCounter<decltype(&ImageList_Create), 14> imageLists{"comctl32.dll", "ImageList_Create"};
    ImportCounter<decltype(&GetSystemMetrics), 15> metrics{"user32.dll", "GetSystemMetrics"};
    ImportCounter<decltype(&GetClientRect), 16> client{"user32.dll", "GetClientRect"};
    ImportCounter<decltype(&GetWindowRect), 17> frame{"user32.dll", "GetWindowRect"};
    ImportCounter<decltype(&SetWindowPos), 18> place{"user32.dll", "SetWindowPos"};
    ImportCounter<decltype(&ShowWindow), 19> show{"user32.dll", "ShowWindow"};
    ImportCounter<decltype(&SetForegroundWindow), 20> front{"user32.dll", "SetForegroundWindow"};
    ImportCounter<decltype(&SetFocus), 21> focus{"user32.dll", "SetFocus"};
    ImportCounter<decltype(&SetWindowSubclass), 22> subclass{"comctl32.dll", "SetWindowSubclass"};
    ImportCounter<decltype(&GetCursorPos), 23> pointer{"user32.dll", "GetCursorPos"};
    ImportCounter<decltype(&MonitorFromPoint), 24> monitor{"user32.dll", "MonitorFromPoint"};
    ImportCounter<decltype(&GetMonitorInfoA), 25> monitorInfo{"user32.dll", "GetMonitorInfoA"};
    ImportCounter<decltype(&CreateDialogParamA), 26> dialogs{"user32.dll", "CreateDialogParamA"};
    ImportCounter<decltype(&UpdateWindow), 27> draws{"user32.dll", "UpdateWindow"};
    ImportCounter<decltype(&SetDlgItemTextA), 28> lines{"user32.dll", "SetDlgItemTextA"};
    ImportCounter<decltype(&GetParent), 29> parents{"user32.dll", "GetParent"};
    ImportCounter<decltype(&GetCurrentDirectoryA), 30> folders{"kernel32.dll", "GetCurrentDirectoryA"};
    ImportCounter<decltype(&ImageList_Destroy), 31> released{"comctl32.dll", "ImageList_Destroy"};
    ImportCounter<decltype(&GetPropA), 32> property{"user32.dll", "GetPropA"};
    ImportCounter<decltype(&SetPropA), 33> kept{"user32.dll", "SetPropA"};
    ImportCounter<decltype(&RemovePropA), 34> dropped{"user32.dll", "RemovePropA"};
    ImportCounter<decltype(&RemoveWindowSubclass), 35> unsubclass{"comctl32.dll", "RemoveWindowSubclass"};
    auto All() const
    {
        return std::tie(send, subclassed, invalidate, controls, text,
                        colours, setLong, getLong, lower, classed,
                        toWide, toGbk, icons, imageLists, metrics,
                        client, frame, place, show, front,
                        focus, subclass, pointer, monitor, monitorInfo,
                        dialogs, draws, lines, parents, folders,
                        released, property, kept, dropped, unsubclass);
    }

};

// Opening and drawn, then each character typed and drawn, then the window
// destroyed: the calls of each step and the rows listed after it, and
// whether the window kept the keyboard until it was destroyed (another
// program taking it sends the window and its text box their own messages).
struct FindSteps {
    std::vector<std::vector<int>> calls;
    std::vector<std::vector<std::string>> rows;
    bool keptKeyboard = true;
};

TEST_F(KeysTest, FindBenchmarksBareWindowMakesKivosCalls)
{
    // More rows than the list shows, so only some icons are added; Chinese
    // names for the pinyin, items with and without tags, Start menu
    // shortcuts among the rows of the text typed.
    const char *names[] = {"记事本", "计算器", "微信", "Notepad", "画图", "行程单", "Café 咖啡"};
    std::string ini = "[Kivo]\r\nhotkey=\r\nstartmenu=0\r\nmenu=0\r\n";
    for (int i = 0; i < 70; i++) {
        ini += std::string("[") + names[i % 7] + " " + std::to_string(i) + "]\r\ncmd=C:\\windows\\system32\\" +
               (i % 3 ? "notepad.exe" : "cmd.exe") + "\r\nlast=" + std::to_string(1700000000 + (i * 7919) % 99991) +
               "\r\n" + (i % 4 ? "tag=工具" + std::to_string(i % 5) + "|kind\r\n" : "") + (i % 9 ? "" : "chosen=wei\r\n");
    }
    Start(ini);
    std::shared_ptr<StartMenu> shortcuts = std::make_shared<StartMenu>();
    for (const char *name : {"微软拼音", "网易云音乐", "Weixin 网页版", "微博"}) {
        StartMenuShortcut s;
        s.name = name;
        s.path = std::string("C:\\Start\\") + name + ".lnk";
        s.folder = "工具";
        s.cmd = std::string("\"C:\\Program Files\\") + name + "\\" + name + ".exe\"";
        s.icon = "C:\\windows\\system32\\notepad.exe";
        PrepareShortcut(&s);
        shortcuts->push_back(s);
    }
    state_.startMenu = shortcuts;
    const char query[] = "weixn";
    BareFindPlan plan = PlanFind(&g_catalogue, shortcuts, (int)time(NULL), query, SmallIconSize(SystemDpi()));

    auto run = [&](const std::function<HWND()> &open) {
        FindSteps steps;
        HWND window = NULL;
        for (size_t k = 0; k <= strlen(query) + 1; k++) {
            // Both open on an input method in its Chinese mode, which they switch.
            if (k == 0)
                SetNativeInput(window_);
            {
                FindCalls calls;
                EXPECT_TRUE(calls.Hooked());
                if (k == 0)
                    window = open();
                else if (k <= strlen(query))
                    SendMessageA(GetDlgItem(window, IDC_FIND_TEXT), WM_CHAR, (unsigned char)query[k - 1], 1);
                if (k <= strlen(query))
                    UpdateWindow(window);
                else
                    DestroyWindow(window);
                steps.calls.push_back(calls.Counts());
            }
            if (k <= strlen(query)) {
                steps.rows.push_back(RowTexts(GetDlgItem(window, IDC_FIND_LIST)));
                steps.keptKeyboard = steps.keptKeyboard && GetForegroundWindow() == window && IsWindowVisible(window);
            }
        }
        return steps;
    };
    // Unit test programs run side by side on one desktop, and their windows
    // take the keyboard now and then, which sends either window messages of
    // its own at any step (its end included): the two are compared from runs
    // that kept it, and a difference counts only when every attempt shows it.
    FindSteps kivo, bare;
    BareFind bareState = {&plan, 0, NULL, {}, false};
    for (int attempt = 0; attempt < 5; attempt++) {
        // The first window shown makes the program the active one, which
        // tells its other windows (the main window) too: that is done before
        // counting.
        DestroyWindow(OpenFind());
        kivo = run([&] { return OpenFind(); });
        find_ = NULL;
        bareState = {&plan, 0, NULL, {}, false};
        bare = run([&] { return BareFindOpen(&bareState); });
        if (kivo.keptKeyboard && bare.keptKeyboard && kivo.calls == bare.calls && kivo.rows == bare.rows)
            break;
    }
    ASSERT_TRUE(kivo.keptKeyboard && bare.keptKeyboard) << "other programs took the keyboard in every attempt";

    ASSERT_EQ(bare.calls.size(), kivo.calls.size());
    for (size_t k = 0; k < kivo.calls.size(); k++)
        EXPECT_EQ(bare.calls[k], kivo.calls[k]) << "step " << k;
    for (size_t k = 0; k < kivo.rows.size(); k++)
        EXPECT_EQ(bare.rows[k], kivo.rows[k]) << "after " << k << " characters";
    EXPECT_EQ(kivo.rows[0].size(), 74u);
    EXPECT_GT(kivo.rows[1].size(), kivo.rows[5].size()) << "the typing narrows the list";
    EXPECT_FALSE(kivo.rows[5].empty()) << "weixn finds 微信 with a slip";
    EXPECT_GT(kivo.calls[0][12], 5) << "the rows in view add their icons";
    EXPECT_LT(kivo.calls[0][12], 70) << "the rows out of view add none";
    EXPECT_GT(kivo.calls[0][9], 0) << "preparing classes characters";
    EXPECT_GT(kivo.calls[0][11], 0) << "preparing looks up readings";
    EXPECT_GT(kivo.calls[1][29], 0) << "a shortcut's icon is looked up when it is first drawn";
}

}  // namespace
