// Typing a letter in an open menu: the next entry whose name starts with it,
// or whose first character's pinyin does, is selected, as Latin names get
// from the menus' own letter keys.
#ifndef KIVO_MENU_LETTERS_H
#define KIVO_MENU_LETTERS_H

#include <windows.h>
#include <string>
#include <vector>

// The entry letter selects among texts (empty for separators and entries that
// cannot be chosen): the first after current, going on from the top after the
// last, whose first character (leading blanks aside) is the letter without
// regard to case, or has a reading that starts with it. -1 for none.
int EntryForLetter(const std::vector<std::string> &texts, int current, wchar_t letter);

// The answer to WM_MENUCHAR for letter typed in menu: the entry to select
// from the one selected now (MNC_SELECT), or MNC_IGNORE.
LRESULT AnswerMenuChar(HMENU menu, wchar_t letter);

#endif
