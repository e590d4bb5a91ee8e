// Reading a program file's version resource, shared by the unit tests and the
// probe of the end-to-end tests.
#ifndef KIVO_VERSION_INFO_H
#define KIVO_VERSION_INFO_H

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// The version resource of file, empty when it has none.
inline std::vector<char> VersionBlock(const char *file)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    std::vector<char> block(size);
    if (!size || !GetFileVersionInfoA(file, 0, size, block.data()))
        block.clear();
    return block;
}

// One text of the block's first translation (ProductVersion, LegalCopyright,
// ...) in the ANSI code page; "" when missing.
inline std::string VersionText(std::vector<char> &block, const char *name)
{
    struct Translation {
        WORD language, codePage;
    } *translation = NULL;
    UINT size = 0;
    if (block.empty() || !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", (void **)&translation, &size) ||
        size < sizeof *translation)
        return "";
    char path[128];
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->codePage,
             name);
    char *value = NULL;
    if (!VerQueryValueA(block.data(), path, (void **)&value, &size) || !value)
        return "";
    return std::string(value, strnlen(value, size));
}

// The fixed file version as "a.b.c.d"; "" when missing.
inline std::string VersionNumbers(std::vector<char> &block)
{
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT size = 0;
    if (block.empty() || !VerQueryValueA(block.data(), "\\", (void **)&fixed, &size) || size < sizeof *fixed)
        return "";
    char text[64];
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwFileVersionMS),
             (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
             (unsigned long)LOWORD(fixed->dwFileVersionLS));
    return text;
}

#endif
