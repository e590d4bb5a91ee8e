// Holding the end of the session while an editor keeps work the user has not
// settled: the window answers FALSE to WM_QUERYENDSESSION and names the
// reason, which Windows shows the user beside it.
#ifndef KIVO_SESSION_END_H
#define KIVO_SESSION_END_H

#include <windows.h>

// The system's calls for the reason; looked up at run time (systems before
// Vista have none, and then these fail). Tests put calls of their own here.
extern BOOL (WINAPI *g_holdSessionEnd)(HWND window, LPCWSTR reason);
extern BOOL (WINAPI *g_releaseSessionEnd)(HWND window);

// Names reason (in the ANSI code page) as what keeps window's session from
// ending; the caller then answers FALSE to WM_QUERYENDSESSION.
void HoldSessionEnd(HWND window, const char *reason);

// Lets the session end again once what held it is settled; nothing when
// window holds nothing.
void ReleaseSessionEnd(HWND window);

// Whether window holds the end now.
bool HoldsSessionEnd(HWND window);

// Gives a dialog procedure's answer to WM_QUERYENDSESSION: may the session end.
INT_PTR AnswerQueryEndSession(HWND dlg, bool mayEnd);

#endif
