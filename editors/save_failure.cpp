// Telling the user that a save they asked for did not reach the settings file.
#include "editors/save_failure.h"
#include "catalogue/settings_change.h"

DWORD FailedWriteError()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_WRITE_FAULT;
}

std::string SaveFailureText(const char *file, DWORD error)
{
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(file, sizeof full, full, NULL);
    std::string text = "无法保存到 ";
    text += n > 0 && n < sizeof full ? full : file;
    text += "：\r\n";
    text += SystemErrorText(error);
    text += "\r\n\r\n所做的修改仍在窗口中，可以稍后再保存。";
    return text;
}

void ReportSaveFailure(HWND dialog, const char *file, DWORD error)
{
    MessageBoxA(dialog, SaveFailureText(file, error).c_str(), "Kivo", MB_OK | MB_ICONERROR);
}
