// Lists joined with "|" (tags, environment, custom tag order, editor lists).
#ifndef KIVO_JOINED_H
#define KIVO_JOINED_H

#include <string>
#include <vector>

// The character after the one at p in the ANSI code page: two bytes on for a
// lead byte with its trail byte, else one (a lead byte right before the end is
// a character of one byte); p itself at the end. The one walker of GBK text.
const char *NextCharacter(const char *p);

// The first "|" at or after p that is a character of its own, never the
// second byte of a double-byte character; the closing NUL when there is none.
const char *FindBar(const char *p);

// Splits text at every "|" that is a character of the ANSI code page, never at
// the second byte of a double-byte character. Every piece, empty ones too; an
// empty or NULL text is one empty piece.
std::vector<std::string> SplitJoined(const char *text);

// pieces joined with "|", as many as fit size bytes with the NUL: from the
// first one that does not fit, the pieces are left off whole.
std::string JoinFitting(const std::vector<std::string> &pieces, size_t size);

// Byte length of the whole characters at the start of s that fit in max bytes.
// A lead byte whose trail byte is missing (at the end of s) is not counted.
size_t FitCharacters(const char *s, size_t max);

// Bytes a tray notice may take with its closing NUL: the balloon's text field.
enum { NOTICE_SIZE = 256 };

// pattern with name in place of its one "%s", the name shortened at a
// character boundary so that the whole notice fits the balloon.
std::string NoticeNaming(const char *pattern, const char *name);

#endif
