// Starting an item: command line, working directory, environment, then the
// process itself or the shell; the launch is counted in the settings file.
#include "launcher/launch.h"
#include "settings/settings_change.h"
#include "finding/command.h"
#include "finding/find.h"
#include "catalogue/joined.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "catalogue/records.h"
#include "settings/notices.h"

#include <shellapi.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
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

// The end of path that fits size bytes, behind "…" when the start was cut;
// it is cut only between characters.
static std::string PathEnd(const std::string &path, size_t size)
{
    static const char ELLIPSIS[] = "…";
    if (path.size() <= size)
        return path;
    if (size < sizeof ELLIPSIS)
        return std::string();
    const char *p = path.c_str();
    while (*p && (size_t)(path.c_str() + path.size() - p) > size - (sizeof ELLIPSIS - 1))
        p = NextCharacter(p);
    return ELLIPSIS + std::string(p);
}

std::string FailureNotice(const char *name, const std::string &reason, const std::string &path)
{
    static const char FAILURE_PATTERN[] = "打开 %s 失败！";
    std::string why = reason.substr(0, FitCharacters(reason.c_str(), NOTICE_SIZE / 3));
    std::string where = path.empty() ? std::string() : "\r\n";
    // Room for the name and the path together; the path takes its share
    // first, a long one at most half, and the name what it leaves.
    size_t room = NOTICE_SIZE - 1 - (sizeof FAILURE_PATTERN - 1 - 2) - why.size() - where.size();
    size_t nameSize = name ? strlen(name) : 0;
    size_t pathRoom = path.size() + nameSize <= room ? path.size() : std::max(room - std::min(nameSize, room), room / 2);
    where += PathEnd(path, std::min(pathRoom, path.size()));
    std::string head = std::string(FAILURE_PATTERN) + why + where;
    return NoticeNaming(head.c_str(), name);
}

DWORD ShellExecuteError(INT_PTR result)
{
    switch (result) {
    case 0:
    case SE_ERR_OOM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
        return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
        return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
        return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
        return ERROR_DLL_NOT_FOUND;
    default:
        // The rest are system errors already: files, paths, access, format.
        return (DWORD)result;
    }
}

// The other current items whose chosen list holds query, each with its list
// without it; none for an empty query.
static std::vector<std::pair<Item *, std::string>> ChoiceGivers(const Item *item, const LaunchChoice &choice)
{
    std::vector<std::pair<Item *, std::string>> givers;
    for (int i = 0; choice.catalogue && i < ITEM_SLOTS && choice.catalogue->items[i]; i++) {
        Item *other = choice.catalogue->items[i];
        if (other != item && other->name && !other->removed && ChosenHolds(other->chosen, choice.query))
            givers.push_back({other, ChosenWithout(other->chosen, choice.query)});
    }
    return givers;
}

static const char *KeptValue(const std::string &value)
{
    return value.empty() ? NULL : value.c_str();
}

void RecordLaunch(Item *item, int now, const char *file, const LaunchChoice *choice)
{
    if (item->time < INT_MAX)
        item->time++;
    item->last = now;
    // Counting a deleted item would bring its section back as a stub of
    // counters, an item without a command at the next load.
    if (!item->name || item->removed)
        return;
    bool choosing = choice && choice->query && *choice->query;
    std::string chosen = choosing ? ChosenWith(item->chosen, choice->query) : std::string();
    std::vector<std::pair<Item *, std::string>> givers;
    if (choosing)
        givers = ChoiceGivers(item, *choice);
    // "time" changes at every launch: comparing first would only parse the
    // file once more per key.
    char count[16], when[16];
    snprintf(count, sizeof count, "%d", item->time);
    snprintf(when, sizeof when, "%d", item->last);
    DWORD error = ChangeSettings(file, [&](const char *path) {
        if (!OverwriteProfileText(item->name, "time", count, path) ||
            !OverwriteProfileText(item->name, "last", when, path))
            return false;
        if (choosing && !WriteProfileText(item->name, CHOSEN_KEY, KeptValue(chosen), path))
            return false;
        // A section gone from the file since the load is not made again for this.
        for (const auto &giver : givers)
            if (ReadKeyNames(giver.first->name, path).count &&
                !WriteProfileText(giver.first->name, CHOSEN_KEY, KeptValue(giver.second), path))
                return false;
        return true;
    });
    // Kept in memory whatever the file took, as the counters are: the find
    // window orders by them until a later write succeeds. Texts live until
    // the program ends, as every record's do.
    if (choosing) {
        item->chosen = CopyText(KeptValue(chosen));
        for (const auto &giver : givers)
            giver.first->chosen = CopyText(KeptValue(giver.second));
    }
    // Told once a run: a launcher started many times a day would repeat it,
    // and the counts stay in the menus until a later write succeeds.
    if (error)
        TellSettingsNoticeOnce("launch", SettingsNotice("启动次数未能保存到 %s：", file, error));
}

// The shell's verb for mode: its default, or "runas".
static const char *ShellVerb(LaunchMode mode)
{
    return mode == LAUNCH_ELEVATED ? "runas" : NULL;
}

// Through the shell: true when it opened file; false with cancelled set when
// the user declined the system's question.
static bool ShellStart(LaunchMode mode, const char *file, const char *parameters, const char *dir, int show,
                       bool *cancelled)
{
    SHELLEXECUTEINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = ShellVerb(mode);
    info.lpFile = file;
    info.lpParameters = parameters && *parameters ? parameters : NULL;
    info.lpDirectory = dir;
    info.nShow = show;
    if (ShellExecuteExA(&info))
        return true;
    // The reason is in the last error; failing that, in the shell's own code.
    DWORD error = GetLastError();
    if (!error)
        error = ShellExecuteError((INT_PTR)info.hInstApp);
    *cancelled = error == ERROR_CANCELLED;
    SetLastError(error);
    return false;
}

