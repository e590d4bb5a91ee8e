// Typing a letter in an open menu.
#include "menus/menu_letters.h"
#include "finding/find.h"
#include "settings/names.h"

static wchar_t Lower(wchar_t c)
{
    CharLowerBuffW(&c, 1);
    return c;
}

static bool StartsWithLetter(const std::string &text, wchar_t letter)
{
    std::wstring wide = WideFromAnsi(text.c_str());
    size_t first = wide.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return false;
    wchar_t c = Lower(wide[first]);
    if (c == letter)
        return true;
    return letter >= L'a' && letter <= L'z' && (PinyinInitials(c) & (1UL << (letter - L'a')));
}

int EntryForLetter(const std::vector<std::string> &texts, int current, wchar_t letter)
{
    int n = (int)texts.size();
    if (n == 0)
        return -1;
    letter = Lower(letter);
    int from = current >= 0 && current < n ? current + 1 : 0;
    for (int k = 0; k < n; k++) {
        int i = (from + k) % n;
        if (StartsWithLetter(texts[i], letter))
            return i;
    }
    return -1;
}

LRESULT AnswerMenuChar(HMENU menu, wchar_t letter)
{
    int count = GetMenuItemCount(menu), current = -1;
    std::vector<std::string> texts;
    for (int i = 0; i < count; i++) {
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & MF_HILITE)
            current = i;
        char text[VALUE_SIZE] = "";
        if (!(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)))
            GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
    }
    int entry = EntryForLetter(texts, current, letter);
    return entry >= 0 ? MAKELRESULT(entry, MNC_SELECT) : MAKELRESULT(0, MNC_IGNORE);
}
