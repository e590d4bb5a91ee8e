// Kivo at the display scale of the run: every dialog and the find window
// laid out whole, also after a move to a monitor of another scale (the find
// window also opened on one), and the icons of the menus, the item manager,
// the find window, the tray, the captions and the About window at that
// scale's size. The ordinary run is at 96 DPI; tests/scale/at_scales.py runs
// this program again in a Wine prefix of its own at 120, 144 and 192 DPI.
#include "editor_support.h"
#include "scale_support.h"

#include <commctrl.h>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/dpi.h"
#include "catalogue/icons.h"
#include "editors/dialog_scale.h"
#include "editors/find_dialog.h"
#include "editors/hotkey_dialog.h"
#include "editors/layout_dialog.h"
#include "editors/manage_dialog.h"
#include "editors/order_dialog.h"
#include "menus/layout_menu.h"
#include "menus/menu_bar.h"
#include "menus/menu_entry.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace {

const int SCALES[] = {96, 120, 144, 192};

// Items with icons of each kind (a library's icon, a program's, a document's,
// none), tags, custom ranks, and a layout of every code.
std::string Settings()
{
    return "[Kivo]\r\nmenu=0123478900\r\ncustom=工具\r\n"
           "[记事本]\r\ncmd=C:\\windows\\system32\\notepad.exe\r\ntag=工具|文本\r\nenv=A=1|B=2\r\nlast=30\r\n"
           "[计算器]\r\ncmd=calc.exe\r\nicon=shell32.dll,3\r\ncustom=1\r\ntag=工具\r\n"
           "[说明]\r\ncmd=note.txt\r\nlast=20\r\n"
           "[空]\r\nlast=10\r\n";
}

// A manager's state on cat and the settings file, the rest as it starts.
ManageDialog ManageOn(Catalogue *cat)
{
    ManageDialog state = {};
    state.catalogue = cat;
    state.file = SETTINGS_FILE;
    return state;
}

// A reading of the Start menu with one shortcut in a folder, its icon that
// of the program its target names.
std::shared_ptr<const StartMenu> OneShortcut()
{
    StartMenuShortcut s;
    s.name = "写字板";
    s.path = "C:\\Start\\附件\\写字板.lnk";
    s.folder = "附件";
    s.cmd = "\"C:\\windows\\system32\\write.exe\"";
    PrepareShortcut(&s);
    return std::make_shared<StartMenu>(1, s);
}

class ScaleTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitControlClasses();
        WriteFile("note.txt", "x");
        WriteFile("Kivo.ini", Settings());
        window_ = CreateMainWindow(GetModuleHandleA(NULL));
        ASSERT_TRUE(window_ != NULL);
        ASSERT_EQ(ScreenDpi(), RunDpi()) << "the run did not start at the scale it was given";
    }
    void TearDown() override
    {
        if (dlg_)
            DestroyWindow(dlg_);
        DestroyWindow(window_);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ;
        ClearCatalogue(&g_catalogue);
        TempDirTest::TearDown();
    }
    HWND Open(int id, DLGPROC proc, void *state)
    {
        dlg_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(id), NULL, proc, (LPARAM)state);
        return dlg_;
    }
    // The dialog as a user sees it: the item manager with an item in its form.
    HWND OpenDialog(int id)
    {
        switch (id) {
        case IDD_MAIN:
            return window_;
        case IDD_MANAGE: {
            if (!Open(IDD_MANAGE, ManageDialogProc, &manage_))
                return NULL;
            HWND items = GetDlgItem(dlg_, IDC_ITEMS);
            SetRowState(items, 0, LVIS_SELECTED | LVIS_FOCUSED);
            return dlg_;
        }
        case IDD_LAYOUT: return Open(IDD_LAYOUT, LayoutDialogProc, &layout_);
        case IDD_ORDER:  return Open(IDD_ORDER, OrderDialogProc, &order_);
        case IDD_HOTKEYS: return Open(IDD_HOTKEYS, HotkeyDialogProc, &hotkeys_);
        case IDD_FIND:    return Open(IDD_FIND, FindDialogProc, &find_);
        }
        return NULL;
    }
    // What the system sends a window dragged onto a monitor of dpi: the new
    // DPI and the rectangle it suggests, the window's own scaled from its corner.
    static void MoveToScale(HWND wnd, int dpi)
    {
        RECT r;
        GetWindowRect(wnd, &r);
        int from = DialogDpi(wnd);
        RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, dpi, from),
                          r.top + MulDiv(r.bottom - r.top, dpi, from)};
        SendMessageA(wnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
    }
    HWND window_ = NULL;
    HWND dlg_ = NULL;
    ManageDialog manage_ = ManageOn(&g_catalogue);
    LayoutDialog layout_ = {&g_catalogue, NULL, SETTINGS_FILE, std::string()};
    OrderDialog order_ = {&g_catalogue, SETTINGS_FILE, {}, std::string()};
    HotkeyDialog hotkeys_ = {NULL, SETTINGS_FILE, {0, 0}, std::wstring(), false};
    FindDialog find_ = {&g_catalogue, NULL, OneShortcut(), {}, {}, NULL, {}, false, false, false, 0};
};

