// Lists joined with "|" (tags, environment, custom tag order, editor lists).
#ifndef KIVO_JOINED_H
#define KIVO_JOINED_H

#include "settings/text.h"

#include <string>
#include <vector>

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

#endif
