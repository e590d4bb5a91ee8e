// Dialogs laid out again at a new display scale.
#include "editors/dialog_scale.h"
#include "catalogue/dpi.h"

#include <commctrl.h>

static const char DPI_PROPERTY[] = "KivoDpi";
static const char FONT_PROPERTY[] = "KivoScaledFont";
static const char DEFAULT_PROPERTY[] = "KivoDpiByDefault";     // the dialog manager's turn
enum { SCALE_SUBCLASS = 0x4B44 };

int DialogDpi(HWND dlg)
{
    int dpi = (int)(INT_PTR)GetPropA(dlg, DPI_PROPERTY);
    return dpi > 0 ? dpi : WindowDpi(dlg);
}

// A child's rectangle in the dialog's client coordinates; a drop-down list
// with its list dropped, as that is the height it is given.
static RECT ChildRect(HWND dlg, HWND child)
{
    RECT r;
    char cls[16] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "ComboBox") != 0 || !SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&r))
        GetWindowRect(child, &r);
    MapWindowPoints(NULL, dlg, (POINT *)&r, 2);
    return r;
}

// The dialog's font at the new DPI; the one made for an earlier change goes
// once no control uses it any more.
static HFONT ScaledFont(HWND dlg, int from, int to)
{
    HFONT base = (HFONT)GetPropA(dlg, FONT_PROPERTY);
    if (!base)
        base = (HFONT)SendMessageA(dlg, WM_GETFONT, 0, 0);
    LOGFONTA font;
    if (!base || !GetObjectA(base, sizeof font, &font))
        return NULL;
    font.lfHeight = MulDiv(font.lfHeight, to, from);
    font.lfWidth = MulDiv(font.lfWidth, to, from);
    return CreateFontIndirectA(&font);
}

// Every control's place and size and the font, scaled from one DPI to the
// other; the dialog's client area grows with them, at the suggested place.
static void ScaleDialog(HWND dlg, int from, int to, const RECT *suggested)
{
    HFONT font = ScaledFont(dlg, from, to);
    for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = ChildRect(dlg, child);
        if (font)
            SendMessageA(child, WM_SETFONT, (WPARAM)font, FALSE);
        // Edges scaled, not sizes, so controls that meet still meet.
        RECT scaled = {MulDiv(r.left, to, from), MulDiv(r.top, to, from), MulDiv(r.right, to, from),
                       MulDiv(r.bottom, to, from)};
        SetWindowPos(child, NULL, scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (font) {
        if (HFONT old = (HFONT)GetPropA(dlg, FONT_PROPERTY))
            DeleteObject(old);
        SetPropA(dlg, FONT_PROPERTY, (HANDLE)font);
    }
    // The frame stays at the system's scale: only the client area grows.
    RECT client;
    GetClientRect(dlg, &client);
    RECT frame = {0, 0, MulDiv(client.right, to, from), MulDiv(client.bottom, to, from)};
    LONG style = GetWindowLongA(dlg, GWL_STYLE), exStyle = GetWindowLongA(dlg, GWL_EXSTYLE);
    AdjustWindowRectEx(&frame, (DWORD)style, GetMenu(dlg) != NULL, (DWORD)exStyle);
    RECT now;
    GetWindowRect(dlg, &now);
    POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    SetWindowPos(dlg, NULL, at.x, at.y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(dlg, NULL, TRUE);
}

// The dialog manager's own layout at a new DPI (per-monitor v2), reached
// from where the dialog's WM_DPICHANGED came in.
typedef LRESULT (*ManagerLayout)(HWND dlg, WPARAM wp, LPARAM lp);

static LRESULT Scale_OnDpiChanged(HWND dlg, WPARAM wp, LPARAM lp, ManagerLayout byManager)
{
    int from = DialogDpi(dlg), to = LOWORD(wp);
    LRESULT result = 0;
    if (IsPerMonitorV2())
        result = byManager(dlg, wp, lp);
    else if (to > 0 && to != from)
        ScaleDialog(dlg, from, to, (const RECT *)lp);
    if (to > 0)
        SetPropA(dlg, DPI_PROPERTY, (HANDLE)(INT_PTR)to);
    SendMessageA(dlg, WM_KIVO_SCALED, (WPARAM)to, (LPARAM)from);
    return result;
}

void ForgetDialogScale(HWND dlg)
{
    RemovePropA(dlg, DPI_PROPERTY);
    if (HFONT font = (HFONT)RemovePropA(dlg, FONT_PROPERTY))
        DeleteObject(font);
}

static LRESULT BySubclassedWindow(HWND dlg, WPARAM wp, LPARAM lp)
{
    return DefSubclassProc(dlg, WM_DPICHANGED, wp, lp);
}

static LRESULT CALLBACK ScaleSubclass(HWND dlg, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_DPICHANGED:
        return Scale_OnDpiChanged(dlg, wp, lp, BySubclassedWindow);
    case WM_NCDESTROY:
        ForgetDialogScale(dlg);
        RemoveWindowSubclass(dlg, ScaleSubclass, SCALE_SUBCLASS);
        break;
    }
    return DefSubclassProc(dlg, msg, wp, lp);
}

// The dialog's procedure is called again from within DefDlgProc, and answers
// FALSE, so the dialog manager acts on the message there.
static LRESULT ByDialogDefault(HWND dlg, WPARAM wp, LPARAM lp)
{
    SetPropA(dlg, DEFAULT_PROPERTY, (HANDLE)1);
    LRESULT result = DefDlgProcA(dlg, WM_DPICHANGED, wp, lp);
    RemovePropA(dlg, DEFAULT_PROPERTY);
    return result;
}

BOOL DialogDpiChanged(HWND dlg, WPARAM wp, LPARAM lp)
{
    if (GetPropA(dlg, DEFAULT_PROPERTY))
        return FALSE;
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, Scale_OnDpiChanged(dlg, wp, lp, ByDialogDefault));
    return TRUE;
}

void ScaleDialogTo(HWND dlg, int dpi)
{
    int from = DialogDpi(dlg);
    if (dpi <= 0 || dpi == from)
        return;
    // The rectangle the system suggests: the window's own, scaled from its corner.
    RECT r;
    GetWindowRect(dlg, &r);
    RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, dpi, from),
                      r.top + MulDiv(r.bottom - r.top, dpi, from)};
    SendMessageA(dlg, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
}

void KeepDialogScale(HWND dlg)
{
    // Without per-monitor (v2) awareness the dialog manager lays every dialog
    // out at the system's DPI, wherever it opens.
    int dpi = IsPerMonitorV2() ? WindowDpi(dlg) : SystemDpi();
    SetPropA(dlg, DPI_PROPERTY, (HANDLE)(INT_PTR)dpi);
}

void KeepDialogScaled(HWND dlg)
{
    KeepDialogScale(dlg);
    SetWindowSubclass(dlg, ScaleSubclass, SCALE_SUBCLASS, 0);
}
