// Lists joined with "|" (tags, environment, custom tag order, editor lists).
#ifndef KIVO_JOINED_H
#define KIVO_JOINED_H

#include <string>
#include <vector>

// Splits text at every "|" that is a character of the ANSI code page, never at
// the second byte of a double-byte character. Every piece, empty ones too; an
// empty or NULL text is one empty piece.
std::vector<std::string> SplitJoined(const char *text);

// Byte length of the whole characters at the start of s that fit in max bytes.
// A lead byte whose trail byte is missing (at the end of s) is not counted.
size_t FitCharacters(const char *s, size_t max);

// Bytes a tray notice may take with its closing NUL: the balloon's text field.
enum { NOTICE_SIZE = 256 };

// pattern with name in place of its one "%s", the name shortened at a
// character boundary so that the whole notice fits the balloon.
std::string NoticeNaming(const char *pattern, const char *name);

#endif
