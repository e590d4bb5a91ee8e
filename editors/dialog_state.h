// What the dialogs of editors/ (管理, 菜单, 自定义, 设置 and the find window)
// share about their procedures: where each keeps the state its opener hands
// it, and which commands it acts on.
#ifndef KIVO_DIALOG_STATE_H
#define KIVO_DIALOG_STATE_H

#include <windows.h>

// Keeps state (WM_INITDIALOG's lParam) in the dialog's DWLP_USER slot; its
// opener keeps it alive while the dialog is open.
template <class State> inline void KeepDialogState(HWND dlg, State *state)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)state);
}

// The state KeepDialogState kept; NULL before WM_INITDIALOG.
template <class State> inline State *DialogState(HWND dlg)
{
    return (State *)GetWindowLongPtrA(dlg, DWLP_USER);
}

// The control of a WM_COMMAND's low word when it was clicked (BN_CLICKED and
// STN_CLICKED are both 0), else 0: an edit's change or the icon's double
// click is no command. The editors return FALSE for every command they do
// not act on, so Enter and Escape (IDOK, IDCANCEL) close nothing.
inline int ClickedControl(WPARAM wp)
{
    return HIWORD(wp) == BN_CLICKED ? LOWORD(wp) : 0;
}

#endif
