// Text of the ANSI code page, walked by characters: a double-byte character
// is never split, and its trail byte never read as a character of its own.
#ifndef KIVO_TEXT_H
#define KIVO_TEXT_H

#include <stddef.h>

// The character after the one at p in the ANSI code page: two bytes on for a
// lead byte with its trail byte, else one (a lead byte right before the end is
// a character of one byte); p itself at the end. The one walker of GBK text.
const char *NextCharacter(const char *p);

// Byte length of the whole characters at the start of s that fit in max bytes.
// A lead byte whose trail byte is missing (at the end of s) is not counted.
size_t FitCharacters(const char *s, size_t max);

// c with an ASCII capital made small: how key names are matched.
char FoldAscii(char c);

#endif