struct DialogCase : Case {
    int id;
};

class DialogScaleTest : public ScaleTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogScaleTest, LaysOutWholeAtTheScaleOfTheRun)
{
    HWND dlg = OpenDialog(GetParam().id);
    ASSERT_TRUE(dlg != NULL);
    EXPECT_EQ(DialogDpi(dlg), RunDpi());
    EXPECT_EQ(LayoutProblems(dlg, RunDpi()), std::vector<std::string>()) << "at " << RunDpi() << " DPI";
}

// Moved to each other scale and back, the dialog is laid out whole there.
TEST_P(DialogScaleTest, LaysOutWholeAgainOnAMonitorOfAnotherScale)
{
    HWND dlg = OpenDialog(GetParam().id);
    ASSERT_TRUE(dlg != NULL);
    std::vector<int> scales;
    for (int dpi : SCALES)
        if (dpi != RunDpi())
            scales.push_back(dpi);
    scales.push_back(RunDpi());
    for (int dpi : scales) {
        MoveToScale(dlg, dpi);
        EXPECT_EQ(DialogDpi(dlg), dpi);
        EXPECT_EQ(LayoutProblems(dlg, dpi), std::vector<std::string>()) << "moved to " << dpi << " DPI";
    }
}

const DialogCase kDialogs[] = {
    {"About", IDD_MAIN}, {"Manage", IDD_MANAGE}, {"Layout", IDD_LAYOUT}, {"Order", IDD_ORDER},
    {"Settings", IDD_HOTKEYS}, {"Find", IDD_FIND},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogScaleTest, ::testing::ValuesIn(kDialogs), CaseName());

// ---- Icons ----------------------------------------------------------------

// The measure answer and the picture of the bitmap slot of an item entry:
// an icon of the menu's scale at 1,1, rows tall enough for it.
TEST_F(ScaleTest, MenuEntriesDrawTheirIconsAtTheScaleOfTheMenu)
{
    const int size = SmallIconSize(RunDpi());
    // Opened as the tray opens it: the menu loop begins at the pointer.
    SendMessageA(window_, WM_ENTERMENULOOP, TRUE, 0);
    std::vector<const Item *> entries = {g_catalogue.items[0], g_catalogue.items[1], g_catalogue.items[2],
                                         g_catalogue.items[3], AllTagsRecord()};
    for (const Item *item : entries) {
        ASSERT_TRUE(item != NULL);
        std::string name = item->name ? item->name : "标签";
        ASSERT_NE(item->hicon, nullptr) << name;
        MEASUREITEMSTRUCT measure = {};
        measure.CtlType = ODT_MENU;
        measure.itemID = ItemCommand(item);
        SendMessageA(window_, WM_MEASUREITEM, 0, (LPARAM)&measure);
        EXPECT_EQ(measure.itemWidth, (UINT)size + 2) << name;
        EXPECT_EQ(measure.itemHeight, (UINT)size + 2) << name;

        Canvas canvas;
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = ODT_MENU;
        draw.itemID = ItemCommand(item);
        draw.hDC = canvas.dc();
        SetRect(&draw.rcItem, 0, 0, size + 2, size + 2);
        SendMessageA(window_, WM_DRAWITEM, 0, (LPARAM)&draw);
        EXPECT_GT(canvas.Painted(1, 1, 1 + size, 1 + size), size * size / 4) << name << ": no icon at 1,1";
        EXPECT_EQ(canvas.Painted(0, 0, Canvas::SIZE_, 1), 0) << name << ": drawn above row 1";
        EXPECT_EQ(canvas.Painted(0, 0, 1, Canvas::SIZE_), 0) << name << ": drawn left of column 1";
        EXPECT_EQ(canvas.Painted(1 + size, 0, Canvas::SIZE_, Canvas::SIZE_), 0) << name << ": wider than " << size;
        EXPECT_EQ(canvas.Painted(0, 1 + size, Canvas::SIZE_, Canvas::SIZE_), 0) << name << ": taller than " << size;
        // The item's own icon at that size, not its 16x16 one drawn bigger.
        Canvas expected;
        DrawIconEx(expected.dc(), 1, 1, SameIconAt(item->hicon, size), size, size, 0, NULL, DI_NORMAL);
        EXPECT_TRUE(canvas.Pixels() == expected.Pixels()) << name << ": not its icon at " << size;
    }
    SendMessageA(window_, WM_EXITMENULOOP, TRUE, 0);
}

