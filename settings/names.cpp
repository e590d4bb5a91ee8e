// Names of sections and files.
#include "settings/names.h"
#include "settings/limits.h"

#include <string.h>

DWORD ReadWholeList(const std::function<DWORD(char *, DWORD)> &read, size_t room, std::vector<char> *list)
{
    if (room < 64)
        room = 64;
    if (room > SECTION_NAMES_LIMIT)
        room = SECTION_NAMES_LIMIT;
    list->assign(room, '\0');
    DWORD got;
    // A list that filled the buffer may have been cut: read again with more
    // room. Every read may parse the file once more.
    while ((got = read(list->data(), (DWORD)list->size())) + 2 >= list->size() && list->size() < SECTION_NAMES_LIMIT)
        list->assign(list->size() * 2 < (size_t)SECTION_NAMES_LIMIT ? list->size() * 2 : (size_t)SECTION_NAMES_LIMIT, 0);
    return got;
}

size_t ListRoom(const char *file)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(file, GetFileExInfoStandard, &data))
        return 64;
    if (data.nFileSizeHigh)
        return SECTION_NAMES_LIMIT;
    return (size_t)data.nFileSizeLow + 64;
}

DWORD ReadAllSectionNames(const char *file, std::vector<char> *names, size_t room)
{
    return ReadWholeList([&](char *buf, DWORD size) { return GetPrivateProfileSectionNamesA(buf, size, file); },
                         room ? room : ListRoom(file), names);
}

std::vector<const char *> WholeSectionNames(const char *list, size_t count, size_t size)
{
    // When the names overflow the buffer, the last one is cut and the list
    // may lack its closing NUL. Loading a cut name would make an item whose
    // counters go into a section that does not exist, so it is left out.
    std::vector<const char *> names;
    if (count > size)
        count = size;
    bool cut = false;
    size_t pos = 0;
    while (pos < count && list[pos]) {
        size_t length = strnlen(list + pos, count - pos);
        if (pos + length >= count) {
            cut = true;
            break;
        }
        names.push_back(list + pos);
        pos += length + 1;
    }
    // A list that filled the buffer ends in a cut name even when it is ended.
    if (!cut && size >= 2 && count >= size - 2 && !names.empty())
        names.pop_back();
    return names;
}

NameList ReadNameList(const char *file, size_t room)
{
    NameList list;
    DWORD got = ReadAllSectionNames(file, &list.buffer, room);
    list.names = WholeSectionNames(list.buffer.data(), got, list.buffer.size());
    return list;
}

std::vector<std::string> SectionNamesOf(const char *file, size_t room)
{
    NameList list = ReadNameList(file, room);
    return std::vector<std::string>(list.names.begin(), list.names.end());
}

std::vector<std::string> SectionLinesOf(const char *section, const char *file, size_t room)
{
    std::vector<char> list;
    DWORD got = ReadWholeList([&](char *buf, DWORD size) { return GetPrivateProfileSectionA(section, buf, size, file); },
                              room, &list);
    std::vector<std::string> lines;
    for (const char *line : WholeSectionNames(list.data(), got, list.size()))
        lines.push_back(line);
    return lines;
}

bool HoldsAnySection(const char *file)
{
    char names[64];
    return GetPrivateProfileSectionNamesA(names, sizeof names, file) > 0;
}

std::wstring WideFromAnsi(const char *text)
{
    int length = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0) : 0;
    if (length <= 1)
        return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(length - 1);
    return wide;
}

std::wstring Folded(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(&text[0], (DWORD)text.size());
    return text;
}

std::wstring FoldedSectionName(const char *name)
{
    return Folded(WideFromAnsi(name));
}

std::string FullPath(const char *name, size_t size)
{
    std::string full(size, '\0');
    DWORD n = GetFullPathNameA(name, (DWORD)size, &full[0], NULL);
    if (n == 0 || n >= size)
        return std::string();
    full.resize(n);
    return full;
}

std::string FullPathOr(const char *name)
{
    std::string full = FullPath(name);
    return full.empty() ? std::string(name ? name : "") : full;
}

std::wstring WideFullPath(const char *name)
{
    std::wstring wide = WideFromAnsi(name);
    if (wide.empty())
        return L"";
    DWORD need = GetFullPathNameW(wide.c_str(), 0, NULL, NULL);
    if (!need)
        return L"";
    std::vector<WCHAR> full(need + 1);
    DWORD n = GetFullPathNameW(wide.c_str(), (DWORD)full.size(), full.data(), NULL);
    if (!n || n >= full.size())
        return L"";
    return std::wstring(full.data(), n);
}
