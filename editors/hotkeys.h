// Global keys of Kivo as the settings file writes them: "Ctrl+Alt+K".
#ifndef KIVO_HOTKEYS_H
#define KIVO_HOTKEYS_H

#include <windows.h>

#include <string>

// A key with its modifiers (MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN) and its
// virtual key; key 0 is no key at all.
struct HotKey {
    UINT modifiers;
    UINT key;
};

// The keys in [Kivo]: the find window's, and the launcher menu's.
extern const char FIND_HOTKEY_KEY[];      // "hotkey"
extern const char MENU_HOTKEY_KEY[];      // "menukey"
// Used while "hotkey" is absent. Neither Windows 10/11 nor its Chinese input
// methods take Ctrl+Alt+K.
extern const char DEFAULT_FIND_HOTKEY[];  // "Ctrl+Alt+K"

// Reads text such as "ctrl + alt + k": modifiers in any order, each once,
// then one key (a letter, a digit, F1-F24, a punctuation key as it reads on
// a US keyboard, a named key, or any other by its number, "0xE9"), without
// regard to case or blanks. An empty text is no key. False for anything else.
bool ParseHotKey(const char *text, HotKey *out);

// The text of key, modifiers in the order Ctrl, Alt, Shift, Win; ParseHotKey
// reads it back as the same key. "" for no key, and for what is no key (a
// mouse button, a modifier alone).
std::string FormatHotKey(const HotKey &key);

// A key without Ctrl, Alt or Win: registered, it would take that key (or
// Shift and it) from every program.
bool TakesKeyFromEveryProgram(const HotKey &key);

// One key of [Kivo]: absent gives dflt (NULL: no key), empty gives no key.
struct HotKeySetting {
    std::string text;     // as the file has it (or dflt)
    HotKey key;
    bool valid;           // false when text is no key text
};

HotKeySetting ReadHotKeySetting(const char *name, const char *dflt, const char *file);

// The tray notice for keys that could not be registered (their texts, joined
// by the caller), saying where to change them.
std::string UnusableKeysNotice(const char *keys);

#endif
