// The start's question about a damaged or empty Kivo.ini: a task dialog with
// a button for each backup, or, where the common controls have none, one
// message box for each backup in turn.
#include "shell/restore_question.h"
#include "settings/names.h"
#include "resources/ids.h"

#include <commctrl.h>

#include <string>
#include <vector>

typedef HRESULT(WINAPI *TaskDialogFn)(const TASKDIALOGCONFIG *, int *, int *, BOOL *);

static size_t AskInTurn(const RestoreQuestion &q)
{
    for (size_t i = 0; i + 1 < q.answers.size(); i++) {
        std::string text = q.text + "\r\n\r\n" + q.answers[i] + "？";
        if (MessageBoxA(NULL, text.c_str(), "Kivo", MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_DEFBUTTON2) ==
            IDYES)
            return i;
    }
    return q.answers.size() - 1;
}

size_t AskWhichBackup(const RestoreQuestion &q)
{
    // Looked up, not imported: only the common controls of version 6 have it.
    TaskDialogFn show = (TaskDialogFn)(void (*)())GetProcAddress(GetModuleHandleA("comctl32.dll"), "TaskDialogIndirect");
    if (!show || q.answers.empty())
        return AskInTurn(q);
    std::wstring text = WideFromAnsi(q.text.c_str());
    std::vector<std::wstring> answers;
    for (const std::string &answer : q.answers)
        answers.push_back(WideFromAnsi(answer.c_str()));
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (size_t i = 0; i < answers.size(); i++) {
        bool keep = i + 1 == answers.size();
        buttons.push_back(TASKDIALOG_BUTTON{keep ? IDNO : (int)(IDC_RESTORE_FIRST + i), answers[i].c_str()});
    }
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_USE_COMMAND_LINKS;
    config.pszWindowTitle = L"Kivo";
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = (UINT)buttons.size();
    config.pButtons = buttons.data();
    config.nDefaultButton = IDNO;
    int pressed = IDNO;
    if (FAILED(show(&config, &pressed, NULL, NULL)))
        return AskInTurn(q);
    if (pressed >= IDC_RESTORE_FIRST && (size_t)(pressed - IDC_RESTORE_FIRST) + 1 < answers.size())
        return (size_t)(pressed - IDC_RESTORE_FIRST);
    return answers.size() - 1;
}
