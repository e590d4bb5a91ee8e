// Item icons: icon specs, their resolution and the shared icons.
#include "settings_support.h"
#include "catalogue/icons.h"
#include "settings/names.h"
#include "catalogue/records.h"

#include <shellapi.h>

#include <limits.h>
#include <string.h>

namespace {

class Icons : public SettingsFile {};

// ---- Icons ----------------------------------------------------------------

struct IconSpecCase : Case {
    std::string spec;
    bool ok;
    std::string file;
    int index;
};

class IconSpecTable : public ::testing::TestWithParam<IconSpecCase> {};

TEST_P(IconSpecTable, SplitsFileAndIndex)
{
    const IconSpecCase &c = GetParam();
    char file[MAX_PATH];
    memset(file, 0x55, sizeof file);
    int index = 12345;
    EXPECT_EQ(SplitIconSpec(c.spec.c_str(), file, &index), c.ok);
    EXPECT_EQ(std::string(file), c.file);
    if (c.ok) {
        EXPECT_EQ(index, c.index);
    }
}

const IconSpecCase kIconSpecs[] = {
    {"FileAlone", "shell32.dll", true, "shell32.dll", 0},
    {"FileAndIndex", "shell32.dll,3", true, "shell32.dll", 3},
    {"BlankThenNegative", "file, -2", true, "file", -2},
    {"PlusSign", "file,+4", true, "file", 4},
    {"NotANumber", "file,abc", true, "file", 0},
    {"DigitsThenText", "file,3x", true, "file", 3},
    {"NothingAfterComma", "file,", true, "file", 0},
    {"SecondComma", "a,1,2", true, "a", 1},
    {"BlanksAndQuotesKept", " \"C:\\a b\\x.dll\" ,5", true, " \"C:\\a b\\x.dll\" ", 5},
    {"DoubleByteFile", "東京.dll,2", true, "東京.dll", 2},
    {"HugeIndexClamped", "file,99999999999", true, "file", INT_MAX},
    {"HugeNegativeClamped", "file,-99999999999", true, "file", INT_MIN},
    {"LongestFilePart", std::string(MAX_PATH - 1, 'f') + ",1", true, std::string(MAX_PATH - 1, 'f'), 1},
    {"FilePartTooLong", std::string(MAX_PATH, 'f') + ",1", false, "", 0},
    {"FileAloneTooLong", std::string(600, 'f'), false, "", 0},
    {"EmptyFilePart", ",3", false, "", 0},
    {"Empty", "", false, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, IconSpecTable, ::testing::ValuesIn(kIconSpecs), CaseName());

// The pixels of an icon, colour and mask, to tell icons apart.
std::vector<BYTE> IconBits(HICON icon, SIZE *size = NULL)
{
    std::vector<BYTE> bits;
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info))
        return bits;
    BITMAP bm;
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (size) {
        size->cx = bm.bmWidth;
        size->cy = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    }
    HDC dc = GetDC(NULL);
    for (HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
        if (!bitmap)
            continue;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = bm.bmWidth;
        bi.bmiHeader.biHeight = bm.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<BYTE> part(bm.bmWidth * bm.bmHeight * 4);
        GetDIBits(dc, bitmap, 0, bm.bmHeight, part.data(), &bi, DIB_RGB_COLORS);
        bits.insert(bits.end(), part.begin(), part.end());
        DeleteObject(bitmap);
    }
    ReleaseDC(NULL, dc);
    return bits;
}

HICON ExtractSmall(const char *file, int index)
{
    HICON icon = NULL;
    ExtractIconExA(file, index, NULL, &icon, 1);
    return icon;
}

TEST_F(Icons, NoSpecGivesTheAppIconItself)
{
    ASSERT_NE(AppIcon(), nullptr);
    EXPECT_EQ(LoadItemIcon(NULL), AppIcon());
}

TEST_F(Icons, LibraryIndexPicksThatIcon)
{
    std::vector<BYTE> third = IconBits(ExtractSmall("shell32.dll", 3));
    std::vector<BYTE> first = IconBits(ExtractSmall("shell32.dll", 0));
    ASSERT_FALSE(third.empty());
    ASSERT_NE(third, first);
    SIZE size = {};
    EXPECT_EQ(IconBits(LoadItemIcon("shell32.dll,3"), &size), third);
    EXPECT_EQ(size.cx, 16);
    EXPECT_EQ(size.cy, 16);
    EXPECT_EQ(IconBits(LoadItemIcon("shell32.dll")), first);
}

