// Starting an item: command line, working directory, environment, then the
// process itself or the shell; the launch is counted in the settings file.
#include "launcher/launch.h"
#include "settings/notices.h"
#include "settings/settings_change.h"
#include "catalogue/joined.h"
#include "settings/notices.h"
#include "settings/names.h"
#include "settings/profile.h"

#include <shellapi.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string_view>

static bool IsSeparator(std::string_view ch)
{
    return ch.size() == 1 && (ch[0] == '\\' || ch[0] == '/');
}

// The characters of s in the ANSI code page: the trail byte of a double-byte
// character (0x5C, "\", in many GBK characters) stays with its lead byte.
// Views into s: a launch composes a folder each time, one copy per character
// cost more than the rest of the text work.
static std::vector<std::string_view> Characters(const char *s)
{
    std::vector<std::string_view> chars;
    for (const char *p = s; *p;) {
        const char *next = NextCharacter(p);
        chars.push_back(std::string_view(p, next - p));
        p = next;
    }
    return chars;
}

std::string DirName(const char *name)
{
    if (!name || !*name)
        return ".";
    std::vector<std::string_view> ch = Characters(name);
    size_t n = ch.size();
    if (n == 2 && IsSeparator(ch[0]) && ch[0] == ch[1])
        return name;

    std::string drive;
    size_t start = 0;
    if (n >= 2 && !IsSeparator(ch[0]) && ch[1] == ":") {
        if (n == 2)
            return ".";
        drive.append(ch[0]).append(ch[1]);
        start = 2;
    }
    // A UNC name keeps its two leading separators; other runs shrink to one.
    bool unc = drive.empty() && n > 2 && IsSeparator(ch[0]) && ch[0] == ch[1] && !IsSeparator(ch[2]);

    size_t end = n;
    while (end > start && IsSeparator(ch[end - 1]))
        end--;
    if (end == start)
        return drive.append(ch[start]);

    size_t base = end;
    while (base > start && !IsSeparator(ch[base - 1]))
        base--;
    if (base == start)
        return drive + ".";

    size_t stop = base;
    while (stop > start && IsSeparator(ch[stop - 1]))
        stop--;
    if (stop == start)
        return unc ? drive.append(ch[0]).append(ch[1]) : drive.append(ch[start]);

    std::string out = drive;
    size_t i = start;
    if (unc) {
        out.append(ch[0]).append(ch[1]);
        i = 2;
    }
    bool afterSeparator = false;
    for (; i < stop; i++) {
        bool sep = IsSeparator(ch[i]);
        if (!sep || !afterSeparator)
            out += ch[i];
        afterSeparator = sep;
    }
    return out;
}

std::string ComposeCommandLine(const char *cmd, const char *line)
{
    // "%s %s": always a space after the command, which is not quoted here.
    std::string out = cmd ? cmd : "";
    out += ' ';
    if (line)
        out += line;
    return out;
}

std::string QuotedCommand(const char *cmd)
{
    std::string out = cmd ? cmd : "";
    // Unquoted, the platform tries each space as the end of the program's name
    // ("C:\Program.exe" before "C:\Program Files\App\app.exe"), so a file
    // planted there would run instead. A command that is no file as a whole
    // carries its own parameters and is left as the user wrote it.
    if (out.find('"') != std::string::npos || out.find_first_of(" \t") == std::string::npos)
        return out;
    if (GetFileAttributesA(out.c_str()) == INVALID_FILE_ATTRIBUTES)
        return out;
    return '"' + out + '"';
}

// The program part of cmd: a quoted command names its program between the
// quotes, so its directory is that program's and not one with a quote in it.
static std::string ProgramName(const char *cmd)
{
    if (!cmd || cmd[0] != '"')
        return cmd ? cmd : "";
    const char *close = strchr(cmd + 1, '"');
    return close ? std::string(cmd + 1, close - cmd - 1) : std::string(cmd + 1);
}

bool WorkingDirectory(const Item *item, char *dir)
{
    std::string base = item->path && *item->path ? std::string(item->path) : DirName(ProgramName(item->cmd).c_str());
    std::string full = FullPath(base.c_str(), MAX_PATH);
    if (full.empty()) {
        dir[0] = '\0';
        return false;
    }
    memcpy(dir, full.c_str(), full.size() + 1);
    return true;
}

