// Telling the user that a save they asked for did not reach the settings file.
#include "editors/save_failure.h"

#include <stdio.h>

DWORD FailedWriteError()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

static std::string SystemReason(DWORD error)
{
    char *text = NULL;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, (char *)&text, 0, NULL);
    std::string reason;
    if (n && text)
        reason.assign(text, n);
    if (text)
        LocalFree(text);
    while (!reason.empty() && (BYTE)reason[reason.size() - 1] <= ' ')
        reason.resize(reason.size() - 1);
    if (reason.empty()) {
        char code[32];
        snprintf(code, sizeof code, "错误 %lu", (unsigned long)error);
        reason = code;
    }
    return reason;
}

std::string SaveFailureText(const char *file, DWORD error)
{
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(file, sizeof full, full, NULL);
    std::string text = "无法保存到 ";
    text += n > 0 && n < sizeof full ? full : file;
    text += "：\r\n";
    text += SystemReason(error);
    text += "\r\n\r\n所做的修改仍在窗口中，可以稍后再保存。";
    return text;
}

void ReportSaveFailure(HWND dialog, const char *file, DWORD error)
{
    MessageBoxA(dialog, SaveFailureText(file, error).c_str(), "Kivo", MB_OK | MB_ICONERROR);
}
