// Text of the ANSI code page, walked by characters.
#include "settings/text.h"

#include <windows.h>

// The system's own step: the launch's call counts are checked against a
// plain program that makes them.
const char *NextCharacter(const char *p)
{
    return CharNextA(p);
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
        size_t size = NextCharacter(s + length) - (s + length);
        if (length + size > max)
            break;
        length += size;
    }
    return length;
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}
