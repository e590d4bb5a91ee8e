// Key texts of the global keys, and reading them from the settings file.
#include "catalogue/hotkeys.h"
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

// Keys besides letters, digits and F1-F24; the first name of a key is the one written.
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
    {"Num.", VK_DECIMAL},
    {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Del", VK_DELETE}, {"Ins", VK_INSERT},
    {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
};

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
    return std::string();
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

std::string UnusableKeysNotice(const char *keys)
{
    return NoticeNaming("热键 %s 无法使用（可能已被其他程序占用），请在 Kivo 菜单的“热键”中更改。", keys);
}
