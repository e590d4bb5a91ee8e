// The display scale in tests: the DPI a run was started at, a picture to draw
// menu icons into, and whether a dialog is laid out whole: every control
// inside the dialog and clear of the others, every text of ours whole in the
// control's own font, list rows as tall as their icons and text, and every
// column's texts whole.
#ifndef KIVO_SCALE_SUPPORT_H
#define KIVO_SCALE_SUPPORT_H

#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "catalogue/dpi.h"

// The DPI the run was started at: KIVO_SCALE_DPI, which the scale runs set
// (tests/unit/at_scales.py) together with the prefix's LogPixels, else 96.
inline int RunDpi()
{
    const char *given = getenv("KIVO_SCALE_DPI");
    int dpi = given ? atoi(given) : 0;
    return dpi > 0 ? dpi : BASE_DPI;
}

// The DPI of the screen as the device context gives it.
inline int ScreenDpi()
{
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

// A white square picture to draw a menu icon into.
class Canvas {
public:
    Canvas()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = SIZE_;
        info.bmiHeader.biHeight = -SIZE_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(NULL);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, (void **)&bits_, NULL, 0);
        old_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < SIZE_ * SIZE_; i++)
            bits_[i] = 0xFFFFFF;
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    bool White(int x, int y) const { GdiFlush(); return (bits_[y * SIZE_ + x] & 0xFFFFFF) == 0xFFFFFF; }
    // Pixels that are not white inside [x0, x1) x [y0, y1).
    int Painted(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += !White(x, y);
        return n;
    }
    std::vector<DWORD> Pixels() const
    {
        GdiFlush();
        return std::vector<DWORD>(bits_, bits_ + SIZE_ * SIZE_);
    }
    static const int SIZE_ = 40;

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    DWORD *bits_ = NULL;
};

