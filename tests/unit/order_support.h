// The custom order dialog made modeless from its real template on the
// catalogue of the test's own Kivo.ini, for its tests and its benchmark's guard.
#ifndef KIVO_ORDER_SUPPORT_H
#define KIVO_ORDER_SUPPORT_H

#include "editor_support.h"

#include <string>

#include "editors/order_dialog.h"
#include "resources/ids.h"

// Plain items A, B, C by recency; no custom tags.
const char *const PLAIN_INI =
    "[A]\r\ncmd=a.exe\r\nlast=300\r\n"
    "[B]\r\ncmd=b.exe\r\nlast=200\r\n"
    "[C]\r\ncmd=c.exe\r\nlast=100\r\n";

class OrderDialogTest : public EditorTest {
protected:
    void OpenOn(const std::string &ini)
    {
        Start(ini);
        ASSERT_TRUE(OpenDialog());
    }
    HWND OpenDialog()
    {
        state_ = OrderDialog{cat_, SETTINGS_FILE, {}, std::string()};
        return Open(IDD_ORDER, OrderDialogProc, &state_);
    }
    void Reopen()
    {
        DestroyWindow(dlg_);
        dlg_ = NULL;
        OpenDialog();
    }
    // The close box alone: a long save is then under way.
    void Close0() { SendMessageA(dlg_, WM_CLOSE, 0, 0); }
    HWND Plain() { return List(IDC_ITEMS); }
    HWND Custom() { return List(IDC_CUSTOM_ITEMS); }
    HWND Tags() { return List(IDC_CUSTOM_TAGS); }
    // Selects the named row of list alone, without moving its focus.
    void Select(HWND list, const char *name)
    {
        SetRowState(list, -1, 0, LVIS_SELECTED);
        int row = FindRow(list, name);
        ASSERT_GE(row, 0) << name;
        SetRowState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // Types text into row of the tag list through the list's own label edit.
    void TypeTag(int row, const char *text)
    {
        SetFocus(Tags());
        HWND edit = (HWND)SendMessageA(Tags(), LVM_EDITLABELA, row, 0);
        ASSERT_TRUE(edit) << "no label edit";
        SetWindowTextA(edit, text);
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_FALSE(IsWindow(edit)) << "edit still open";
    }
    // Ends an edit of row as Windows reports it. Wine reports an edit left
    // empty with a NULL text, the same as a cancel, so clearing a name is sent
    // the Windows way. Returns what the dialog answers for the control.
    LRESULT EndEditWith(int row, const char *text)
    {
        char buf[ROW_SIZE];
        lstrcpynA(buf, text, sizeof buf);
        return SendEndEdit(dlg_, Tags(), row, LVIF_TEXT, buf);
    }
    OrderDialog state_ = {};
};

#endif
