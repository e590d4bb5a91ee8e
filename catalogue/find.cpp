// Finding items by typed text.
#include "catalogue/find.h"
#include "catalogue/joined.h"
#include "settings/names.h"

#include <algorithm>

#include "catalogue/pinyin_table.inc"

enum {
    GBK_LEAD_FIRST = 0x81, GBK_LEAD_LAST = 0xFE,
    GBK_TRAIL_FIRST = 0x40, GBK_TRAIL_LAST = 0xFE,
    GBK_TRAILS = GBK_TRAIL_LAST - GBK_TRAIL_FIRST + 1,
    GBK_CODE_PAGE = 936,
};
static_assert(sizeof PINYIN_INDEX == (GBK_LEAD_LAST - GBK_LEAD_FIRST + 1) * GBK_TRAILS, "one set per GBK code");

unsigned long PinyinInitials(wchar_t ch)
{
    // The table is keyed by GBK code whatever the ANSI code page is.
    if (ch < 0x80)
        return 0;
    unsigned char code[2];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(GBK_CODE_PAGE, 0, &ch, 1, (char *)code, sizeof code, NULL, &lossy);
    if (n != 2 || lossy || code[0] < GBK_LEAD_FIRST || code[0] > GBK_LEAD_LAST || code[1] < GBK_TRAIL_FIRST)
        return 0;
    return PINYIN_SETS[PINYIN_INDEX[(code[0] - GBK_LEAD_FIRST) * GBK_TRAILS + (code[1] - GBK_TRAIL_FIRST)]];
}

// By characters, never bytes: a trail byte that equals "\" or "|" is part
// of its character and matches neither.
std::wstring FoldQuery(const char *query)
{
    std::wstring wide = WideFromAnsi(query);
    if (!wide.empty())
        CharLowerBuffW(&wide[0], (DWORD)wide.size());
    return wide;
}

SearchText PrepareSearchText(const char *text)
{
    SearchText prepared;
    prepared.folded = FoldQuery(text);
    prepared.initials.reserve(prepared.folded.size());
    for (wchar_t c : prepared.folded)
        prepared.initials.push_back(PinyinInitials(c));
    return prepared;
}

static bool IsHan(const SearchText &text, size_t i)
{
    wchar_t c = text.folded[i];
    return text.initials[i] != 0 || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

static bool IsWordCharacter(const SearchText &text, size_t i)
{
    return IsHan(text, i) || IsCharAlphaNumericW(text.folded[i]);
}

static bool StartsWord(const SearchText &text, size_t i)
{
    if (!IsWordCharacter(text, i))
        return false;
    if (i == 0 || !IsWordCharacter(text, i - 1))
        return true;
    return IsHan(text, i) != IsHan(text, i - 1);
}

static bool SpellsInitialsAt(const SearchText &text, size_t start, const std::wstring &query)
{
    if (start + query.size() > text.folded.size())
        return false;
    for (size_t i = 0; i < query.size(); i++) {
        wchar_t q = query[i];
        size_t at = start + i;
        if (text.folded[at] == q)
            continue;
        if (q < L'a' || q > L'z' || !(text.initials[at] & (1UL << (q - L'a'))))
            return false;
    }
    return true;
}

FindMatch MatchSearchText(const SearchText &text, const std::wstring &query)
{
    if (query.empty())
        return FIND_START;
    size_t found = text.folded.find(query);
    if (found == 0 || (!text.folded.empty() && SpellsInitialsAt(text, 0, query)))
        return FIND_START;
    if (found != std::wstring::npos)
        return FIND_INSIDE;
    for (size_t i = 1; i < text.folded.size(); i++)
        if (StartsWord(text, i) && SpellsInitialsAt(text, i, query))
            return FIND_INSIDE;
    return FIND_NONE;
}

std::vector<FindCandidate> PrepareCandidates(const Catalogue *cat)
{
    std::vector<Item *> items;
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        items.push_back(cat->items[i]);
    std::stable_sort(items.begin(), items.end(), [](const Item *a, const Item *b) { return a->last > b->last; });
    std::vector<FindCandidate> candidates;
    candidates.reserve(items.size());
    for (Item *item : items) {
        FindCandidate c;
        c.item = item;
        c.name = PrepareSearchText(item->name);
        if (item->tag)
            for (const std::string &tag : SplitJoined(item->tag))
                if (!tag.empty())
                    c.tags.push_back(PrepareSearchText(tag.c_str()));
        candidates.push_back(std::move(c));
    }
    return candidates;
}

static bool TagMatches(const FindCandidate &c, const std::wstring &query)
{
    for (const SearchText &tag : c.tags)
        if (MatchSearchText(tag, query) != FIND_NONE)
            return true;
    return false;
}

std::vector<size_t> FindCandidates(const std::vector<FindCandidate> &candidates, const char *query)
{
    std::wstring folded = FoldQuery(query);
    std::vector<size_t> first, rest;
    for (size_t i = 0; i < candidates.size(); i++) {
        const FindCandidate &c = candidates[i];
        FindMatch match = MatchSearchText(c.name, folded);
        if (match == FIND_START)
            first.push_back(i);
        else if (match == FIND_INSIDE || TagMatches(c, folded))
            rest.push_back(i);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

std::vector<Item *> FindItems(const std::vector<FindCandidate> &candidates, const char *query)
{
    std::vector<Item *> items;
    for (size_t i : FindCandidates(candidates, query))
        items.push_back(candidates[i].item);
    return items;
}
