// Display scale: the DPI a window, a monitor or the system draws at, and
// sizes for it. Every function newer than Windows 7 is looked up at run
// time, so Kivo starts on every system from 7 on; without them the answer
// is the system's DPI, as the screen's device context gives it.
#ifndef KIVO_DPI_H
#define KIVO_DPI_H

#include <windows.h>

// Sent to a top-level window moved to a monitor of another scale (Windows
// 8.1 and later); not in the headers for the systems Kivo is built for.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// The DPI at which sizes are given in pixels: 100 %.
enum { BASE_DPI = 96 };

// value (pixels at 100 %) at dpi.
int ScaleForDpi(int value, int dpi);

// The size of a small icon at dpi: 16 at 100 %, 20 at 125 %, 24 at 150 %, 32 at 200 %.
int SmallIconSize(int dpi);

// The DPI of the system (the primary monitor when the user logged on).
int SystemDpi();

// The DPI window is drawn at; SystemDpi() where the system cannot say.
int WindowDpi(HWND window);

// The DPI of the monitor holding pt; SystemDpi() where the system cannot say.
int MonitorDpiAt(POINT pt);

// Whether this thread is per-monitor aware in the second version (Windows
// 10 1703 and later): the system then lays dialogs and menus out again at
// the scale of each monitor by itself.
bool IsPerMonitorV2();

// The DPI popup menus opened at pt are drawn at: the monitor's own with
// per-monitor (v2) awareness, else the system's.
int MenuDpiAt(POINT pt);

// GetSystemMetrics(index) at dpi.
int MetricForDpi(int index, int dpi);

#endif