// The count the expansion returned must be that of the text it wrote, in bytes
// or in wide characters (systems differ; the ANSI form may count one more).
// Wine's expansion stops at 32766 wide characters yet returns the full count:
// a text cut that way is refused here.
static bool CountMatches(const char *text, size_t len, DWORD count)
{
    int wide = len ? MultiByteToWideChar(CP_ACP, 0, text, (int)len, NULL, 0) : 0;
    DWORD bytes = (DWORD)len + 1, chars = (DWORD)wide + 1;
    return count == bytes || count == bytes + 1 || count == chars || count == chars + 1;
}

bool BuildEnvironmentBlock(const char *env, std::vector<char> *block)
{
    block->clear();
    if (!env || !*env)
        return true;
    std::vector<char> text(ENV_EXPAND_SIZE + 1, '\0');
    SetLastError(ERROR_SUCCESS);
    DWORD n = ExpandEnvironmentStringsA(env, text.data(), ENV_EXPAND_SIZE);
    if (n == 0 || n > ENV_EXPAND_SIZE || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return false;
    size_t len = strnlen(text.data(), ENV_EXPAND_SIZE);
    if (len >= ENV_EXPAND_SIZE || !CountMatches(text.data(), len, n))
        return false;

    // "|" ends an entry only where it is a character of its own, so a
    // double-byte character whose trail byte is 0x7C stays whole.
    for (char *p = text.data(); *(p = (char *)FindBar(p));)
        *p++ = '\0';
    if (text[0] == '\0')
        return true;
    block->assign(text.begin(), text.begin() + len);
    block->push_back('\0');
    block->push_back('\0');
    return true;
}

std::string FailureNotice(const char *name)
{
    return NoticeNaming("打开 %s 失败！", name);
}

void RecordLaunch(Item *item, int now, const char *file)
{
    if (item->time < INT_MAX)
        item->time++;
    item->last = now;
    // Counting a deleted item would bring its section back as a stub of
    // counters, an item without a command at the next load.
    if (!item->name || item->removed)
        return;
    // "time" changes at every launch: comparing first would only parse the
    // file once more per key.
    char count[16], when[16];
    snprintf(count, sizeof count, "%d", item->time);
    snprintf(when, sizeof when, "%d", item->last);
    DWORD error = ChangeSettings(file, [&](const char *path) {
        return OverwriteProfileText(item->name, "time", count, path) &&
               OverwriteProfileText(item->name, "last", when, path);
    });
    // Told once a run: a launcher started many times a day would repeat it,
    // and the counts stay in the menus until a later write succeeds.
    if (error)
        TellSettingsNoticeOnce("launch", SettingsNotice("启动次数未能保存到 %s：", file, error));
}

// The process directly, else the shell. A working directory or an environment
// that cannot be passed whole fails the launch rather than start the program
// somewhere else or with other variables.
static bool StartProcess(const Item *item, HANDLE *process)
{
    char dir[MAX_PATH];
    if (!WorkingDirectory(item, dir))
        return false;
    std::vector<char> env;
    if (!BuildEnvironmentBlock(item->env, &env))
        return false;

    // On the heap and whole: CreateProcessA may write into it, and takes up to
    // 32767 characters.
    std::string composed = ComposeCommandLine(QuotedCommand(item->cmd).c_str(), item->line);
    std::vector<char> line(composed.begin(), composed.end());
    line.push_back('\0');

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = (WORD)(SHORT)item->show;
    PROCESS_INFORMATION pi;
    if (CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, env.empty() ? NULL : env.data(), dir, &si, &pi)) {
        CloseHandle(pi.hThread);
        if (process)
            *process = pi.hProcess;
        else
            CloseHandle(pi.hProcess);
        return true;
    }
    return (INT_PTR)ShellExecuteA(NULL, NULL, item->cmd, item->line, dir, item->show) > 32;
}

LaunchOutcome StartItem(Item *item, HANDLE *process)
{
    if (process)
        *process = NULL;
    LaunchOutcome outcome = {};
    outcome.started = item && item->cmd && *item->cmd && StartProcess(item, process);
    if (outcome.started)
        RecordLaunch(item, (int)time(NULL), SETTINGS_FILE);
    else
        outcome.notice = FailureNotice(item ? item->name : NULL);
    return outcome;
}
