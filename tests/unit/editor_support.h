// Reading and driving the editors' list-view controls, and a fixture for the
// editor dialogs: the test's own Kivo.ini, a hidden main window carrying the
// real menu bar, a catalogue of the test's own (never the program's) loaded as
// at start, and the dialog under test made modeless from its real template.
#ifndef KIVO_EDITOR_SUPPORT_H
#define KIVO_EDITOR_SUPPORT_H

#include "test_support.h"

#include <commctrl.h>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editors/lists.h"
#include "menus/menu_bar.h"
#include "resources/ids.h"

// The texts of a list's rows, top to bottom.
inline std::vector<std::string> RowTexts(HWND list)
{
    std::vector<std::string> out;
    for (int row = 0; row < RowCount(list); row++) {
        char text[ROW_SIZE];
        GetRowText(list, row, text);
        out.push_back(text);
    }
    return out;
}

// The row whose text is text, -1 when none is.
inline int FindRow(HWND list, const char *text)
{
    std::vector<std::string> texts = RowTexts(list);
    for (size_t i = 0; i < texts.size(); i++)
        if (texts[i] == text)
            return (int)i;
    return -1;
}

// A row's focus and selection bits.
inline UINT RowState(HWND list, int row)
{
    return (UINT)SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_FOCUSED | LVIS_SELECTED);
}

// Sets the bits of mask to state on row (-1: every row).
inline void SetRowState(HWND list, int row, UINT state, UINT mask = LVIS_FOCUSED | LVIS_SELECTED)
{
    LVITEMA item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
}

// Sends dlg the end of an in-place edit of row as the list control would;
// returns what the dialog procedure answered.
inline LRESULT SendEndEdit(HWND dlg, HWND list, int row, UINT mask, const char *text)
{
    NMLVDISPINFOA info = {};
    info.hdr.hwndFrom = list;
    info.hdr.idFrom = GetDlgCtrlID(list);
    info.hdr.code = LVN_ENDLABELEDITA;
    info.item.mask = mask;
    info.item.iItem = row;
    info.item.pszText = (char *)text;
    return SendMessageA(dlg, WM_NOTIFY, info.hdr.idFrom, (LPARAM)&info);
}

class EditorTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override
    {
        if (dlg_)
            DestroyWindow(dlg_);
        if (main_)
            DestroyWindow(main_);
        ClearCatalogue(cat_);
        CatalogueTest::TearDown();
    }
    // Writes Kivo.ini, then builds the main window's bar and the catalogue from it.
    void Start(const std::string &ini)
    {
        WriteFile("Kivo.ini", ini);
        main_ = CreateHiddenMainWindow();
        ReloadCatalogue(cat_, GetMenu(main_), SETTINGS_FILE);
    }
    // The dialog of templateId made modeless, with state as WM_INITDIALOG's lParam.
    HWND Open(int templateId, DLGPROC proc, void *state)
    {
        dlg_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(templateId), NULL, proc, (LPARAM)state);
        return dlg_;
    }
    void Click(int id) { SendMessageA(dlg_, WM_COMMAND, id, (LPARAM)GetDlgItem(dlg_, id)); }
    void Close() { SendMessageA(dlg_, WM_CLOSE, 0, 0); }
    HWND List(int id) { return GetDlgItem(dlg_, id); }
    HMENU Bar() { return GetMenu(main_); }
    HMENU Launcher() { return GetSubMenu(Bar(), BAR_LAUNCHER); }

    // Makes row the only selected row and the focused one, as a click does.
    static void ClickRow(HWND list, int row)
    {
        SetRowState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        SetRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    HWND main_ = NULL;
    HWND dlg_ = NULL;
};

#endif