TEST_F(Icons, FilesAndFoldersGetTheShellIcon)
{
    WriteFile("note.txt", "x");
    CreateDirectoryA("folder", NULL);
    EXPECT_NE(LoadItemIcon("note.txt"), nullptr);
    EXPECT_NE(LoadItemIcon("folder"), nullptr);
    EXPECT_NE(LoadItemIcon("folder,7"), nullptr);
}

// Item icons are never released, so loading the same catalogue again (every
// Load) must not take new icon handles.
TEST_F(Icons, ReloadSharesTheIconsOfTheSameSpecs)
{
    WriteFile("note.txt", "x");
    WriteFile("Kivo.ini", "[a]\r\ncmd=notepad.exe\r\n[b]\r\nicon=shell32.dll,3\r\n[c]\r\ncmd=note.txt\r\n");
    static Catalogue first, second;
    ClearCatalogue(&first);
    ClearCatalogue(&second);
    LoadCatalogue(&first, ".\\Kivo.ini");
    LoadCatalogue(&second, ".\\Kivo.ini");
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(first.items[i], nullptr);
        ASSERT_NE(first.items[i]->hicon, nullptr) << first.items[i]->name;
        EXPECT_EQ(first.items[i]->hicon, second.items[i]->hicon) << first.items[i]->name;
    }
    // A spec that gave no icon is tried again once its file exists.
    EXPECT_EQ(LoadItemIcon("later.txt"), nullptr);
    WriteFile("later.txt", "x");
    EXPECT_NE(LoadItemIcon("later.txt"), nullptr);
}

// The file's own image at size, as the system's icon loader picks it.
HICON FileImageAt(const char *file, int index, int size)
{
    HICON icon = NULL;
    UINT id = 0;
    PrivateExtractIconsA(file, index, size, size, &icon, &id, 1, 0);
    return icon;
}

// The small icon drawn bigger: what an icon at size must not be.
std::vector<BYTE> Stretched(HICON small, int size)
{
    return IconBits((HICON)CopyImage(small, IMAGE_ICON, size, size, 0));
}

struct SizeCase : Case {
    int size;
};

class IconSizes : public SettingsFile, public ::testing::WithParamInterface<SizeCase> {};

// 125 %, 150 % and 200 %: each the file's own image at that size (as the
// system's icon loader picks it from the file), shared.
TEST_P(IconSizes, AreTheFilesOwnImagesAtThatSize)
{
    const int size = GetParam().size;
    HICON small = LoadItemIcon("shell32.dll,3");
    ASSERT_NE(small, nullptr);
    HICON sized = SameIconAt(small, size);
    SIZE got = {};
    std::vector<BYTE> bits = IconBits(sized, &got);
    EXPECT_EQ(got.cx, size);
    EXPECT_EQ(got.cy, size);
    EXPECT_EQ(bits, IconBits(FileImageAt("shell32.dll", 3, size)));
    EXPECT_EQ(SameIconAt(small, size), sized) << "a second look took another handle";
    EXPECT_EQ(SameIconAt(LoadItemIcon("shell32.dll,3"), size), sized);

    // The shell's icons of a document and a folder: from the file the shell
    // takes their icon from, at that size.
    WriteFile("note.txt", "x");
    CreateDirectoryA("folder", NULL);
    for (const char *spec : {"note.txt", "folder"}) {
        HICON shell = LoadItemIcon(spec);
        ASSERT_NE(shell, nullptr) << spec;
        SHFILEINFOA location = {};
        ASSERT_TRUE(SHGetFileInfoA(FullPath(spec).c_str(), 0, &location, sizeof location, SHGFI_ICONLOCATION));
        ASSERT_TRUE(location.szDisplayName[0]) << spec;
        SIZE shellSize = {};
        EXPECT_EQ(IconBits(SameIconAt(shell, size), &shellSize),
                  IconBits(FileImageAt(location.szDisplayName, location.iIcon, size))) << spec;
        EXPECT_EQ(shellSize.cx, size) << spec;
    }
    // The app icon holds an image of each of these sizes.
    ASSERT_NE(AppIcon(), nullptr);
    EXPECT_EQ(SameIconAt(AppIcon(), size), AppIconAt(size));
    SIZE app = {};
    IconBits(AppIconAt(size), &app);
    EXPECT_EQ(app.cx, size);
    EXPECT_NE(IconBits(AppIconAt(size)), Stretched(AppIcon(), size));
}

