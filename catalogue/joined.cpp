// Lists joined with "|". In code page 936 the byte 0x7C is also the second
// byte of characters such as 東 (0x96 0x7C), so both functions walk the text
// by characters of the ANSI code page, never byte by byte.
#include "catalogue/joined.h"

#include <windows.h>

// Bytes of the character at s: 2 for a lead byte with its trail byte, else 1.
// A lead byte right before the end is a character of one byte here.
static size_t CharacterSize(const char *s)
{
    return IsDBCSLeadByte((BYTE)s[0]) && s[1] ? 2 : 1;
}

std::vector<std::string> SplitJoined(const char *text)
{
    std::vector<std::string> pieces;
    if (!text)
        text = "";
    const char *start = text;
    const char *p = text;
    while (*p) {
        if (*p == '|') {
            pieces.emplace_back(start, p - start);
            start = ++p;
            continue;
        }
        p += CharacterSize(p);
    }
    pieces.emplace_back(start, p - start);
    return pieces;
}

size_t FitCharacters(const char *s, size_t max)
{
    if (!s)
        return 0;
    size_t length = 0;
    while (s[length]) {
        // A lead byte whose trail byte is missing is half a character.
        if (IsDBCSLeadByte((BYTE)s[length]) && !s[length + 1])
            break;
        size_t size = CharacterSize(s + length);
        if (length + size > max)
            break;
        length += size;
    }
    return length;
}

std::string NoticeNaming(const char *pattern, const char *name)
{
    // '%' is never the trail byte of a double-byte character.
    std::string text = pattern;
    size_t at = text.find("%s");
    const size_t room = NOTICE_SIZE - 1 - (text.size() - 2);
    std::string shown = name ? std::string(name, FitCharacters(name, room)) : std::string();
    return text.replace(at, 2, shown);
}
