// Telling the user about the settings files: the system's reasons, and the
// passing notices (the tray balloon) that writes made without a window use.
#ifndef KIVO_NOTICES_H
#define KIVO_NOTICES_H

#include <windows.h>
#include <string>

// Bytes a tray notice may take with its closing NUL: the balloon's text field.
enum { NOTICE_SIZE = 256 };

// pattern with name in place of its one "%s", the name shortened at a
// character boundary so that the whole notice fits the balloon.
std::string NoticeNaming(const char *pattern, const char *name);

// The system's text for error, without its line end.
std::string SystemErrorText(DWORD error);

// Where passing notices about the settings files go (the tray balloon), and
// showing one through it; nothing is shown before a sink is set.
// The sink is called on the thread that tells: the one that begins a change
// (backups, a folder that takes no new file), or the one that commits it (a
// Kivo.ini with a second name).
void SetSettingsNoticeSink(void (*show)(const char *text));
void TellSettingsNotice(const std::string &text);

// TellSettingsNotice once a run for each topic.
void TellSettingsNoticeOnce(const std::string &topic, const std::string &text);

// Forgets the topics told, as a new run would.
void ForgetToldNotices();

// A notice: pattern holds "%s" for the file's full path, then the reason.
std::string SettingsNotice(const char *pattern, const char *file, DWORD error);

#endif