const SizeCase kSizes[] = {{"At125", 20}, {"At150", 24}, {"At200", 32}};

INSTANTIATE_TEST_SUITE_P(Scales, IconSizes, ::testing::ValuesIn(kSizes), CaseName());

TEST_F(Icons, AtSixteenAndForOtherIconsTheIconItselfAtEverySize)
{
    HICON small = LoadItemIcon("shell32.dll,3");
    EXPECT_EQ(SameIconAt(small, 16), small);
    EXPECT_EQ(SameIconAt(NULL, 24), nullptr);
    HICON stranger = ExtractSmall("shell32.dll", 4);
    EXPECT_EQ(SameIconAt(stranger, 24), stranger) << "an icon of unknown origin";
    Item item = {};
    EXPECT_EQ(ItemIcon(&item, 24), nullptr) << "no icon at 16 is no icon at any size";
    item.hicon = small;
    EXPECT_EQ(ItemIcon(&item, 24), SameIconAt(small, 24));
    EXPECT_EQ(ItemIcon(&item, 16), small);
}

TEST_F(Icons, UnresolvableSpecsGiveNoIcon)
{
    EXPECT_EQ(LoadItemIcon("missing.exe"), nullptr);
    EXPECT_EQ(LoadItemIcon("\"C:\\Program Files\\a.exe\" -x"), nullptr);
    EXPECT_EQ(LoadItemIcon(",3"), nullptr);
    EXPECT_EQ(LoadItemIcon(""), nullptr);
    EXPECT_EQ(LoadItemIcon((std::string(MAX_PATH + 40, 'f') + ",1").c_str()), nullptr);
}


TEST_F(Icons, LoadItemTakesTheIconFromIconElseCmd)
{
    WriteFile("note.txt", "x");
    WriteIni("[byicon]\r\ncmd=missing.exe\r\nicon=shell32.dll,3\r\n[bycmd]\r\ncmd=note.txt\r\n[none]\r\ncmd=missing.exe\r\n");
    EXPECT_EQ(IconBits(LoadItem("byicon", kFile)->hicon), IconBits(ExtractSmall("shell32.dll", 3)));
    EXPECT_NE(LoadItem("bycmd", kFile)->hicon, nullptr);
    EXPECT_EQ(LoadItem("none", kFile)->hicon, nullptr);
}


// A quoted cmd, as commands with spaces are typed, shows its program's icon in
// the menus and in the item manager: the record's icon after a load.
struct QuotedCmdCase : Case {
    const char *cmd;         // PROG stands for a program in a folder with a space
    bool programIcon;        // false: no icon at all
};

class QuotedCommandIcon : public SettingsFile, public ::testing::WithParamInterface<QuotedCmdCase> {};

TEST_P(QuotedCommandIcon, LoadedItemShowsTheProgramsIcon)
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string program = dir_ + "\\a b\\prog.exe";
    CreateDirectoryA((dir_ + "\\a b").c_str(), NULL);
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
    std::vector<BYTE> expected = IconBits(ExtractSmall(program.c_str(), 0));
    ASSERT_FALSE(expected.empty());

    std::string cmd = Replace(GetParam().cmd, "PROG", program);
    Item written = {};
    written.name = (char *)"x";
    written.cmd = (char *)cmd.c_str();
    written.show = SHOW_DEFAULT;
    ASSERT_TRUE(SaveItem(&written, kFile));
    ASSERT_TRUE(LoadCatalogue(cat_, kFile));
    Item *item = cat_->items[0];
    ASSERT_TRUE(item != NULL);
    ASSERT_STREQ(item->cmd, cmd.c_str());
    if (GetParam().programIcon)
        EXPECT_EQ(IconBits(item->hicon), expected);
    else
        EXPECT_EQ(item->hicon, nullptr);
}

const QuotedCmdCase kQuotedCmds[] = {
    {"QuotedProgram", "\"PROG\"", true},
    {"QuotedProgramWithParameters", "\"PROG\" -x \"y z\"", true},
    {"QuotedMissingProgram", "\"C:\\no such\\missing.exe\" -x", false},
    {"UnquotedSpacedPath", "PROG", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuotedCommandIcon, ::testing::ValuesIn(kQuotedCmds), CaseName());


}  // namespace
