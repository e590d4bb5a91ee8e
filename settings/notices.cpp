// Telling the user about the settings files.
#include "settings/notices.h"
#include "settings/errors.h"
#include "settings/lock.h"
#include "settings/names.h"
#include "settings/text.h"
#include "settings/state.h"

#include <stdio.h>

#include <set>

std::string NoticeNaming(const char *pattern, const char *name)
{
    // '%' is never the trail byte of a double-byte character.
    std::string text = pattern;
    size_t at = text.find("%s");
    const size_t room = NOTICE_SIZE - 1 - (text.size() - 2);
    std::string shown = name ? std::string(name, FitCharacters(name, room)) : std::string();
    return text.replace(at, 2, shown);
}

void SetSettingsNoticeSink(void (*show)(const char *text))
{
    g_settingsRun.noticeSink = show;
}

void TellSettingsNotice(const std::string &text)
{
    if (g_settingsRun.noticeSink)
        g_settingsRun.noticeSink(text.c_str());
}

void TellSettingsNoticeOnce(const std::string &topic, const std::string &text)
{
    {
        Held held(g_settingsRun.toldLock);
        if (!g_settingsRun.toldTopics.insert(topic).second)
            return;
    }
    TellSettingsNotice(text);
}

void ForgetToldNotices()
{
    Held held(g_settingsRun.toldLock);
    g_settingsRun.toldTopics.clear();
}

// The texts of Kivo's own codes (settings/errors.h).
static std::string OwnErrorText(DWORD error)
{
    switch (error) {
    case SETTINGS_ERROR_IN_THE_WAY:
        return InTheWay() + " 是一个文件夹，挡住了 Kivo 要新建的文件。";
    case SETTINGS_ERROR_KEEPS_CHANGING:
        return "另一个程序一直在改写这个文件：Kivo 没有写入，保留了那个程序的修改。";
    case SETTINGS_ERROR_LINK_LEFT_ALONE:
        return "它是一个链接，Kivo 不改动它。";
    }
    return std::string();
}

std::string SystemErrorText(DWORD error)
{
    std::string own = OwnErrorText(error);
    if (!own.empty())
        return own;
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

std::string SettingsNotice(const char *pattern, const char *file, DWORD error)
{
    // The reason keeps a third of the balloon; the path takes what is left.
    std::string reason = SystemErrorText(error);
    reason.resize(FitCharacters(reason.c_str(), NOTICE_SIZE / 3));
    // NoticeNaming fills in the first "%s", the pattern's own.
    std::string whole = std::string(pattern) + reason;
    return NoticeNaming(whole.c_str(), FullPathOr(file).c_str());
}
