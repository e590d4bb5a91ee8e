// Reading and driving the editors' list-view controls, and fixtures for the
// editor dialogs: the catalogue of the test's own Kivo.ini loaded as at start
// (MainMenuTest), and the dialog under test made modeless from its real
// template; saves while the file is held, and editors on a stale catalogue.
#ifndef KIVO_EDITOR_SUPPORT_H
#define KIVO_EDITOR_SUPPORT_H

#include "file_holder.h"
#include "import_counter.h"
#include "menu_support.h"

#include <commctrl.h>
#include <shlobj.h>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editors/lists.h"
#include "editors/long_save.h"
#include "editors/order_dialog.h"
#include "editors/session_end.h"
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

// A drop of files at the centre of control id of dlg, as the shell delivers it.
inline HDROP DropOn(HWND dlg, int id, const std::vector<std::string> &paths)
{
    RECT rc;
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    MapWindowPoints(NULL, dlg, (POINT *)&rc, 2);
    std::string list;
    for (const std::string &path : paths)
        list += path + '\0';
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() + 2);
    DROPFILES *files = (DROPFILES *)GlobalLock(mem);
    files->pFiles = sizeof(DROPFILES);
    files->pt.x = (rc.left + rc.right) / 2;
    files->pt.y = (rc.top + rc.bottom) / 2;
    files->fNC = FALSE;
    files->fWide = FALSE;
    memcpy(files + 1, list.data(), list.size());
    GlobalUnlock(mem);
    return (HDROP)mem;
}

// The position of a dialog's progress bar, -1 while none shows.
inline int ShownBarPosition(HWND dlg)
{
    HWND bar = FindWindowExA(dlg, NULL, PROGRESS_CLASSA, NULL);
    return bar && IsWindowVisible(bar) ? (int)SendMessageA(bar, PBM_GETPOS, 0, 0) : -1;
}

