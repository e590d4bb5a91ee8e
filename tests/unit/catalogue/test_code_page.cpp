// The tests' own ground: the system runs code page 936, and the sources'
// texts are in it.
#include "test_support.h"
#include "catalogue/catalogue.h"

TEST(CodePage, SystemAndSourceTextsAre936)
{
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_STREQ(SHOW_MODE_NAMES[5], "Show");
    EXPECT_STREQ("未分类", "\xce\xb4\xb7\xd6\xc0\xe0");
}
