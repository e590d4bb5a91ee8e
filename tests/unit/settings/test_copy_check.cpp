// The check a change's copy passes before it replaces Kivo.ini, on real
// files: by the copy's bytes, and through the profile functions. A copy that
// holds what the change should leave passes the one that can tell; a cut or
// otherwise damaged one passes neither; one laid out otherwise than the bytes
// can settle is left to the profile functions.
#include "test_support.h"
#include "import_counter.h"

#include "settings/copy_check.h"
#include "settings/names.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char BASE[] = "[Kivo]\r\nmenu=0\r\n[A]\r\ncmd=a.exe\r\ntime=1\r\n[B]\r\ncmd=b.exe\r\nline=-x\r\n"
                    "[C]\r\ncmd=c.exe\r\ntag=t\r\nlast=5\r\n";

struct CheckCase : Case {
    std::string base;                         // the file the copy was made of
    std::function<void(WriteLog *)> writes;   // the change's writes, as noted
    std::string copy;                         // the copy's bytes
    bool whole;                               // the copy holds what the change leaves
    bool bytesShow;                           // its bytes alone show that
};

void Write(WriteLog *log, const char *section, const char *key, const char *text)
{
    NoteWrite(log, section, key, text);
}

class CopyCheckTest : public TempDirTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CopyCheckTest, TellsAWholeCopyFromADamagedOne)
{
    const CheckCase &c = GetParam();
    WriteFile("base.ini", c.base);
    WriteFile("copy.ini", c.copy);
    NameList sections = ReadNameList(".\\base.ini");
    ASSERT_FALSE(sections.names.empty());
    std::vector<std::string> lastLines = SectionLinesOf(sections.names.back(), ".\\base.ini", 64);
    WriteLog expected;
    c.writes(&expected);
    CopyPlan plan = {&sections.names, &lastLines, &expected};
    EXPECT_EQ(BytesShowCopyWhole(c.copy, plan), c.bytesShow) << "by its bytes";
    EXPECT_EQ(ProfileShowsCopyWhole(".\\copy.ini", plan), c.whole) << "through the profile functions";
}

std::string With(std::string text, const std::string &from, const std::string &to)
{
    return Replace(text, from, to);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyCheckTest, ::testing::Values(
    CheckCase{"AKeyAddedAsWineWritesIt", BASE, [](WriteLog *l) { Write(l, "C", "time", "2"); },
              With(BASE, "last=5\r\n", "last=5\r\ntime=2\r\n"), true, true},
    CheckCase{"AValueChanged", BASE, [](WriteLog *l) { Write(l, "A", "time", "7"); },
              With(BASE, "time=1", "time=7"), true, true},
    CheckCase{"ANewSectionAtTheEnd", BASE, [](WriteLog *l) { Write(l, "D", "cmd", "d.exe"); },
              std::string(BASE) + "[D]\r\ncmd=d.exe\r\n", true, true},
    CheckCase{"ASectionRemoved", BASE, [](WriteLog *l) { Write(l, "B", NULL, NULL); },
              With(BASE, "[B]\r\ncmd=b.exe\r\nline=-x\r\n", ""), true, true},
    CheckCase{"AQuotedValueAndAKeySpelledOtherwise", With(BASE, "time=1", "Time=1"),
              [](WriteLog *l) { Write(l, "A", "time", "\" 8 \""); },
              With(BASE, "time=1", "Time=\" 8 \""), true, true},
    // Cut short by a full disk: the end goes first.
    CheckCase{"CutInsideTheLastSection", BASE, [](WriteLog *l) { Write(l, "A", "time", "7"); },
              With(BASE, "time=1", "time=7").substr(0, strlen(BASE) - 4), false, false},
    CheckCase{"CutAtALineEndOfTheLastSection", BASE, [](WriteLog *l) { Write(l, "A", "time", "7"); },
              With(With(BASE, "time=1", "time=7"), "last=5\r\n", ""), false, false},
    CheckCase{"CutInsideTheValueWritten", BASE, [](WriteLog *l) { Write(l, "C", "last", "1800000000"); },
              With(BASE, "last=5\r\n", "last=18000"), false, false},
    CheckCase{"CutBeforeANewSection", BASE, [](WriteLog *l) { Write(l, "D", "cmd", "d.exe"); },
              BASE, false, false},
    // Damaged otherwise: another writer, a lost write.
    CheckCase{"MissingASectionNotRemoved", BASE, [](WriteLog *l) { Write(l, "A", "time", "7"); },
              With(With(BASE, "time=1", "time=7"), "[B]\r\ncmd=b.exe\r\nline=-x\r\n", ""), false, false},
    CheckCase{"AWrittenValueNotThere", BASE, [](WriteLog *l) { Write(l, "A", "line", "-y"); },
              BASE, false, false},
    CheckCase{"AWrittenValueOtherwise", BASE, [](WriteLog *l) { Write(l, "B", "line", "-y"); },
              With(BASE, "line=-x", "line=-z"), false, false},
    CheckCase{"ARemovedKeyStillThere", BASE, [](WriteLog *l) { Write(l, "A", "time", NULL); },
              BASE, false, false},
    CheckCase{"ARemovedSectionStillThere", BASE, [](WriteLog *l) { Write(l, "B", NULL, NULL); },
              BASE, false, false},
    CheckCase{"ARemovedSectionBackInOtherCase", BASE, [](WriteLog *l) { Write(l, "B", NULL, NULL); },
              With(BASE, "[B]", "[b]"), false, false},
    // The profile functions answer for the first section of a name: a value
    // in a later one of the name is not read back.
    CheckCase{"AValueInALaterSectionOfTheName", std::string("[a]\r\nx=1\r\n") + BASE,
              [](WriteLog *l) { Write(l, "A", "time", "7"); },
              std::string("[a]\r\nx=1\r\n") + With(BASE, "time=1", "time=7"), false, false},
    // Whole, but laid out so that only the profile functions can tell.
    CheckCase{"WrittenIntoAnEarlierSectionOfTheName", std::string("[a]\r\nx=1\r\n") + BASE,
              [](WriteLog *l) { Write(l, "A", "time", "7"); },
              std::string("[a]\r\nx=1\r\ntime=7\r\n") + BASE, true, false},
    CheckCase{"LinesWithBlanks", With(BASE, "tag=t", "tag = t"), [](WriteLog *l) { Write(l, "A", "time", "7"); },
              With(With(BASE, "tag=t", "tag = t"), "time=1", "time=7"), true, false},
    CheckCase{"ANameOfFullWidthLetters", std::string(BASE) + "[\xa3\xc1\xcf\xee]\r\ncmd=x\r\n",
              [](WriteLog *l) { Write(l, "\xa3\xc1\xcf\xee", "time", "3"); },
              std::string(BASE) + "[\xa3\xc1\xcf\xee]\r\ncmd=x\r\ntime=3\r\n", true, false}), CaseName());

} // namespace
