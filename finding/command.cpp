// The program a command names.
#include "finding/command.h"
#include "finding/find.h"
#include "catalogue/joined.h"
#include "settings/names.h"

#include <windows.h>
#include <string.h>

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

static std::string Trimmed(const char *s, size_t n)
{
    size_t start = 0;
    while (start < n && IsBlank(s[start]))
        start++;
    while (n > start && IsBlank(s[n - 1]))
        n--;
    return std::string(s + start, n - start);
}

static bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Where a program's name ends in cmd: after ".exe" and its kin, when a blank
// or the end follows. Walked by characters: a trail byte may look like a dot.
static const char *ProgramEnd(const char *cmd)
{
    static const char *const extensions[] = {".exe", ".com", ".bat", ".cmd"};
    for (const char *p = cmd; *p; p = NextCharacter(p)) {
        if (*p != '.')
            continue;
        for (const char *ext : extensions) {
            if (_strnicmp(p, ext, 4) == 0 && (!p[4] || IsBlank(p[4])))
                return p + 4;
        }
    }
    return NULL;
}

std::string CommandProgram(const char *cmd, std::string *rest)
{
    if (rest)
        rest->clear();
    if (!cmd)
        return std::string();
    while (IsBlank(*cmd))
        cmd++;
    const char *end;
    if (*cmd == '"') {
        const char *close = strchr(cmd + 1, '"');
        if (!close)
            return std::string(cmd + 1);
        if (rest)
            *rest = Trimmed(close + 1, strlen(close + 1));
        return std::string(cmd + 1, close - cmd - 1);
    }
    if (!(end = ProgramEnd(cmd))) {
        // A bare first word ("cmd /k dir") is a program on the search path;
        // a path with blanks and no program's extension is a document.
        const char *blank = strpbrk(cmd, " \t");
        bool bare = blank != NULL;
        for (const char *p = cmd; bare && p < blank; p = NextCharacter(p))
            bare = !IsSeparator(*p) && *p != '.' && *p != ':';
        end = bare ? blank : cmd + strlen(cmd);
    }
    if (rest)
        *rest = Trimmed(end, strlen(end));
    return Trimmed(cmd, end - cmd);
}

std::string CommandFileName(const char *cmd)
{
    std::string program = CommandProgram(cmd);
    if (program.find("://") != std::string::npos)
        return std::string();
    const char *name = program.c_str(), *dot = NULL;
    for (const char *p = name; *p; p = NextCharacter(p)) {
        if (IsSeparator(*p)) {
            name = p + 1;
            dot = NULL;
        } else if (*p == '.' && p != name) {
            dot = p;
        }
    }
    return dot ? std::string(name, dot - name) : std::string(name);
}

std::wstring CommandKey(const char *cmd, const char *line)
{
    std::string rest;
    std::string program = CommandProgram(cmd, &rest);
    std::string parameters = line ? Trimmed(line, strlen(line)) : std::string();
    if (!rest.empty() && !parameters.empty())
        rest += ' ';
    rest += parameters;
    return FoldQuery(program.c_str()) + L'\n' + FoldQuery(rest.c_str());
}
