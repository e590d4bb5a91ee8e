// Global key texts: reading and writing them, and the keys in [Kivo].
#include "test_support.h"

#include "editors/hotkeys.h"

#include <map>
#include <random>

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
    ParseCase{{"Semicolon"}, "Ctrl+Alt+;", true, MOD_CONTROL | MOD_ALT, VK_OEM_1, "Ctrl+Alt+;"},
    ParseCase{{"EqualsKey"}, "alt + =", true, MOD_ALT, VK_OEM_PLUS, "Alt+="},
    ParseCase{{"MinusKey"}, "Ctrl+-", true, MOD_CONTROL, VK_OEM_MINUS, "Ctrl+-"},
    ParseCase{{"Backslash"}, "Win+\\", true, MOD_WIN, VK_OEM_5, "Win+\\"},
    ParseCase{{"Quote"}, "Ctrl+'", true, MOD_CONTROL, VK_OEM_7, "Ctrl+'"},
    ParseCase{{"KeyOf102Keyboards"}, "Ctrl+oem102", true, MOD_CONTROL, VK_OEM_102, "Ctrl+OEM102"},
    ParseCase{{"MenuKey"}, "Ctrl+Apps", true, MOD_CONTROL, VK_APPS, "Ctrl+Apps"},
    ParseCase{{"KeyByNumber"}, "Ctrl+Alt+0xe9", true, MOD_CONTROL | MOD_ALT, 0xE9, "Ctrl+Alt+0xE9"},
    ParseCase{{"NamedKeyByNumber"}, "Ctrl+0x41", true, MOD_CONTROL, 'A', "Ctrl+A"},
    ParseCase{{"ModifierByNumber"}, "Ctrl+0x10", false, 0, 0, ""},
    ParseCase{{"MouseButtonByNumber"}, "Ctrl+0x01", false, 0, 0, ""},
    ParseCase{{"NotHex"}, "Ctrl+0xZZ", false, 0, 0, ""},
    ParseCase{{"ShortNumber"}, "Ctrl+0x9", false, 0, 0, ""},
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

// What no key of a hotkey is: the mouse buttons, the modifiers themselves,
// typed characters' packets.
bool IsNoKey(UINT vk)
{
    static const UINT none[] = {0,          VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2,
                                VK_SHIFT,   VK_CONTROL, VK_MENU,    VK_LWIN,    VK_RWIN,     VK_LSHIFT,
                                VK_RSHIFT,  VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU,    VK_PACKET, 0xFF};
    for (UINT n : none)
        if (vk == n)
            return true;
    return false;
}

const UINT kModifierSets[] = {0, MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN, MOD_CONTROL | MOD_ALT,
                              MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN};

// Every virtual key a hotkey field can hold has a text of its own that reads
// back as that key, with every set of modifiers.
TEST(FormatHotKey, EveryKeyIsNamedAndReadBack)
{
    std::map<std::string, UINT> seen;
    for (UINT vk = 1; vk <= 0xFF; vk++) {
        if (IsNoKey(vk)) {
            EXPECT_EQ(FormatHotKey(HotKey{MOD_CONTROL, vk}), "") << vk;
            continue;
        }
        std::string alone = FormatHotKey(HotKey{0, vk});
        ASSERT_FALSE(alone.empty()) << "no name for key " << vk;
        EXPECT_TRUE(seen.emplace(alone, vk).second) << alone << " names " << vk << " and " << seen[alone];
        for (UINT modifiers : kModifierSets) {
            std::string text = FormatHotKey(HotKey{modifiers, vk});
            HotKey back = {0xDEAD, 0xBEEF};
            ASSERT_TRUE(ParseHotKey(text.c_str(), &back)) << text;
            EXPECT_EQ(back.key, vk) << text;
            EXPECT_EQ(back.modifiers, modifiers) << text;
        }
    }
}

// Random texts of key names, modifiers, separators, blanks and stray bytes
// (GBK pairs too): nothing crashes, and what reads as a key is written as a
// text that reads back as the same key and is written the same again.
TEST(ParseHotKey, RandomTextsReadBackAsTheKeysTheyGive)
{
    std::mt19937 random(20260103);
    std::vector<std::string> pieces = {"Ctrl", "alt", "SHIFT", "Win", "+", "+", " ", "Num", "Num+", "F", "1",
                                       "12", "0x", "E9", ";", "=", "\\", "Space", "PgDn", "Ins", "k", "热",
                                       "\xB0", "\x7C", "", "0x1", "Hyper", "OEM", "102", "-", "'"};
    for (UINT vk = 1; vk <= 0xFF; vk += 7)
        pieces.push_back(FormatHotKey(HotKey{0, vk}));
    int valid = 0;
    for (int round = 0; round < 20000; round++) {
        std::string text;
        for (int n = random() % 6; n >= 0; n--)
            text += pieces[random() % pieces.size()];
        if (random() % 8 == 0)
            text += (char)(random() % 255 + 1);
        HotKey key = {0, 0};
        if (!ParseHotKey(text.c_str(), &key))
            continue;
        valid++;
        std::string written = FormatHotKey(key);
        EXPECT_EQ(written.empty(), key.key == 0) << "\"" << text << "\"";
        HotKey again = {0xDEAD, 0xBEEF};
        ASSERT_TRUE(ParseHotKey(written.c_str(), &again)) << "\"" << text << "\" written as \"" << written << "\"";
        EXPECT_EQ(again.key, key.key) << written;
        EXPECT_EQ(again.modifiers, key.modifiers) << written;
        EXPECT_EQ(FormatHotKey(again), written);
    }
    EXPECT_GT(valid, 1000) << "the texts hardly ever named a key";
}

struct EveryProgramCase : Case {
    const char *text;
    bool takes;
};

class TakesKeyTest : public ::testing::TestWithParam<EveryProgramCase> {};

// Only Ctrl, Alt or Win keep a global key from taking a key from every program.
TEST_P(TakesKeyTest, FromEveryProgramWithoutCtrlAltOrWin)
{
    HotKey key = {};
    ASSERT_TRUE(ParseHotKey(GetParam().text, &key));
    EXPECT_EQ(TakesKeyFromEveryProgram(key), GetParam().takes);
}

INSTANTIATE_TEST_SUITE_P(Keys, TakesKeyTest, ::testing::Values(
    EveryProgramCase{{"FunctionKeyAlone"}, "F5", true},
    EveryProgramCase{{"ShiftAndLetter"}, "Shift+A", true},
    EveryProgramCase{{"PunctuationAlone"}, ";", true},
    EveryProgramCase{{"Ctrl"}, "Ctrl+A", false},
    EveryProgramCase{{"Alt"}, "Alt+Shift+F1", false},
    EveryProgramCase{{"Win"}, "Win+Space", false},
    EveryProgramCase{{"NoKey"}, "", false}), CaseName());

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