// The item list's images and the form's icon at the dialog's scale, also
// after it moved to another; every row keeps its picture.
TEST_F(ScaleTest, ItemManagerShowsItsIconsAtItsScale)
{
    HWND dlg = OpenDialog(IDD_MANAGE);
    ASSERT_TRUE(dlg != NULL);
    HWND items = GetDlgItem(dlg, IDC_ITEMS);
    auto rowImages = [&] {
        std::vector<int> images;
        for (int row = 0; row < RowCount(items); row++) {
            LVITEMA item = {};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            SendMessageA(items, LVM_GETITEMA, 0, (LPARAM)&item);
            images.push_back(item.iImage);
        }
        return images;
    };
    std::vector<int> before = rowImages();
    for (int dpi : {RunDpi(), RunDpi() == 144 ? 96 : 144}) {
        if (dpi != RunDpi())
            MoveToScale(dlg, dpi);
        const int size = SmallIconSize(dpi);
        HIMAGELIST images = (HIMAGELIST)SendMessageA(items, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
        int cx = 0, cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
        EXPECT_EQ(cx, size) << dpi;
        EXPECT_EQ(cy, size) << dpi;
        EXPECT_EQ(ImageList_GetImageCount(images), 4) << "one image for each item's icon";
        EXPECT_EQ(rowImages(), before) << dpi;
        SIZE form = IconSize((HICON)SendDlgItemMessageA(dlg, IDC_ITEM_ICON, STM_GETICON, 0, 0));
        EXPECT_EQ(form.cx, size) << "the form's icon at " << dpi;
    }
    // The record keeps its 16x16 icon whatever the form shows.
    Item *first = (Item *)GetRowRecord(items, 0);
    HICON small = first->hicon;
    SendMessageA(dlg, WM_COMMAND, IDC_SAVE, (LPARAM)GetDlgItem(dlg, IDC_SAVE));
    EXPECT_EQ(first->hicon, small);
    EXPECT_EQ(IconSize(first->hicon).cx, 16);
}

// The picture image holds in images, drawn at 1,1 of a white canvas.
std::vector<DWORD> ImagePicture(HIMAGELIST images, int image)
{
    Canvas canvas;
    ImageList_Draw(images, image, canvas.dc(), 1, 1, ILD_NORMAL);
    return canvas.Pixels();
}

// The picture icon makes in an image list of the find window's kind at size.
std::vector<DWORD> PictureInAList(HICON icon, int size)
{
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1);
    int image = ImageList_AddIcon(images, icon);
    std::vector<DWORD> picture = ImagePicture(images, image);
    ImageList_Destroy(images);
    return picture;
}