// The item's working directory, or why it cannot be had.
static bool StartDirectory(const Item *item, char dir[MAX_PATH], LaunchOutcome *outcome)
{
    if (WorkingDirectory(item, dir))
        return true;
    outcome->reason = "工作目录的路径太长。";
    outcome->path = item->path && *item->path ? item->path : item->cmd;
    return false;
}

// The process directly, else the shell. A working directory or an environment
// that cannot be passed whole fails the launch rather than start the program
// somewhere else or with other variables. A failure says why in outcome.
static bool StartProcess(const Item *item, HANDLE *process, LaunchOutcome *outcome)
{
    char dir[MAX_PATH];
    if (!StartDirectory(item, dir, outcome))
        return false;
    std::vector<char> env;
    if (!BuildEnvironmentBlock(item->env, &env)) {
        outcome->reason = "环境变量展开后太长，或无法展开。";
        return false;
    }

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
    // The shell's answer decides: it is what was tried last, and for a
    // document it is the only way the item could open.
    INT_PTR shell = (INT_PTR)ShellExecuteA(NULL, NULL, item->cmd, item->line, dir, item->show);
    if (shell > 32)
        return true;
    outcome->reason = SystemErrorText(ShellExecuteError(shell));
    outcome->path = item->cmd;
    return false;
}

// As administrator: the program through the shell with its own parameters
// and the item's, in the item's working directory.
static bool StartElevated(const Item *item, bool *cancelled, LaunchOutcome *outcome)
{
    char dir[MAX_PATH];
    if (!StartDirectory(item, dir, outcome))
        return false;
    std::string parameters;
    std::string program = CommandProgram(item->cmd, &parameters);
    if (item->line && *item->line)
        parameters += (parameters.empty() ? "" : " ") + std::string(item->line);
    if (ShellStart(LAUNCH_ELEVATED, program.c_str(), parameters.c_str(), dir, item->show, cancelled))
        return true;
    outcome->reason = SystemErrorText(GetLastError());
    outcome->path = program;
    return false;
}

LaunchOutcome StartItem(Item *item, const char *file, int now, HANDLE *process, const LaunchChoice *choice,
                        LaunchMode mode)
{
    if (process)
        *process = NULL;
    LaunchOutcome outcome = {};
    bool cancelled = false;
    if (!item || !item->cmd || !*item->cmd)
        outcome.reason = "没有填写命令。";
    else if (mode == LAUNCH_ELEVATED)
        outcome.started = StartElevated(item, &cancelled, &outcome);
    else
        outcome.started = StartProcess(item, process, &outcome);
    if (outcome.started)
        RecordLaunch(item, now, file, choice);
    else if (!cancelled)
        outcome.notice = FailureNotice(item ? item->name : NULL, outcome.reason, outcome.path);
    return outcome;
}

LaunchOutcome StartShortcut(const StartMenuShortcut &shortcut, LaunchMode mode)
{
    LaunchOutcome outcome = {};
    bool cancelled = false;
    // Elevating a shortcut is left to its target: not every shell elevates
    // the link itself.
    if (mode == LAUNCH_ELEVATED && lstrcmpiA(shortcut.cmd.c_str(), shortcut.path.c_str()) != 0) {
        Item target = {};
        target.cmd = (char *)shortcut.cmd.c_str();
        target.line = shortcut.line.empty() ? NULL : (char *)shortcut.line.c_str();
        target.path = shortcut.dir.empty() ? NULL : (char *)shortcut.dir.c_str();
        target.show = SW_SHOWNORMAL;
        outcome.started = StartElevated(&target, &cancelled, &outcome);
    } else if (!(outcome.started = ShellStart(mode, shortcut.path.c_str(), NULL, NULL, SW_SHOWNORMAL, &cancelled))) {
        outcome.reason = SystemErrorText(GetLastError());
        outcome.path = shortcut.path;
    }
    if (!outcome.started && !cancelled)
        outcome.notice = FailureNotice(shortcut.name.c_str(), outcome.reason, outcome.path);
    return outcome;
}

std::string CommandPath(const char *cmd)
{
    std::string program = CommandProgram(cmd);
    if (program.empty() || program.find("://") != std::string::npos)
        return std::string();
    bool bare = program.find_first_of("\\/:") == std::string::npos;
    if (bare) {
        char found[MAX_PATH];
        DWORD n = SearchPathA(NULL, program.c_str(), ".exe", sizeof found, found, NULL);
        return n > 0 && n < sizeof found ? std::string(found) : std::string();
    }
    std::string full = FullPath(program.c_str());
    return !full.empty() && GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES ? full : std::string();
}

bool ShowInFolder(const char *cmd, const char *name, std::string *notice)
{
    std::string path = CommandPath(cmd);
    if (path.empty()) {
        *notice = NoticeNaming("找不到“%s”的程序或文件。", name);
        return false;
    }
    std::string parameters = "/select,\"" + path + "\"";
    if ((INT_PTR)ShellExecuteA(NULL, NULL, "explorer.exe", parameters.c_str(), NULL, SW_SHOWNORMAL) > 32)
        return true;
    *notice = NoticeNaming("无法在资源管理器中显示“%s”。", name);
    return false;
}
