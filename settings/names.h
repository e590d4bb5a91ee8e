// Names of sections and files: the section-name list read whole, names folded
// as the profile functions match them, full paths.
#ifndef KIVO_NAMES_H
#define KIVO_NAMES_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Reads a profile list (NUL-ended strings, a NUL after the last) into list,
// however long: read is handed room bytes, which a caller sizes from the
// file (every list a file gives is shorter than the file), so one read
// does; a list that still fills it (the file grew meanwhile) is read again
// with twice the room, up to SECTION_NAMES_LIMIT bytes (past it the list is
// cut as a full buffer cuts it). Gives the count read returned; list->size()
// is the buffer size to hand WholeSectionNames.
DWORD ReadWholeList(const std::function<DWORD(char *, DWORD)> &read, size_t room, std::vector<char> *list);

// The room a list of file needs: its size and a little more.
size_t ListRoom(const char *file);

// ReadWholeList of file's section-name list, with ListRoom (or room, when given).
DWORD ReadAllSectionNames(const char *file, std::vector<char> *names, size_t room = 0);

// The names of a section-name list (count as returned, size of the buffer)
// that are whole: never past count, and never the last name of a list that
// filled its buffer, as that one may be cut. Section lists ("key=value"
// lines) end the same way.
std::vector<const char *> WholeSectionNames(const char *list, size_t count, size_t size);

// A section-name list read whole: its buffer and its whole names in file
// order, which point into the buffer (so a list is moved, never copied).
struct NameList {
    std::vector<char> buffer;
    std::vector<const char *> names;
    NameList() = default;
    NameList(NameList &&) = default;
    NameList &operator=(NameList &&) = default;
    NameList(const NameList &) = delete;
    NameList &operator=(const NameList &) = delete;
};

// The section names of file (room as ReadAllSectionNames).
NameList ReadNameList(const char *file, size_t room = 0);

// The whole section names of file, in file order (room as ReadAllSectionNames).
std::vector<std::string> SectionNamesOf(const char *file, size_t room = 0);

// A section's lines ("key=value") as the profile functions give them, in
// file order; room is a first guess of the bytes they take.
std::vector<std::string> SectionLinesOf(const char *section, const char *file, size_t room);

// Whether file holds any section: a read of the start of the list only.
bool HoldsAnySection(const char *file);

// text (ANSI code page) as wide characters; empty for NULL.
std::wstring WideFromAnsi(const char *text);

// text without regard to case, folded as wide characters: folding the ANSI
// bytes would change the trail byte of a double-byte character and make two
// names one. The same rule for every locale (no Turkish dotted I), as the
// profile functions match section names.
std::wstring Folded(std::wstring text);

// A section name as the profile functions match it: without regard to case.
std::wstring FoldedSectionName(const char *name);

// The full path of name, "" when the system gives none that fits size bytes
// with its NUL. One call: a launch and every write ask it.
std::string FullPath(const char *name, size_t size = MAX_PATH * 2);

// The full path of name, else name as given.
std::string FullPathOr(const char *name);

// The full path of name in wide characters, "" on failure. The wide function
// also takes a folder nested deeper than MAX_PATH.
std::wstring WideFullPath(const char *name);

#endif
