// The find window on its own: the rows it lists and how they are drawn, the
// keys that move the selection, copy a command line or show a program in
// Explorer, and the input mode its box opens in.
#include "keys_support.h"
#include "import_counter.h"

#include <string>
#include <vector>

#include "editors/find_dialog.h"

namespace {

class KeysTest : public KeysFixture {};

TEST_F(KeysTest, FindWindowListsEveryItemMostRecentFirstWithIconsAndTags)
{
    Start("[Kivo]\r\nhotkey=\r\nmenu=0\r\n" + RecorderItem("Paint", 10, "tag=图片|工具\r\n") +
          RecorderItem("记事本", 30) + RecorderItem("微信", 20));
    ASSERT_TRUE(OpenFind());
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"记事本", "微信", "Paint"}));
    EXPECT_EQ(SubText(2, 1), "图片 工具");
    EXPECT_EQ(Selected(), 0) << "Enter starts the last item again";
    // Each row's icon is added when the row is first drawn or asked for.
    std::vector<int> images;
    for (int row = 0; row < 3; row++) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageA(List(), LVM_GETITEMA, 0, (LPARAM)&item);
        images.push_back(item.iImage);
    }
    HIMAGELIST icons = (HIMAGELIST)SendMessageA(List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    EXPECT_EQ(ImageList_GetImageCount(icons), 3);
    EXPECT_TRUE(images[0] >= 0 && images[1] >= 0 && images[2] >= 0 && images[0] != images[1] &&
                images[1] != images[2] && images[0] != images[2]) << images[0] << images[1] << images[2];
    EXPECT_EQ(OpenFindDialog(), find_);
    EXPECT_EQ(GetFocus(), Text()) << "the keyboard is in the text box";

    EXPECT_EQ(SubText(0, 1), "未分类") << "an untagged item carries it, as in the tag menu";
    Type("w");
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"微信", "记事本"})) << "记事本 by 未分类, below the name";
    SendMessageA(Text(), WM_KEYDOWN, VK_BACK, 1);
    SendMessageA(Text(), WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(RowTexts(List()).size(), 3u);
    Type("gj");
    EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Paint"})) << "by the initials of a tag";
}

TEST_F(KeysTest, FindWindowKeysMoveTheSelection)
{
    std::string items;
    for (int i = 0; i < 40; i++)
        items += "[item" + std::to_string(100 + i) + "]\r\ncmd=x\r\nlast=" + std::to_string(1000 - i) + "\r\n";
    Start("[Kivo]\r\nhotkey=\r\n" + items);
    ASSERT_TRUE(OpenFind());
    int page = (int)SendMessageA(List(), LVM_GETCOUNTPERPAGE, 0, 0);
    ASSERT_GT(page, 1);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Selected(), 0) << "Up stops at the first row";
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), page);
    Key(VK_NEXT);
    Key(VK_NEXT);
    Key(VK_NEXT);
    Key(VK_NEXT);
    EXPECT_EQ(Selected(), 39) << "PgDn stops at the last row";
    Key(VK_PRIOR);
    EXPECT_EQ(Selected(), 39 - page);
    char text[16] = "";
    GetWindowTextA(Text(), text, sizeof text);
    EXPECT_STREQ(text, "") << "the moving keys typed into the text box";
}

struct MoveCase : Case {
    int row, count, page;
    UINT key;
    int expected;
};

class MovedRowTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedRowTest, StaysInTheList)
{
    const MoveCase &c = GetParam();
    EXPECT_EQ(MovedRow(c.row, c.count, c.page, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, MovedRowTest, ::testing::Values(
    MoveCase{{"DownFromNone"}, -1, 5, 3, VK_DOWN, 0},
    MoveCase{{"DownAtTheEnd"}, 4, 5, 3, VK_DOWN, 4},
    MoveCase{{"UpAtTheTop"}, 0, 5, 3, VK_UP, 0},
    MoveCase{{"PageDown"}, 1, 10, 3, VK_NEXT, 4},
    MoveCase{{"PageUpPastTheTop"}, 2, 10, 3, VK_PRIOR, 0},
    MoveCase{{"NoPageMovesOne"}, 2, 10, 0, VK_NEXT, 3},
    MoveCase{{"EmptyList"}, -1, 0, 3, VK_DOWN, -1},
    MoveCase{{"OtherKey"}, 1, 5, 3, VK_HOME, -1}), CaseName());

// Ctrl+C copies the selected row's command line as it is started, in the
// code page and in Unicode; with text selected in the box, that text.
TEST_F(KeysTest, CtrlCCopiesTheCommandLine)
{
    CreateDirectoryA("a b", NULL);
    PlaceRecorder("a b\\工具.exe");
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[工具]\r\ncmd=" + dir_ + "\\a b\\工具.exe\r\nline=-v 1\r\n");
    ASSERT_TRUE(OpenFind());
    Type("gj");
    Press({VK_CONTROL}, 'C', 3);
    std::string expected = "\"" + dir_ + "\\a b\\工具.exe\" -v 1";
    ASSERT_TRUE(OpenClipboard(NULL));
    HANDLE ansi = GetClipboardData(CF_TEXT), unicode = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(ansi && unicode);
    EXPECT_EQ(std::string((const char *)GlobalLock(ansi)), expected);
    GlobalUnlock(ansi);
    EXPECT_TRUE(std::wstring((const WCHAR *)GlobalLock(unicode)) == WideFromAnsi(expected.c_str()));
    GlobalUnlock(unicode);
    CloseClipboard();
    EXPECT_EQ(Typed(), "gj") << "the key typed into the box";
    EXPECT_EQ(Status(), "已复制“工具”的命令行。");

    SendMessageA(Text(), EM_SETSEL, 0, -1);
    Press({VK_CONTROL}, 'C', 3);
    ASSERT_TRUE(OpenClipboard(NULL));
    EXPECT_STREQ((const char *)GetClipboardData(CF_TEXT), "gj") << "the box's own selection";
    CloseClipboard();
}

std::vector<std::string> g_shellOpened;

HINSTANCE WINAPI RecordingShellOpen(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT)
{
    g_shellOpened.push_back(std::string(verb ? verb : "") + "|" + (file ? file : "") + "|" + (parameters ? parameters : ""));
    return (HINSTANCE)42;
}

// Ctrl+Shift+E opens the folder of the row's program or document in
// Explorer with it selected; a bare name is looked for on the search path,
// one that is not there is told.
TEST_F(KeysTest, CtrlShiftEShowsTheProgramInExplorer)
{
    CreateDirectoryA("a b", NULL);
    PlaceRecorder("a b\\tool.exe");
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[Tool]\r\ncmd=\"\"" + dir_ + "\\a b\\tool.exe\" -x\"\r\n"
          "[Pad]\r\ncmd=notepad.exe\r\n[缺失]\r\ncmd=" + dir_ + "\\none.exe\r\n");
    char notepad[MAX_PATH] = "";
    ASSERT_GT(SearchPathA(NULL, "notepad.exe", NULL, MAX_PATH, notepad, NULL), 0u);
    ImportStandIn<decltype(&ShellExecuteA)> shell("shell32.dll", "ShellExecuteA", RecordingShellOpen);
    ASSERT_TRUE(shell.Hooked());
    const struct { const char *typed; bool found; } cases[] = {{"tool", true}, {"pad", true}, {"qs", false}};
    std::vector<std::string> expected = {"|explorer.exe|/select,\"" + dir_ + "\\a b\\tool.exe\"",
                                         "|explorer.exe|/select,\"" + std::string(notepad) + "\""};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(OpenFind());
        Type(c.typed);
        ASSERT_EQ(RowCount(List()), 1);
        Press({VK_CONTROL, VK_SHIFT}, 'E', 5);
        EXPECT_EQ(Typed(), c.typed) << "the key typed into the box";
        if (!c.found) {
            EXPECT_EQ(Status(), "找不到“缺失”的程序或文件。");
        }
        DestroyWindow(find_);
    }
    EXPECT_EQ(g_shellOpened, expected);
}

// The selected row in the system's selection colours while the box keeps
// the keyboard; the others in the window's.
TEST_F(KeysTest, TheSelectedRowIsDrawnInTheSelectionColours)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[a]\r\ncmd=x\r\ntag=工具\r\nlast=20\r\n[b]\r\ncmd=x\r\nlast=10\r\n");
    ASSERT_TRUE(OpenFind());
    ASSERT_EQ(GetFocus(), Text());
    ASSERT_EQ(Selected(), 0);
    UpdateWindow(List());
    auto pixel = [&](int row, int column) {
        RECT r = {};
        r.top = column;
        r.left = LVIR_BOUNDS;
        SendMessageA(List(), LVM_GETSUBITEMRECT, row, (LPARAM)&r);
        if (column == 0)
            r.right = r.left + (int)SendMessageA(List(), LVM_GETCOLUMNWIDTH, 0, 0);
        HDC dc = GetDC(List());
        COLORREF c = GetPixel(dc, r.right - 4, (r.top + r.bottom) / 2);
        ReleaseDC(List(), dc);
        return c;
    };
    EXPECT_EQ(pixel(0, 0), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(0, 1), GetSysColor(COLOR_HIGHLIGHT)) << "the tags of the selected row";
    EXPECT_EQ(pixel(1, 0), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(pixel(1, 1), GetSysColor(COLOR_WINDOW));
}

// A Chinese input method opens the box in its alphanumeric mode: letters
// reach the box as typed.
TEST_F(KeysTest, TheFindBoxOpensInTheAlphanumericMode)
{
    Start("[Kivo]\r\nhotkey=\r\nstartmenu=0\r\n[a]\r\ncmd=x\r\n");
    SetNativeInput(window_);
    ASSERT_EQ(InputMode(window_) & IME_CMODE_NATIVE, (DWORD)IME_CMODE_NATIVE);
    ASSERT_TRUE(OpenFind());
    EXPECT_EQ(InputMode(Text()) & (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE), 0u);
}

}  // namespace
