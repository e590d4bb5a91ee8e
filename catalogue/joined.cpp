// Lists joined with "|". In code page 936 the byte 0x7C is also the second
// byte of characters such as 東 (0x96 0x7C), so text is walked by characters
// of the ANSI code page, never byte by byte.
#include "catalogue/joined.h"

#include <windows.h>

const char *FindBar(const char *p)
{
    while (*p) {
        const char *next = NextCharacter(p);
        if (next == p + 1 && *p == '|')
            return p;
        p = next;
    }
    return p;
}

std::vector<std::string> SplitJoined(const char *text)
{
    std::vector<std::string> pieces;
    const char *p = text ? text : "";
    for (;;) {
        const char *bar = FindBar(p);
        pieces.emplace_back(p, bar - p);
        if (!*bar)
            return pieces;
        p = bar + 1;
    }
}

std::string JoinFitting(const std::vector<std::string> &pieces, size_t size)
{
    std::string joined;
    for (size_t i = 0; i < pieces.size(); i++) {
        size_t sep = i > 0 ? 1 : 0;
        if (joined.size() + sep + pieces[i].size() > size - 1)
            break;
        if (sep)
            joined += '|';
        joined += pieces[i];
    }
    return joined;
}
