// Finding items by typed text: names, pinyin initials and tags.
#ifndef KIVO_FIND_H
#define KIVO_FIND_H

#include "catalogue/catalogue.h"

#include <string>
#include <vector>

// The letters a - z (bit 0 = a) that start a Mandarin reading of ch; 0 for a
// character that is no Han character of GBK or has no known reading.
unsigned long PinyinInitials(wchar_t ch);

// A name or tag made ready for matching, character by character.
struct SearchText {
    std::wstring folded;                  // letters in lower case
    std::vector<unsigned long> initials;  // PinyinInitials of each character
};

SearchText PrepareSearchText(const char *text);

// The typed text as it is matched: characters of the ANSI code page, lower case.
std::wstring FoldQuery(const char *query);

// How a text matches a query: not, somewhere, or from its first character.
enum FindMatch { FIND_NONE, FIND_INSIDE, FIND_START };

// The text holds the query, or the query spells the pinyin initials of the
// text from the start of a word (a Han character matches any letter that
// starts one of its readings; other characters match themselves). Words
// start at the first character, after a blank or punctuation, and where Han
// characters and others meet.
FindMatch MatchSearchText(const SearchText &text, const std::wstring &query);

// One item ready for matching.
struct FindCandidate {
    Item *item;
    SearchText name;
    std::vector<SearchText> tags;
};

// Every item of cat, most recently launched first (items launched at the same
// time, never mostly, in file order), each ready for matching.
std::vector<FindCandidate> PrepareCandidates(const Catalogue *cat);

// The items that match query: those whose name matches from its start first,
// then those whose name matches elsewhere or one of whose tags match; each
// group in candidate order. An empty query gives every item.
std::vector<Item *> FindItems(const std::vector<FindCandidate> &candidates, const char *query);

// FindItems as positions in candidates.
std::vector<size_t> FindCandidates(const std::vector<FindCandidate> &candidates, const char *query);

#endif
