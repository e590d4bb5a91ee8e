// Kivo.ini held by another process, and the message boxes a failed save shows.
#ifndef KIVO_FILE_HOLDER_H
#define KIVO_FILE_HOLDER_H

#include <windows.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "recorder_support.h"
#include "test_support.h"

inline std::string FullPath(const char *file)
{
    char full[MAX_PATH * 2];
    GetFullPathNameA(file, sizeof full, full, NULL);
    return full;
}

// Kivo.ini held open without sharing by another process, as a sync client or
// a virus scanner holds it, until released.
class Holder {
public:
    explicit Holder(const char *file)
    {
        static int serial;   // one name per holder of this program
        char name[64];
        wsprintfA(name, "kivo-hold-%lu-%d", GetCurrentProcessId(), ++serial);
        release_ = CreateEventA(NULL, TRUE, FALSE, name);
        held_ = CreateEventA(NULL, TRUE, FALSE, (std::string(name) + "-held").c_str());
        std::string line = "\"" + TestBin() + "\\probe.exe\" hold \"" + FullPath(file) + "\" " + name;
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        if (CreateProcessA(NULL, buf.data(), NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi)) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
            HANDLE both[2] = {held_, process_};
            holding_ = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
        }
    }
    ~Holder() { Release(); }
    bool Holding() const { return holding_; }
    void Release()
    {
        if (process_) {
            SetEvent(release_);
            WaitForSingleObject(process_, 30000);
            CloseHandle(process_);
            process_ = NULL;
        }
        holding_ = false;
    }

private:
    HANDLE release_ = NULL, held_ = NULL, process_ = NULL;
    bool holding_ = false;
};

// Answers the message boxes shown over a dialog: keeps their texts and their
// default buttons, and presses the answer where the box has that button, OK
// where it has not. Polled by a thread timer, which the box's own modal loop runs.
struct BoxWatch {
    HWND owner;
    int answer;
    std::string text;                   // of the last box
    int seen;
    std::vector<std::string> texts;     // of every box, in order
    std::vector<int> defaults;          // the default button of every box
};
inline BoxWatch g_box;

// Notes a box and presses its answer.
inline void AnswerBox(HWND box)
{
    char text[4096] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    g_box.text = text;
    g_box.texts.push_back(text);
    g_box.seen++;
    int button = 0;
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND ctl = GetDlgItem(box, id);
        if (ctl && (GetWindowLongA(ctl, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            button = id;
    }
    g_box.defaults.push_back(button);
    SendMessageA(box, WM_COMMAND, GetDlgItem(box, g_box.answer) ? g_box.answer : IDOK, 0);
}

// Runs action, answering the boxes it shows over owner with answer; gives
// the number of boxes.
inline int BoxesDuring(HWND owner, const std::function<void()> &action, int answer = IDOK)
{
    g_box = BoxWatch{owner, answer, std::string(), 0, {}, {}};
    DriveWindow(action, [] {
        return FindThreadWindow([](HWND wnd) { return IsShownDialog(wnd) && GetWindow(wnd, GW_OWNER) == g_box.owner; });
    }, [](HWND box) {
        AnswerBox(box);
        return false;       // the next box may follow
    }, 50);
    return g_box.seen;
}

#endif
