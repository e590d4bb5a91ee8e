// Telling the user that a save they asked for did not reach the settings file.
#include "editors/save_failure.h"
#include "settings/names.h"
#include "settings/notices.h"

DWORD FailedWriteError()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

// The file's full path and the system's reason.
static std::string FailureLines(const char *file, DWORD error)
{
    std::string text = "无法保存到 ";
    text += FullPathOr(file);
    text += "：\r\n";
    text += SystemErrorText(error);
    return text;
}

// The message: the file's full path and the system's text for error.
static std::string SaveFailureText(const char *file, DWORD error)
{
    return FailureLines(file, error) + "\r\n\r\n所做的修改仍在窗口中，可以稍后再保存。";
}

// The question a dialog that saves on closing asks when its save failed: the
// file's full path, the system's text for error, and whether to drop the
// changes and close.
static std::string DropChangesText(const char *file, DWORD error)
{
    return FailureLines(file, error) +
           "\r\n\r\n放弃所做的修改并关闭窗口吗？\r\n"
           "“是”：放弃修改并关闭。“否”：修改留在窗口中，稍后关闭时再保存。";
}

bool AskDropChanges(HWND dialog, const char *file, DWORD error)
{
    // No is the default: a stray Enter keeps what the user did.
    return MessageBoxA(dialog, DropChangesText(file, error).c_str(), "Kivo",
                       MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) == IDYES;
}

void ReportSaveFailure(HWND dialog, const char *file, DWORD error)
{
    MessageBoxA(dialog, SaveFailureText(file, error).c_str(), "Kivo", MB_OK | MB_ICONERROR);
}