// The find window's rows draw the icon of each item's file, and of the
// shortcut's program, at the window's scale, also after it moved to another;
// the icons' places are as wide and as tall, and the name column takes what
// the tags column leaves but room for a scroll bar.
TEST_F(ScaleTest, FindWindowDrawsItsRowsAtItsScale)
{
    HWND dlg = OpenDialog(IDD_FIND);
    ASSERT_TRUE(dlg != NULL);
    HWND list = GetDlgItem(dlg, IDC_FIND_LIST);
    ASSERT_EQ(RowCount(list), 5) << "the four items and the shortcut";
    for (int dpi : {RunDpi(), RunDpi() == 144 ? 96 : 144}) {
        if (dpi != RunDpi())
            MoveToScale(dlg, dpi);
        const int size = SmallIconSize(dpi);
        UpdateWindow(dlg);
        HIMAGELIST images = (HIMAGELIST)SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
        int cx = 0, cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
        EXPECT_EQ(cx, size) << dpi;
        EXPECT_EQ(cy, size) << dpi;
        RECT area;
        GetClientRect(list, &area);
        int left = area.right - (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) -
                   (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0);
        EXPECT_GE(left, 0) << "the columns are wider than the list at " << dpi;
        EXPECT_LE(left, MetricForDpi(SM_CXVSCROLL, dpi)) << "the name column leaves a gap at " << dpi;
        for (int row = 0; row < RowCount(list); row++) {
            const FindCandidate &c = find_.index.candidates[find_.shown[row]];
            std::string name = c.item ? c.item->name : c.shortcut->name;
            HICON expected = c.item ? ItemIcon(c.item, size) : SameIconAt(LoadCommandIcon(c.shortcut->cmd.c_str()), size);
            ASSERT_NE(expected, nullptr) << name;
            LVITEMA item = {};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item);
            EXPECT_TRUE(ImagePicture(images, item.iImage) == PictureInAList(expected, size))
                << name << ": not its file's icon at " << size << " (" << dpi << " DPI)";
            RECT icon = {LVIR_ICON, 0, 0, 0};
            SendMessageA(list, LVM_GETITEMRECT, row, (LPARAM)&icon);
            EXPECT_EQ(Width(icon), size) << name << " at " << dpi;
            EXPECT_GE(Height(icon), size) << name << " at " << dpi;
        }
    }
}

// Opened on a monitor of another scale than the one it was made at, the
// find window is laid out whole at that scale, its icons of its size, and
// centred in the monitor's work area at its new size.
TEST_F(ScaleTest, FindWindowOpensAtTheScaleOfItsMonitor)
{
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    for (int dpi : SCALES) {
        if (dpi == RunDpi())
            continue;
        if (dlg_)
            DestroyWindow(dlg_);
        HWND dlg = OpenDialog(IDD_FIND);
        ASSERT_TRUE(dlg != NULL);
        PlaceFindDialog(dlg, work, dpi);
        EXPECT_EQ(DialogDpi(dlg), dpi);
        EXPECT_EQ(LayoutProblems(dlg, dpi), std::vector<std::string>()) << "opened at " << dpi << " DPI";
        HIMAGELIST images = (HIMAGELIST)SendDlgItemMessageA(dlg, IDC_FIND_LIST, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
        int cx = 0, cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
        EXPECT_EQ(cx, SmallIconSize(dpi));
        RECT r;
        GetWindowRect(dlg, &r);
        EXPECT_LE(abs((r.left + r.right) - (work.left + work.right)), 1) << "not centred across at " << dpi;
        EXPECT_LE(abs((r.top + r.bottom) - (work.top + work.bottom)), 1) << "not centred down at " << dpi;
    }
}

// The system's own icons of Kivo: the tray's and the captions' at the
// system's sizes, the About window's a large icon of its scale.
TEST_F(ScaleTest, TrayCaptionAndAboutIconsAreOfTheSystemsSizes)
{
    const int small = GetSystemMetrics(SM_CXSMICON), large = GetSystemMetrics(SM_CXICON);
    EXPECT_EQ(small, SmallIconSize(RunDpi())) << "the system's small icon size at this scale";
    EXPECT_EQ(IconSize(g_shellRun.tray.hIcon).cx, small);
    EXPECT_EQ(IconSize((HICON)GetClassLongPtrA(window_, GCLP_HICONSM)).cx, small);
    EXPECT_EQ(IconSize((HICON)GetClassLongPtrA(window_, GCLP_HICON)).cx, large);
    EXPECT_EQ(IconSize((HICON)SendDlgItemMessageA(window_, IDC_ABOUT_ICON, STM_GETICON, 0, 0)).cx,
              ScaleForDpi(32, RunDpi()));
}

}  // namespace
