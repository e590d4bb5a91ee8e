// Global key texts: reading and writing them, and the keys in [Kivo].
#include "test_support.h"

#include "catalogue/hotkeys.h"

struct ParseCase : Case {
    const char *text;
    bool valid;
    UINT modifiers;
    UINT key;
    const char *written;   // FormatHotKey of what was read
};

class ParseHotKeyTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHotKeyTest, ReadsAndWritesBack)
{
    const ParseCase &c = GetParam();
    HotKey key = {0xDEAD, 0xBEEF};
    ASSERT_EQ(ParseHotKey(c.text, &key), c.valid);
    if (!c.valid) {
        EXPECT_EQ(key.modifiers, 0xDEADu) << "a refused text leaves the key alone";
        return;
    }
    EXPECT_EQ(key.modifiers, c.modifiers);
    EXPECT_EQ(key.key, c.key);
    EXPECT_EQ(FormatHotKey(key), c.written);
    HotKey again = {};
    ASSERT_TRUE(ParseHotKey(FormatHotKey(key).c_str(), &again));
    EXPECT_EQ(again.modifiers, key.modifiers);
    EXPECT_EQ(again.key, key.key);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseHotKeyTest, ::testing::Values(
    ParseCase{{"CtrlAltLetter"}, "Ctrl+Alt+K", true, MOD_CONTROL | MOD_ALT, 'K', "Ctrl+Alt+K"},
    ParseCase{{"AnyOrderAnyCaseBlanks"}, " alt + CTRL+ k ", true, MOD_CONTROL | MOD_ALT, 'K', "Ctrl+Alt+K"},
    ParseCase{{"AllModifiers"}, "Win+Shift+Alt+Ctrl+5", true, MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN, '5', "Ctrl+Alt+Shift+Win+5"},
    ParseCase{{"FunctionKey"}, "Shift+f12", true, MOD_SHIFT, VK_F12, "Shift+F12"},
    ParseCase{{"F24"}, "F24", true, 0, VK_F24, "F24"},
    ParseCase{{"Space"}, "Win+space", true, MOD_WIN, VK_SPACE, "Win+Space"},
    ParseCase{{"NamedKey"}, "Ctrl+PageDown", true, MOD_CONTROL, VK_NEXT, "Ctrl+PgDn"},
    ParseCase{{"NumPlus"}, "Ctrl+Num+", true, MOD_CONTROL, VK_ADD, "Ctrl+Num+"},
    ParseCase{{"Empty"}, "", true, 0, 0, ""},
    ParseCase{{"Blank"}, "  ", true, 0, 0, ""},
    ParseCase{{"F0"}, "F0", false, 0, 0, ""},
    ParseCase{{"F25"}, "Ctrl+F25", false, 0, 0, ""},
    ParseCase{{"F01"}, "F01", false, 0, 0, ""},
    ParseCase{{"ModifierOnly"}, "Ctrl+Alt", false, 0, 0, ""},
    ParseCase{{"TrailingPlus"}, "Ctrl+", false, 0, 0, ""},
    ParseCase{{"ModifierTwice"}, "Ctrl+Ctrl+K", false, 0, 0, ""},
    ParseCase{{"TwoKeys"}, "Ctrl+K+L", false, 0, 0, ""},
    ParseCase{{"UnknownModifier"}, "Hyper+K", false, 0, 0, ""},
    ParseCase{{"UnknownKey"}, "Ctrl+Banana", false, 0, 0, ""},
    ParseCase{{"ChineseText"}, "热键", false, 0, 0, ""}), CaseName());

TEST(FormatHotKey, NoKeyAndUnnamedKeysGiveEmptyText)
{
    EXPECT_EQ(FormatHotKey(HotKey{MOD_CONTROL, 0}), "");
    EXPECT_EQ(FormatHotKey(HotKey{MOD_CONTROL, VK_LBUTTON}), "");
}

class HotKeySettingTest : public TempDirTest {};

TEST_F(HotKeySettingTest, AbsentGivesTheDefaultEmptyGivesNone)
{
    WriteFile("Kivo.ini", "[Kivo]\r\nmenukey=\r\nother=Shift+F1\r\nbad=Ctrl+Nope\r\n");
    HotKeySetting absent = ReadHotKeySetting(FIND_HOTKEY_KEY, DEFAULT_FIND_HOTKEY, SETTINGS_FILE);
    EXPECT_TRUE(absent.valid);
    EXPECT_EQ(absent.text, "Ctrl+Alt+K");
    EXPECT_EQ(absent.key.modifiers, (UINT)(MOD_CONTROL | MOD_ALT));
    EXPECT_EQ(absent.key.key, (UINT)'K');

    HotKeySetting empty = ReadHotKeySetting(MENU_HOTKEY_KEY, "Ctrl+Alt+M", SETTINGS_FILE);
    EXPECT_TRUE(empty.valid);
    EXPECT_EQ(empty.key.key, 0u);

    HotKeySetting noDefault = ReadHotKeySetting("missing", NULL, SETTINGS_FILE);
    EXPECT_TRUE(noDefault.valid);
    EXPECT_EQ(noDefault.key.key, 0u);

    HotKeySetting given = ReadHotKeySetting("other", NULL, SETTINGS_FILE);
    EXPECT_EQ(given.key.key, (UINT)VK_F1);

    HotKeySetting bad = ReadHotKeySetting("bad", NULL, SETTINGS_FILE);
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.text, "Ctrl+Nope");
}
