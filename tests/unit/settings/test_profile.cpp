// The profile calls: a read cut on a whole character, single writes, the
// write that reads nothing first, and the name lists and key names, through
// the real profile functions on each test's own Kivo.ini.
#include "test_support.h"
#include "import_counter.h"
#include "settings/names.h"
#include "settings/profile.h"

#include <string.h>

namespace {

const char kFile[] = ".\\Kivo.ini";

class Profile : public TempDirTest {};

struct NameListCase : Case {
    std::string list;       // the bytes the buffer holds
    size_t count;           // what the function returned
    size_t size;            // the buffer's size
    std::vector<std::string> names;
};

class SectionNameList : public ::testing::TestWithParam<NameListCase> {};

TEST_P(SectionNameList, KeepsOnlyWholeNames)
{
    const NameListCase &c = GetParam();
    std::vector<char> buf(c.list.begin(), c.list.end());
    buf.resize(c.size, 'Z');                 // bytes past the list are not NUL
    std::vector<std::string> got;
    for (const char *name : WholeSectionNames(buf.data(), c.count, c.size))
        got.push_back(name);
    EXPECT_EQ(got, c.names);
}

const NameListCase kNameListCases[] = {
    {"Ended", std::string("ab\0cd\0\0", 7), 6, 64, {"ab", "cd"}},
    {"Empty", std::string("\0\0", 2), 0, 64, {}},
    // Wine: returns size - 2; the last name is cut and not ended within count.
    {"FullWithUnendedName", std::string("ab\0cd\0efg", 9), 8, 10, {"ab", "cd"}},
    // Windows: returns size - 2; the cut name is ended.
    {"FullWithEndedName", std::string("ab\0cd\0ef\0\0", 10), 8, 10, {"ab", "cd"}},
    // A list that filled its buffer may end in a cut name even when it is ended.
    {"FullWithNamesEndedInside", std::string("ab\0cd\0\0\0", 8), 6, 8, {"ab"}},
    {"CountBeyondBuffer", std::string("ab\0cdef", 7), 500, 7, {"ab"}},
    {"NoTerminatorAtAll", std::string("abcdefgh", 8), 8, 8, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionNameList, ::testing::ValuesIn(kNameListCases), CaseName());

// What a read leaves in its buffer when a value does not fit, as Windows
// leaves it: the lead byte of the character cut at the end is copied alone.
struct ReadBytesCase : Case {
    std::string bytes;       // the buffer after the read
    std::string value;
};

class ReadBytes : public ::testing::TestWithParam<ReadBytesCase> {};

TEST_P(ReadBytes, EndAfterTheLastWholeCharacter)
{
    const ReadBytesCase &c = GetParam();
    std::string buf = c.bytes;
    size_t length = EndReadValue(&buf[0], buf.size());
    EXPECT_EQ(std::string(buf.c_str()), c.value);
    EXPECT_EQ(length, c.value.size());
    EXPECT_EQ(buf.compare(0, length, c.value), 0);
}

// Eight-byte buffers; 東 is 0x96 0x7C and 中 is 0xD6 0xD0 in code page 936.
const ReadBytesCase kReadBytesCases[] = {
    {"Shorter", std::string("abc\0\0\0\0\0", 8), "abc"},
    {"Empty", std::string(8, '\0'), ""},
    {"AsciiFillsTheBuffer", std::string("abcdefg\0", 8), "abcdefg"},
    {"NoEndInTheBuffer", std::string("abcdefgh", 8), "abcdefg"},
    {"LeadByteAloneAtTheEnd", std::string("abcdef\xd6\0", 8), "abcdef"},
    {"WholeCharacterAtTheEnd", std::string("abcde\xd6\xd0\0", 8), "abcde\xd6\xd0"},
    {"BarTrailByteAtTheEnd", std::string("abcde\x96\x7c\0", 8), "abcde\x96\x7c"},
    {"AllDoubleByteCutInside", std::string("\xd6\xd0\xd6\xd0\xd6\xd0\xd6\0", 8), "\xd6\xd0\xd6\xd0\xd6\xd0"},
    {"LeadByteAloneBeforeGarbage", std::string("ab\xd6\0\x55\x55\x55\x55", 8), "ab"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadBytes, ::testing::ValuesIn(kReadBytesCases), CaseName());

TEST_F(Profile, SingleWritesRefuseBadKeysAndDropHalfCharacters)
{
    EXPECT_FALSE(WriteProfileText("a", "", "v", kFile));
    EXPECT_FALSE(WriteProfileText("a", "k=x", "v", kFile));
    EXPECT_TRUE(WriteProfileText("a", "k", "x\x81", kFile));
    EXPECT_EQ(Key("a", "k"), "x");
    EXPECT_TRUE(WriteProfileInt("a", "n", 7, 0, kFile));
    EXPECT_EQ(Key("a", "n"), "7");
    EXPECT_TRUE(WriteProfileInt("a", "n", 0, 0, kFile));
    EXPECT_EQ(Key("a", "n"), "<absent>");
}

// ---- The write without a read ---------------------------------------------

// It keeps every rule of the comparing write, and reads nothing.
struct OverwriteCase : Case {
    const char *section;
    const char *key;
    const char *value;
    bool written;
    const char *readBack;   // the key afterwards
};

class ProfileOverwrite : public Profile, public ::testing::WithParamInterface<OverwriteCase> {
};

TEST_P(ProfileOverwrite, StoresWhatTheComparingWriteStores)
{
    const OverwriteCase &c = GetParam();
    WriteFile("Kivo.ini", "[a]\r\nk=old\r\n");
    ProfileReads reads;
    ASSERT_TRUE(reads.Hooked());
    EXPECT_EQ(OverwriteProfileText(c.section, c.key, c.value, kFile), c.written);
    EXPECT_EQ(reads.Count(), 0);
    EXPECT_EQ(Key("a", "k"), c.readBack);

    WriteFile("Kivo.ini", "[a]\r\nk=old\r\n");
    EXPECT_EQ(WriteProfileText(c.section, c.key, c.value, kFile), c.written);
    EXPECT_EQ(Key("a", "k"), c.readBack);
}

const OverwriteCase kOverwriteCases[] = {
    {"Plain", "a", "k", "new", true, "new"},
    {"Same", "a", "k", "old", true, "old"},
    {"Blanks", "a", "k", "  x  ", true, "  x  "},
    {"Quotes", "a", "k", "'x'", true, "'x'"},
    {"LineBreaks", "a", "k", "x\r\ny", true, "xy"},
    {"HalfCharacter", "a", "k", "x\x81", true, "x"},
    {"DoubleByte", "a", "k", "程序", true, "程序"},
    {"Remove", "a", "k", NULL, true, "<absent>"},
    {"OtherCase", "A", "K", "new", true, "new"},
    {"EmptySection", "", "k", "new", false, "old"},
    {"BlankSection", " ", "k", "new", false, "old"},
    {"SectionWithBreak", "a\r\n[b", "k", "new", false, "old"},
    {"KeyWithEquals", "a", "k=x", "new", false, "old"},
    {"EmptyKey", "a", "", "new", false, "old"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileOverwrite, ::testing::ValuesIn(kOverwriteCases), CaseName());

// ---- Key names -------------------------------------------------------------

struct KeyNameCase {
    const char *name;       // as the file lists it
    const char *key;
    bool same;
};

TEST(KeyNames, MatchByAnAsciiCaseFold)
{
    const KeyNameCase cases[] = {
        {"cmd", "cmd", true},
        {"CMD", "cmd", true},
        {"cMd", "cmd", true},
        {"Custom", "custom", true},
        {"LAST", "last", true},
        {"cmdx", "cmd", false},
        {"cm", "cmd", false},
        {"", "cmd", false},
        {"cmd", "", false},
        {"cmd ", "cmd", false},
        {"tine", "time", false},
        // Only A-Z fold: these pairs differ in the same bit as a letter's case.
        {"[", "{", false},
        {"@", "`", false},
        {"^", "~", false},
        {"_", "\x7f", false},
        // Double-byte names whose trail bytes are ASCII letters.
        {"\x81" "cmd", "cmd", false},
        {"c\x81" "md", "cmd", false},
        {"\x81" "c", "c", false},
        {"\xA3\xE3\xA3\xED\xA3\xE4", "cmd", false},      // fullwidth letters
        {"\xA3\xC3\xA3\xCD\xA3\xC4", "cmd", false},
    };
    for (const KeyNameCase &c : cases)
        EXPECT_EQ(IsKeyNamed(c.name, c.key), c.same) << '"' << c.name << "\" against \"" << c.key << '"';
}


}  // namespace