// An icon's width and height.
inline SIZE IconSize(HICON icon)
{
    SIZE size = {0, 0};
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return size;
    BITMAP bm = {};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    size.cx = bm.bmWidth;
    size.cy = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

// ---- Dialogs laid out whole ---------------------------------------------

// Room a text needs around it inside its control, in pixels at 100 %: what
// the system's themes draw around a button's text, a check box's gap, a
// list's label margins.
enum {
    BUTTON_TEXT_MARGIN = 4,     // each side of a push button's text
    CHECK_GAP = 4,              // between a check box and its text
    GROUP_TEXT_INDENT = 8,      // before a group box's caption, and after it
    LIST_TEXT_MARGIN = 6,       // each side of a list row's or heading's text
};

// One child of a dialog as the checks see it.
struct Placed {
    HWND wnd;
    RECT rect;               // in the dialog's client coordinates
    std::string cls;
    LONG style;
    std::string text;
};

inline std::string ClassOf(HWND wnd)
{
    char cls[64] = "";
    GetClassNameA(wnd, cls, sizeof cls);
    return cls;
}

inline std::string WindowText(HWND wnd)
{
    std::string text(4096, '\0');
    text.resize(GetWindowTextA(wnd, &text[0], (int)text.size()));
    return text;
}

// text as the control shows it: a SysLink's markup left out.
inline std::string ShownText(const Placed &c)
{
    if (lstrcmpiA(c.cls.c_str(), "SysLink") != 0)
        return c.text;
    std::string shown;
    for (size_t i = 0; i < c.text.size(); i++) {
        if (c.text[i] == '<') {
            size_t close = c.text.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        shown += c.text[i];
    }
    return shown;
}

// The size text takes in wnd's font: one line, or wrapped at width when given.
inline SIZE TextSize(HWND wnd, const std::string &text, int width = 0, UINT extra = 0)
{
    HDC dc = GetDC(wnd);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(wnd, WM_GETFONT, 0, 0));
    RECT r = {0, 0, width, 0};
    UINT flags = DT_CALCRECT | extra | (width ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, text.c_str(), (int)text.size(), &r, flags);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The height of a line of wnd's font.
inline int LineHeight(HWND wnd)
{
    HDC dc = GetDC(wnd);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(wnd, WM_GETFONT, 0, 0));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return metrics.tmHeight;
}

inline std::string Named(const Placed &c)
{
    return c.cls + " " + std::to_string(GetDlgCtrlID(c.wnd)) + " \"" + ShownText(c) + "\"";
}

inline int Width(const RECT &r) { return r.right - r.left; }
inline int Height(const RECT &r) { return r.bottom - r.top; }

inline bool IsGroupBox(const Placed &c)
{
    return c.cls == "Button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// The part of a group box its caption takes: the controls inside it keep
// clear of that part only.
inline RECT CaptionRect(const Placed &c, int dpi)
{
    RECT r = c.rect;
    if (ShownText(c).empty()) {
        r.bottom = r.top;
        return r;
    }
    SIZE text = TextSize(c.wnd, ShownText(c));
    r.left += ScaleForDpi(GROUP_TEXT_INDENT, dpi);
    r.right = r.left + text.cx;
    r.bottom = r.top + text.cy;
    return r;
}

// What keeps the text of one control from showing whole; "" when nothing.
inline std::string TextProblem(const Placed &c, int dpi)
{
    std::string text = ShownText(c);
    RECT client;
    GetClientRect(c.wnd, &client);
    int w = Width(client), h = Height(client);
    if (c.cls == "Button" && !text.empty()) {
        SIZE size = TextSize(c.wnd, text);
        LONG type = c.style & BS_TYPEMASK;
        int need = size.cx, needHeight = size.cy;
        if (type == BS_GROUPBOX)
            need += 2 * ScaleForDpi(GROUP_TEXT_INDENT, dpi);
        else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            need += MetricForDpi(SM_CXMENUCHECK, dpi) + ScaleForDpi(CHECK_GAP, dpi);
        else {
            need += 2 * ScaleForDpi(BUTTON_TEXT_MARGIN, dpi);
            needHeight += 2 * ScaleForDpi(2, dpi);
        }
        if (need > w || (type != BS_GROUPBOX && needHeight > h))
            return "its text needs " + std::to_string(need) + "x" + std::to_string(needHeight) + " of " +
                   std::to_string(w) + "x" + std::to_string(h);
    } else if ((c.cls == "Static" && (c.style & SS_TYPEMASK) != SS_ICON) || lstrcmpiA(c.cls.c_str(), "SysLink") == 0) {
        if (text.empty())
            return "";
        SIZE size = TextSize(c.wnd, text, w, DT_EXPANDTABS);
        if (size.cx > w || size.cy > h)
            return "its text takes " + std::to_string(size.cx) + "x" + std::to_string(size.cy) + " of " +
                   std::to_string(w) + "x" + std::to_string(h);
    } else if (c.cls == "Static") {
        SIZE icon = IconSize((HICON)SendMessageA(c.wnd, STM_GETICON, 0, 0));
        if (icon.cx > w || icon.cy > h)
            return "its icon is " + std::to_string(icon.cx) + " in " + std::to_string(w) + "x" + std::to_string(h);
    } else if (c.cls == "Edit" || c.cls == "msctls_hotkey32") {
        if (LineHeight(c.wnd) > h)
            return "a line is " + std::to_string(LineHeight(c.wnd)) + " high in " + std::to_string(h);
    }
    return "";
}

// What keeps a list's heading or rows from showing whole; "" when nothing.
inline std::string ListProblem(const Placed &c, int dpi)
{
    if (c.cls != "SysListView32")
        return "";
    HWND list = c.wnd;
    int margin = ScaleForDpi(LIST_TEXT_MARGIN, dpi);
    int column = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0);
    if (!(c.style & LVS_NOCOLUMNHEADER)) {
        char heading[256] = "";
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT;
        col.pszText = heading;
        col.cchTextMax = sizeof heading;
        SendMessageA(list, LVM_GETCOLUMNA, 0, (LPARAM)&col);
        int need = (int)SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, (LPARAM)heading) + 2 * margin;
        if (heading[0] && need > column)
            return std::string("its heading \"") + heading + "\" needs " + std::to_string(need) + " of " +
                   std::to_string(column);
    }
    // A column wider than the list would put a scroll bar under a list made
    // to fit, with its text running out of view.
    RECT area;
    GetClientRect(list, &area);
    if (column > area.right)
        return "its first column is " + std::to_string(column) + " wide in a list of " + std::to_string(area.right);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    int icon = 0, iconHeight = 0;
    if (images)
        ImageList_GetIconSize(images, &icon, &iconHeight);
    int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 1;
    for (int row = 0; row < rows && row < 100; row++) {
        RECT bounds = {LVIR_BOUNDS, 0, 0, 0}, label = {LVIR_LABEL, 0, 0, 0};
        SendMessageA(list, LVM_GETITEMRECT, row, (LPARAM)&bounds);
        SendMessageA(list, LVM_GETITEMRECT, row, (LPARAM)&label);
        if (Height(bounds) < iconHeight || Height(bounds) < LineHeight(list))
            return "row " + std::to_string(row) + " is " + std::to_string(Height(bounds)) + " high for icons of " +
                   std::to_string(iconHeight) + " and lines of " + std::to_string(LineHeight(list));
        // Each column's text of the row in its cell (the first column's
        // beside the icon).
        for (int col = 0; col < columns; col++) {
            RECT cell = {LVIR_LABEL, col, 0, 0};
            if (col > 0)
                SendMessageA(list, LVM_GETSUBITEMRECT, row, (LPARAM)&cell);
            else
                cell = label;
            char text[1024] = "";
            LVITEMA item = {};
            item.iSubItem = col;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
            int need = (int)SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, (LPARAM)text) + 2 * margin;
            if (text[0] && need > Width(cell))
                return "row " + std::to_string(row) + "'s text \"" + std::string(text) + "\" needs " +
                       std::to_string(need) + " of " + std::to_string(Width(cell)) + " in column " +
                       std::to_string(col);
        }
    }
    return "";
}

