// Key texts of the global keys, and reading them from the settings file.
#include "editors/hotkeys.h"
#include "catalogue/catalogue.h"
#include "catalogue/joined.h"
#include "settings/notices.h"

#include <string.h>

const char FIND_HOTKEY_KEY[] = "hotkey";
const char MENU_HOTKEY_KEY[] = "menukey";
const char DEFAULT_FIND_HOTKEY[] = "Ctrl+Alt+K";

struct KeyName {
    const char *name;
    UINT key;
};

static const KeyName MODIFIER_NAMES[] = {
    {"Ctrl", MOD_CONTROL}, {"Alt", MOD_ALT}, {"Shift", MOD_SHIFT}, {"Win", MOD_WIN},
};

// Keys besides letters, digits and F1-F24; the first name of a key is the one
// written. The punctuation keys are named by what they give on a US
// keyboard, whatever the layout (the same keys on every keyboard).
static const KeyName KEY_NAMES[] = {
    {"Space", VK_SPACE}, {"Tab", VK_TAB}, {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE},
    {"Backspace", VK_BACK}, {"Insert", VK_INSERT}, {"Delete", VK_DELETE},
    {"Home", VK_HOME}, {"End", VK_END}, {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},
    {"Left", VK_LEFT}, {"Up", VK_UP}, {"Right", VK_RIGHT}, {"Down", VK_DOWN},
    {"Pause", VK_PAUSE}, {"PrintScreen", VK_SNAPSHOT},
    {"Num0", VK_NUMPAD0}, {"Num1", VK_NUMPAD1}, {"Num2", VK_NUMPAD2}, {"Num3", VK_NUMPAD3},
    {"Num4", VK_NUMPAD4}, {"Num5", VK_NUMPAD5}, {"Num6", VK_NUMPAD6}, {"Num7", VK_NUMPAD7},
    {"Num8", VK_NUMPAD8}, {"Num9", VK_NUMPAD9},
    {"Num*", VK_MULTIPLY}, {"Num+", VK_ADD}, {"Num-", VK_SUBTRACT}, {"Num/", VK_DIVIDE},
    {"Num.", VK_DECIMAL}, {"NumSeparator", VK_SEPARATOR},
    {";", VK_OEM_1}, {"=", VK_OEM_PLUS}, {",", VK_OEM_COMMA}, {"-", VK_OEM_MINUS}, {".", VK_OEM_PERIOD},
    {"/", VK_OEM_2}, {"`", VK_OEM_3}, {"[", VK_OEM_4}, {"\\", VK_OEM_5}, {"]", VK_OEM_6}, {"'", VK_OEM_7},
    {"OEM8", VK_OEM_8}, {"OEM102", VK_OEM_102},
    {"Apps", VK_APPS}, {"CapsLock", VK_CAPITAL}, {"NumLock", VK_NUMLOCK}, {"ScrollLock", VK_SCROLL},
    {"Break", VK_CANCEL}, {"Clear", VK_CLEAR}, {"Help", VK_HELP}, {"Select", VK_SELECT},
    {"Print", VK_PRINT}, {"Execute", VK_EXECUTE}, {"Sleep", VK_SLEEP},
    {"BrowserBack", VK_BROWSER_BACK}, {"BrowserForward", VK_BROWSER_FORWARD},
    {"BrowserRefresh", VK_BROWSER_REFRESH}, {"BrowserStop", VK_BROWSER_STOP},
    {"BrowserSearch", VK_BROWSER_SEARCH}, {"BrowserFavorites", VK_BROWSER_FAVORITES},
    {"BrowserHome", VK_BROWSER_HOME}, {"VolumeMute", VK_VOLUME_MUTE}, {"VolumeDown", VK_VOLUME_DOWN},
    {"VolumeUp", VK_VOLUME_UP}, {"MediaNext", VK_MEDIA_NEXT_TRACK}, {"MediaPrev", VK_MEDIA_PREV_TRACK},
    {"MediaStop", VK_MEDIA_STOP}, {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE}, {"LaunchMail", VK_LAUNCH_MAIL},
    {"LaunchMedia", VK_LAUNCH_MEDIA_SELECT}, {"LaunchApp1", VK_LAUNCH_APP1}, {"LaunchApp2", VK_LAUNCH_APP2},
    {"Kana", VK_KANA}, {"Junja", VK_JUNJA}, {"Final", VK_FINAL}, {"Kanji", VK_KANJI},
    {"Convert", VK_CONVERT}, {"NonConvert", VK_NONCONVERT}, {"Accept", VK_ACCEPT},
    {"ModeChange", VK_MODECHANGE}, {"ProcessKey", VK_PROCESSKEY}, {"Attn", VK_ATTN},
    {"CrSel", VK_CRSEL}, {"ExSel", VK_EXSEL}, {"EraseEOF", VK_EREOF}, {"Play", VK_PLAY},
    {"Zoom", VK_ZOOM}, {"PA1", VK_PA1}, {"OemClear", VK_OEM_CLEAR},
    {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Del", VK_DELETE}, {"Ins", VK_INSERT},
    {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
};

// Virtual keys that are no key of a hotkey: none, the mouse buttons, the
// modifiers themselves, and the packets of typed characters.
static bool IsNoKey(UINT key)
{
    switch (key) {
    case 0: case VK_LBUTTON: case VK_RBUTTON: case VK_MBUTTON: case VK_XBUTTON1: case VK_XBUTTON2:
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
    case VK_PACKET:
        return true;
    }
    return key > 0xFE;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool SameName(const std::string &part, const char *name)
{
    return lstrcmpiA(part.c_str(), name) == 0;
}

static std::string Trimmed(const std::string &s)
{
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// The virtual key a key name gives, 0 when it names none.
static UINT KeyFromName(const std::string &name)
{
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z')
            return (UINT)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return (UINT)c;
    }
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        for (size_t i = 1; i < name.size(); i++) {
            if (name[i] < '0' || name[i] > '9')
                return 0;
            n = n * 10 + (name[i] - '0');
        }
        return n >= 1 && n <= 24 && name[1] != '0' ? (UINT)(VK_F1 + n - 1) : 0;
    }
    for (const KeyName &k : KEY_NAMES)
        if (SameName(name, k.name))
            return k.key;
    // Any other key by its number: "0xE9".
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && HexDigit(name[2]) >= 0 &&
        HexDigit(name[3]) >= 0) {
        UINT key = (UINT)(HexDigit(name[2]) * 16 + HexDigit(name[3]));
        return IsNoKey(key) ? 0 : key;
    }
    return 0;
}

bool ParseHotKey(const char *text, HotKey *out)
{
    HotKey key = {0, 0};
    std::string rest = text ? text : "";
    if (Trimmed(rest).empty()) {
        *out = key;
        return true;
    }
    // Every part but the last is a modifier; "Num+" is the one key whose name
    // holds a "+", so the last part may end in one.
    for (;;) {
        size_t plus = rest.find('+');
        std::string part = Trimmed(rest.substr(0, plus));
        std::string after = plus == std::string::npos ? std::string() : rest.substr(plus + 1);
        if (plus == std::string::npos || (Trimmed(after).empty() && SameName(part, "Num"))) {
            key.key = KeyFromName(Trimmed(rest));
            break;
        }
        UINT modifier = 0;
        for (const KeyName &m : MODIFIER_NAMES)
            if (SameName(part, m.name))
                modifier = m.key;
        if (!modifier || (key.modifiers & modifier))
            return false;
        key.modifiers |= modifier;
        rest = after;
    }
    if (!key.key)
        return false;
    *out = key;
    return true;
}

static std::string KeyText(UINT key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, (char)key);
    if (key >= VK_F1 && key <= VK_F24) {
        char text[4];
        wsprintfA(text, "F%u", key - VK_F1 + 1);
        return text;
    }
    for (const KeyName &k : KEY_NAMES)
        if (k.key == key)
            return k.name;
    if (IsNoKey(key))
        return std::string();
    char text[8];
    wsprintfA(text, "0x%02X", key);
    return text;
}

std::string FormatHotKey(const HotKey &key)
{
    std::string name = KeyText(key.key);
    if (name.empty())
        return std::string();
    std::string text;
    for (const KeyName &m : MODIFIER_NAMES)
        if (key.modifiers & m.key)
            text += std::string(m.name) + "+";
    return text + name;
}

HotKeySetting ReadHotKeySetting(const char *name, const char *dflt, const char *file)
{
    // A default no value can be tells an absent key from an empty one.
    static const char ABSENT[] = "\x01";
    char buf[VALUE_SIZE] = "";
    GetPrivateProfileStringA(APP_SECTION, name, ABSENT, buf, sizeof buf, file);
    HotKeySetting setting;
    setting.text = strcmp(buf, ABSENT) == 0 ? (dflt ? dflt : "") : buf;
    setting.key = HotKey{0, 0};
    setting.valid = ParseHotKey(setting.text.c_str(), &setting.key);
    return setting;
}

bool TakesKeyFromEveryProgram(const HotKey &key)
{
    return key.key && !(key.modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN));
}

std::string UnusableKeysNotice(const char *keys)
{
    return NoticeNaming("热键 %s 无法使用（可能已被其他程序占用），请在 Kivo 菜单的“设置”中更改。", keys);
}
