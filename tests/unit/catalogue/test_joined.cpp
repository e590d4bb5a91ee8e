// The "|" splitter and the character fitting used by every joined list.
#include "test_support.h"
#include "catalogue/joined.h"

#include <random>
#include <set>

namespace {

struct SplitCase : Case {
    const char *text;
    std::vector<std::string> pieces;
};

class SplitJoinedTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitJoinedTable, GivesEveryPiece)
{
    EXPECT_EQ(SplitJoined(GetParam().text), GetParam().pieces);
}

// 東 is 0x96 0x7C in code page 936: its second byte is "|".
const SplitCase kSplitCases[] = {
    {"Empty", "", {""}},
    {"Null", NULL, {""}},
    {"Single", "a", {"a"}},
    {"Two", "a|b", {"a", "b"}},
    {"EmptyPieceBetween", "a||b", {"a", "", "b"}},
    {"TrailingSeparator", "a|", {"a", ""}},
    {"LeadingSeparator", "|a", {"", "a"}},
    {"OnlySeparator", "|", {"", ""}},
    {"DoubleByteWithBarTrail", "東京", {"東京"}},
    {"DoubleByteTagsSplit", "東京|大阪", {"東京", "大阪"}},
    {"BarTrailThenSeparator", "東|京", {"東", "京"}},
    {"BarTrailAtEnd", "a|東", {"a", "東"}},
    {"LeadByteAtEnd", "a|\x96", {"a", "\x96"}},
    {"BlanksKept", " a | b ", {" a ", " b "}},
    {"EnvironmentEntries", "A=1|PATH=%PATH%;C:\\x", {"A=1", "PATH=%PATH%;C:\\x"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitJoinedTable, ::testing::ValuesIn(kSplitCases), CaseName());

TEST(SplitJoined, DoubleByteLiteralsAreCodePage936)
{
    EXPECT_STREQ("東", "\x96\x7c");
    EXPECT_EQ(GetACP(), 936u);
}

struct FitCase : Case {
    const char *text;
    size_t max;
    size_t expected;
};

class FitCharactersTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitCharactersTable, KeepsWholeCharacters)
{
    EXPECT_EQ(FitCharacters(GetParam().text, GetParam().max), GetParam().expected);
}

const FitCase kFitCases[] = {
    {"AsciiCut", "abc", 2, 2},
    {"AsciiFits", "abc", 10, 3},
    {"ZeroRoom", "abc", 0, 0},
    {"DoubleByteNotHalved", "一二", 3, 2},
    {"DoubleByteExact", "一二", 4, 4},
    {"MixedCutBeforeDoubleByte", "a一", 2, 1},
    {"BarTrailCountsWithLead", "東|", 2, 2},
    {"BarAfterDoubleByte", "東|", 3, 3},
    {"DanglingLeadDropped", "abc\x96", 10, 3},
    {"Empty", "", 5, 0},
    {"Null", NULL, 5, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FitCharactersTable, ::testing::ValuesIn(kFitCases), CaseName());

// Character starts of s as the platform walks them.
std::set<size_t> CharacterStarts(const std::string &s)
{
    std::set<size_t> starts;
    const char *p = s.c_str();
    while (*p) {
        starts.insert(p - s.c_str());
        p = CharNextA(p);
    }
    starts.insert(s.size());
    return starts;
}

std::string RandomText(std::mt19937 &random)
{
    // Bytes that matter: "|", ASCII, lead bytes, and trail bytes (0x7C among them).
    static const unsigned char alphabet[] = {'|', '|', '|', 'a', 'Z', ' ', 0x96, 0x81, 0xFE, 0xBE, 0xA9,
                                             0x7C, 0x40, 0x80, 0xFF, 0xA1, 0xD2, 0xBB};
    std::uniform_int_distribution<int> length(0, 40), pick(0, sizeof alphabet - 1);
    std::string s;
    for (int n = length(random); n > 0; n--)
        s += (char)alphabet[pick(random)];
    return s;
}

TEST(SplitJoined, RandomTextsSplitOnlyAtCharacterBoundaries)
{
    std::mt19937 random(20240607);
    for (int round = 0; round < 20000; round++) {
        std::string text = RandomText(random);
        std::vector<std::string> pieces = SplitJoined(text.c_str());
        std::set<size_t> starts = CharacterStarts(text);

        std::string joined;
        size_t offset = 0;
        for (size_t i = 0; i < pieces.size(); i++) {
            if (i) {
                // Every separator is a "|" that starts a character of its own.
                ASSERT_EQ(text[offset], '|') << "round " << round;
                ASSERT_TRUE(starts.count(offset)) << "split inside a character, round " << round;
                joined += '|';
                offset++;
            }
            joined += pieces[i];
            offset += pieces[i].size();
            // A piece never holds a "|" character of its own.
            for (size_t at : starts) {
                size_t start = offset - pieces[i].size();
                if (at >= start && at < offset) {
                    ASSERT_NE(text[at], '|') << "round " << round;
                }
            }
        }
        ASSERT_EQ(joined, text) << "round " << round;
    }
}

TEST(FitCharacters, RandomTextsFitAtCharacterBoundaries)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<size_t> room(0, 45);
    for (int round = 0; round < 20000; round++) {
        std::string text = RandomText(random);
        size_t max = room(random);
        size_t n = FitCharacters(text.c_str(), max);
        ASSERT_LE(n, max);
        ASSERT_LE(n, text.size());
        ASSERT_TRUE(CharacterStarts(text).count(n)) << "round " << round;
        if (n < text.size()) {
            // The next character did not fit, or is a lead byte without its trail.
            size_t next = CharNextA(text.c_str() + n) - text.c_str();
            bool dangling = next == n + 1 && next == text.size() && IsDBCSLeadByte((BYTE)text[n]);
            ASSERT_TRUE(next > max || dangling) << "round " << round;
        }
    }
}

}  // namespace
