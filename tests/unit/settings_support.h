// The settings file of each test: writing it, dating it back and reading it
// through the real profile functions.
#ifndef KIVO_SETTINGS_SUPPORT_H
#define KIVO_SETTINGS_SUPPORT_H

#include "test_support.h"
#include "../file_age.h"
#include "catalogue/records.h"

#include <string>
#include <vector>

// The app icon as the main window loads it, so items can fall back on it.
class AppIconEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LoadAppIcon();
    }
};
[[maybe_unused]] inline ::testing::Environment *const kAppIcon = ::testing::AddGlobalTestEnvironment(new AppIconEnvironment);

inline const char *const kFile = SETTINGS_FILE;

inline std::string Text(const char *s)
{
    return s ? s : "<absent>";
}

class SettingsFile : public CatalogueTest {
protected:
    // Writes Kivo.ini as given and dates it an hour back: a file written in
    // the last seconds is parsed again on every profile call under Wine,
    // which only slows the big cases down.
    static void WriteIni(const std::string &text)
    {
        WriteFile("Kivo.ini", text);
        AgeFile("Kivo.ini");
    }
    static unsigned long long LastWrite(const char *name)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data))
            return 0;
        return ((unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    }
    // "key=value" lines of a section in file order, as the profile functions list them.
    static std::vector<std::string> SectionLines(const char *section)
    {
        std::vector<char> buf(32768, '\0');
        DWORD n = GetPrivateProfileSectionA(section, buf.data(), (DWORD)buf.size(), ".\\Kivo.ini");
        std::vector<std::string> lines;
        for (DWORD pos = 0; pos < n && buf[pos]; pos += (DWORD)strlen(&buf[pos]) + 1)
            lines.push_back(&buf[pos]);
        return lines;
    }
    std::vector<Item *> Items() const
    {
        std::vector<Item *> items;
        for (size_t i = 0; i < ITEM_SLOTS && cat_->items[i]; i++)
            items.push_back(cat_->items[i]);
        return items;
    }
    std::vector<std::string> ItemNames() const
    {
        std::vector<std::string> names;
        for (Item *item : Items())
            names.push_back(item->name);
        return names;
    }
};


#endif