// While it lives, the second profile write of another thread than the
// test's (a long save's worker) waits until Release(): a test looks at a
// long save while its worker surely runs.
class SecondWriteHold {
public:
    SecondWriteHold() : standIn_("kernel32.dll", "WritePrivateProfileStringA", Held)
    {
        s_real = standIn_.Real();
        s_calls = 0;
        s_test = GetCurrentThreadId();
        s_release = CreateEventA(NULL, TRUE, FALSE, NULL);
    }
    ~SecondWriteHold()
    {
        Release();
        CloseHandle(s_release);
    }
    bool Hooked() const { return standIn_.Hooked(); }
    void Release() { SetEvent(s_release); }

private:
    static BOOL WINAPI Held(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
    {
        if (GetCurrentThreadId() != s_test && InterlockedIncrement(&s_calls) == 2)
            WaitForSingleObject(s_release, 30000);
        return s_real(section, key, value, file);
    }
    ImportStandIn<decltype(&WritePrivateProfileStringA)> standIn_;
    static inline decltype(&WritePrivateProfileStringA) s_real;
    static inline volatile LONG s_calls;
    static inline DWORD s_test;
    static inline HANDLE s_release;
};

// While it lives, notes the wait of the first timer with a procedure that
// window sets (a long save's progress timer): 0 until one is set.
class FirstTimerWait {
public:
    explicit FirstTimerWait(HWND window) : standIn_("user32.dll", "SetTimer", Note)
    {
        s_real = standIn_.Real();
        s_window = window;
        s_wait = 0;
    }
    bool Hooked() const { return standIn_.Hooked(); }
    UINT Wait() const { return s_wait; }

private:
    static UINT_PTR WINAPI Note(HWND window, UINT_PTR id, UINT wait, TIMERPROC proc)
    {
        if (window && window == s_window && proc && !s_wait)
            s_wait = wait;
        return s_real(window, id, wait, proc);
    }
    ImportStandIn<decltype(&SetTimer)> standIn_;
    static inline decltype(&SetTimer) s_real;
    static inline HWND s_window;
    static inline UINT s_wait;
};

// Whether a change's copy is left beside the test's Kivo.ini.
inline bool CopyBesideKivoIni()
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("Kivo.ini.new*", &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// While it lives, the editors' holds on the end of the session reach it
// instead of the system: which window held the end, naming what, and how
// often one was let go.
class SessionHolds {
public:
    SessionHolds() : hold_(g_holdSessionEnd), release_(g_releaseSessionEnd)
    {
        held.clear();
        released.clear();
        g_holdSessionEnd = Hold;
        g_releaseSessionEnd = Release;
    }
    ~SessionHolds()
    {
        g_holdSessionEnd = hold_;
        g_releaseSessionEnd = release_;
    }
    // Whether the hold-th hold names text (in the ANSI code page).
    static bool Names(size_t hold, const char *text)
    {
        WCHAR wide[256];
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
        return hold < held.size() && held[hold].second.find(wide) != std::wstring::npos;
    }
    static inline std::vector<std::pair<HWND, std::wstring>> held;
    static inline std::vector<HWND> released;

private:
    static BOOL WINAPI Hold(HWND window, LPCWSTR reason)
    {
        held.push_back({window, reason});
        return TRUE;
    }
    static BOOL WINAPI Release(HWND window)
    {
        released.push_back(window);
        return TRUE;
    }
    BOOL (WINAPI *hold_)(HWND, LPCWSTR);
    BOOL (WINAPI *release_)(HWND);
};

class EditorTest : public MainMenuTest {
protected:
    void SetUp() override
    {
        MainMenuTest::SetUp();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override
    {
        if (dlg_)
            DestroyWindow(dlg_);
        MainMenuTest::TearDown();
    }
    // The dialog of templateId made modeless, with state as WM_INITDIALOG's lParam.
    HWND Open(int templateId, DLGPROC proc, void *state)
    {
        dlg_ = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(templateId), NULL, proc, (LPARAM)state);
        return dlg_;
    }
    void Click(int id) { SendMessageA(dlg_, WM_COMMAND, id, (LPARAM)GetDlgItem(dlg_, id)); }
    // The close box; a close that saves is waited for (Settle).
    void Close()
    {
        SendMessageA(dlg_, WM_CLOSE, 0, 0);
        Settle();
    }
    // Runs this thread's messages until no long save runs and the dialog's
    // close is over (saved, or its failure answered), or 30 s pass.
    void Settle()
    {
        EXPECT_TRUE(RunMessagesUntil([&] { return !LongSaveDialog() && !IsEditorClosing(dlg_); }))
            << "the save did not end";
    }
    HWND List(int id) { return GetDlgItem(dlg_, id); }

    // Makes row the only selected row and the focused one, as a click does.
    static void ClickRow(HWND list, int row)
    {
        SetRowState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        SetRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    HWND dlg_ = NULL;
};

// The system's text for an error, without its line break.
inline std::string SystemText(DWORD error)
{
    char text[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof text, NULL);
    std::string s = text;
    while (!s.empty() && (BYTE)s.back() <= ' ')
        s.pop_back();
    return s;
}

// An editor's save while Kivo.ini is held by another program without sharing.
// A read-only file or folder takes the same path (the write fails with the
// system's reason), but cannot be made here: Wine run as root writes such
// files all the same.
class FailedSaveTest : public EditorTest {
protected:
    const std::string START = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\nline=-v\r\ncustom=1\r\n[B]\r\ncmd=b.exe\r\n";
    // Runs save while the file is blocked: one box over the dialog naming the
    // file and the system's reason, after the questions save asks; every box
    // is answered with answer where it has that button (OK where it has not).
    // The file is as it was.
    void SaveFails(const std::function<void()> &save, int answer = IDYES, int questions = 0)
    {
        Holder holder(".\\Kivo.ini");
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(BoxesDuring(dlg_, save, answer), questions + 1);
        EXPECT_NE(g_box.text.find(FullPath(SETTINGS_FILE)), std::string::npos) << g_box.text;
        std::string reason = SystemText(ERROR_SHARING_VIOLATION);
        ASSERT_FALSE(reason.empty());
        EXPECT_NE(g_box.text.find(reason), std::string::npos) << g_box.text;
        holder.Release();
        EXPECT_EQ(ReadFile(".\\Kivo.ini"), START);
    }
    // Runs save with nothing in the way: no box but its questions.
    void SaveWorks(const std::function<void()> &save, int questions = 0)
    {
        EXPECT_EQ(BoxesDuring(dlg_, save, IDYES), questions);
    }
};

// An editor opened on a catalogue loaded while the file was held (empty), or
// before a hand edit (stale): closing or saving it unchanged keeps the file's values.
struct StaleCase : Case {
    bool held;     // else edited by hand after the load
};

const StaleCase kStaleLoads[] = {{"HeldAtTheLoad", true}, {"EditedByHandSince", false}};

class StaleEditorTest : public EditorTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    const std::string FILE_NOW = "[Kivo]\r\nmenu=0123\r\ncustom=x|y\r\n"
                                 "[A]\r\ncmd=a.exe\r\ntag=x\r\ncustom=2\r\nline=-v\r\n"
                                 "[B]\r\ncmd=b.exe\r\ntag=y\r\ncustom=1\r\n";
    void LoadStale()
    {
        if (GetParam().held) {
            WriteFile("Kivo.ini", FILE_NOW);
            main_ = CreateHiddenMainWindow();
            Holder holder(".\\Kivo.ini");
            ASSERT_TRUE(holder.Holding());
            ASSERT_FALSE(ReloadCatalogue(cat_, Bar(), SETTINGS_FILE));
        } else {
            Start("[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\n[B]\r\ncmd=b.exe\r\n");
            WriteFile("Kivo.ini", FILE_NOW);
        }
    }
};

#endif