// What keeps a control's font from being the dialog's at dpi (points high); "" when nothing.
inline std::string FontProblem(const Placed &c, int dpi, int points)
{
    LOGFONTA font = {};
    HFONT handle = (HFONT)SendMessageA(c.wnd, WM_GETFONT, 0, 0);
    if (!handle || !GetObjectA(handle, sizeof font, &font))
        return "";
    int want = MulDiv(points, dpi, 72);
    if (abs(abs(font.lfHeight) - want) > 1)
        return "its font is " + std::to_string(abs(font.lfHeight)) + " pixels high, not " + std::to_string(want);
    return "";
}

// Everything that keeps dlg, laid out at dpi in a font of points, from
// showing whole: one line per control out of the dialog, pair of controls
// over each other, font not at that scale, text cut or list row too low.
// Hidden controls are not looked at.
inline std::vector<std::string> LayoutProblems(HWND dlg, int dpi, int points = 9)
{
    std::vector<Placed> placed;
    for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        Placed c = {child, {}, ClassOf(child), GetWindowLongA(child, GWL_STYLE), WindowText(child)};
        GetWindowRect(child, &c.rect);
        MapWindowPoints(NULL, dlg, (POINT *)&c.rect, 2);
        placed.push_back(c);
    }
    RECT client;
    GetClientRect(dlg, &client);
    std::vector<std::string> problems;
    for (size_t i = 0; i < placed.size(); i++) {
        const Placed &c = placed[i];
        RECT inside;
        IntersectRect(&inside, &c.rect, &client);
        if (!EqualRect(&inside, &c.rect))
            problems.push_back(Named(c) + " reaches out of the dialog");
        std::string text = FontProblem(c, dpi, points);
        if (text.empty())
            text = TextProblem(c, dpi);
        if (text.empty())
            text = ListProblem(c, dpi);
        if (!text.empty())
            problems.push_back(Named(c) + ": " + text);
        for (size_t j = i + 1; j < placed.size(); j++) {
            const Placed &d = placed[j];
            RECT a = IsGroupBox(c) ? CaptionRect(c, dpi) : c.rect;
            RECT b = IsGroupBox(d) ? CaptionRect(d, dpi) : d.rect;
            RECT both;
            if (IsGroupBox(c) && IsGroupBox(d))
                continue;
            if (IntersectRect(&both, &a, &b))
                problems.push_back(Named(c) + " and " + Named(d) + " lie over each other");
        }
    }
    return problems;
}

#endif
