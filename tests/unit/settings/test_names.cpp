// Section-name lists read whole with one call, the buffer sized from the file.
#include "test_support.h"
#include "import_counter.h"

#include "settings/names.h"

#include <string>

namespace {

class NameListTest : public TempDirTest {};

// Far past the 64 KB a list was first read with: each doubling of that
// buffer was another parse of the file.
TEST_F(NameListTest, AListOfHundredsOfKilobytesIsReadWithOneCall)
{
    std::string ini;
    for (int i = 0; i < 12000; i++)
        ini += "[\xcf\xee\xc4\xbf item " + std::to_string(i) + "]\r\nk=v\r\n";
    WriteFile("Kivo.ini", ini);
    ImportCounter<decltype(&GetPrivateProfileSectionNamesA)> reads("kernel32.dll", "GetPrivateProfileSectionNamesA");
    ASSERT_TRUE(reads.Hooked());
    NameList list = ReadNameList(".\\Kivo.ini");
    EXPECT_EQ(reads.Count(), 1);
    ASSERT_EQ(list.names.size(), 12000u);
    EXPECT_STREQ(list.names.back(), "\xcf\xee\xc4\xbf item 11999");
    EXPECT_LE(list.buffer.size(), ini.size() + 64);
}

} // namespace
