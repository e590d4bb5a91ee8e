// Finding items by typed text.
//
// A name is matched by the text as it stands first (from its start, from a
// later word, anywhere). Else the text may spell it character after
// character from the start of a word: a Han character by any of its readings
// in whole or in part (by its initial at least), any character by itself,
// blanks and punctuation by themselves or not at all. That spelling runs as a
// set of reached text positions per query character (one bit each), so a
// name costs a few bit operations per letter of its readings. The same pass
// carries the positions reached with one slip, for texts of FIND_SLIP_FROM
// characters or more.
#include "finding/find.h"
#include "finding/command.h"
#include "catalogue/joined.h"
#include "settings/names.h"

#include <math.h>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "finding/pinyin_table.inc"

enum {
    GBK_LEAD_FIRST = 0x81, GBK_LEAD_LAST = 0xFE,
    GBK_TRAIL_FIRST = 0x40, GBK_TRAIL_LAST = 0xFE,
    GBK_TRAILS = GBK_TRAIL_LAST - GBK_TRAIL_FIRST + 1,
    GBK_CODE_PAGE = 936,
    READING_SETS = sizeof PINYIN_READING_SETS / sizeof PINYIN_READING_SETS[0],
};
static_assert(sizeof PINYIN_INDEX / sizeof PINYIN_INDEX[0] == (GBK_LEAD_LAST - GBK_LEAD_FIRST + 1) * GBK_TRAILS,
              "one set per GBK code");

const char UNTAGGED[] = "未分类";

// The reading set of a GBK code; 0 for none.
static unsigned short ReadingSet(unsigned char lead, unsigned char trail)
{
    if (lead < GBK_LEAD_FIRST || lead > GBK_LEAD_LAST || trail < GBK_TRAIL_FIRST || trail > GBK_TRAIL_LAST)
        return 0;
    return PINYIN_INDEX[(lead - GBK_LEAD_FIRST) * GBK_TRAILS + (trail - GBK_TRAIL_FIRST)];
}

// The table is keyed by GBK code whatever the ANSI code page is; a character
// GBK lacks gets no best-fit stand-in, whose readings would be another's.
static unsigned short ReadingSetOf(wchar_t ch)
{
    if (ch < 0x80)
        return 0;
    unsigned char code[2];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS, &ch, 1, (char *)code, sizeof code, NULL, &lossy);
    return n == 2 && !lossy ? ReadingSet(code[0], code[1]) : 0;
}

static const char *Syllable(unsigned short set, int k)
{
    unsigned short number = PINYIN_READING_SETS[set][k];
    return number ? PINYIN_SYLLABLES[number] : NULL;
}

unsigned long PinyinInitials(wchar_t ch)
{
    unsigned short set = ReadingSetOf(ch);
    unsigned long initials = 0;
    for (int k = 0; set && k < PINYIN_MAX_READINGS && Syllable(set, k); k++)
        initials |= 1UL << (Syllable(set, k)[0] - 'a');
    return initials;
}

std::vector<std::string> PinyinReadings(wchar_t ch)
{
    unsigned short set = ReadingSetOf(ch);
    std::vector<std::string> readings;
    for (int k = 0; set && k < PINYIN_MAX_READINGS && Syllable(set, k); k++)
        readings.push_back(Syllable(set, k));
    return readings;
}

// The letters of each reading set's syllables, made once (the Start menu's
// reading thread asks too: a static made at first use is made once).
static uint32_t SetLetters(unsigned short set)
{
    static const std::vector<uint32_t> letters = [] {
        std::vector<uint32_t> made(READING_SETS, 0);
        for (size_t s = 1; s < READING_SETS; s++)
            for (int k = 0; k < PINYIN_MAX_READINGS && Syllable((unsigned short)s, k); k++)
                for (const char *p = Syllable((unsigned short)s, k); *p; p++)
                    made[s] |= 1u << (*p - 'a') | (*p == 'v' ? 1u << ('u' - 'a') : 0);   // "ü" is typed "u" too
        return made;
    }();
    return letters[set];
}

// By characters, never bytes: a trail byte that equals "\" or "|" is part
// of its character and matches neither.
std::wstring FoldQuery(const char *query)
{
    // Most names and every typed letter are ASCII: folded here, without the
    // system's conversions, which cost more than the matching.
    bool ascii = true;
    for (const char *p = query; p && *p && ascii; p++)
        ascii = (unsigned char)*p < 0x80;
    if (ascii) {
        std::wstring folded;
        for (const char *p = query; p && *p; p++)
            folded += (wchar_t)(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
        return folded;
    }
    std::wstring wide = WideFromAnsi(query);
    if (!wide.empty())
        CharLowerBuffW(&wide[0], (DWORD)wide.size());
    return wide;
}

static bool IsHanCharacter(wchar_t c, unsigned short set)
{
    return set != 0 || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

static bool IsWordCharacter(wchar_t c, unsigned short set)
{
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    return IsHanCharacter(c, set) || IsCharAlphaNumericW(c);
}

// The reading set of each character of wide, through one conversion of the
// whole text to GBK: each character becomes one or two bytes there, and a
// character GBK lacks becomes one.
static std::vector<unsigned short> ReadingSets(const std::wstring &wide)
{
    std::vector<unsigned short> sets(wide.size(), 0);
    bool wideOnes = false;
    for (wchar_t c : wide)
        wideOnes = wideOnes || c >= 0x80;
    if (!wideOnes)
        return sets;
    std::string gbk(wide.size() * 2, '\0');
    int n = WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS, wide.data(), (int)wide.size(), &gbk[0],
                                (int)gbk.size(), NULL, NULL);
    for (size_t i = 0, at = 0; i < wide.size() && (int)at < n; i++) {
        unsigned char lead = (unsigned char)gbk[at];
        bool pair = lead >= GBK_LEAD_FIRST && lead <= GBK_LEAD_LAST && (int)at + 1 < n;
        if (pair)
            sets[i] = ReadingSet(lead, (unsigned char)gbk[at + 1]);
        at += pair ? 2 : 1;
    }
    return sets;
}

SearchText PrepareSearchText(const char *text)
{
    SearchText prepared;
    prepared.folded = FoldQuery(text);
    prepared.readings = ReadingSets(prepared.folded);
    prepared.letters = 0;
    size_t n = prepared.folded.size();
    prepared.kinds.assign(n, 0);
    bool previousWord = false, previousHan = false;
    for (size_t i = 0; i < n; i++) {
        wchar_t c = prepared.folded[i];
        unsigned short set = prepared.readings[i];
        bool word = IsWordCharacter(c, set), han = word && IsHanCharacter(c, set);
        bool start = word && (!previousWord || han != previousHan);
        prepared.kinds[i] = (word ? SEARCH_WORD : 0) | (start ? SEARCH_WORD_START : 0);
        previousWord = word;
        previousHan = han;
        if (c >= L'a' && c <= L'z')
            prepared.letters |= 1u << (c - L'a');
        prepared.letters |= SetLetters(set);
    }
    return prepared;
}

FindQuery PrepareQuery(const char *query)
{
    FindQuery q = {};
    q.folded = FoldQuery(query);
    size_t n = q.folded.size();
    q.spellable = n > 0 && n <= FIND_SPELL_LIMIT;
    q.slips = q.spellable && n >= FIND_SLIP_FROM;
    if (!q.spellable)
        return q;
    q.done = 1ULL << n;
    for (size_t j = 0; j < n; j++) {
        wchar_t c = q.folded[j];
        uint64_t bit = 1ULL << j;
        if (c < 128) {
            q.literal[c] |= bit;
        } else {
            size_t k = 0;
            while (k < q.others.size() && q.others[k].first != c)
                k++;
            if (k == q.others.size())
                q.others.push_back({c, 0});
            q.others[k].second |= bit;
        }
        if (c >= L'a' && c <= L'z') {
            q.letter[c - L'a'] |= bit;
            q.letters |= 1u << (c - L'a');
        }
    }
    // "ü" is typed "v", and often "u".
    q.letter['v' - 'a'] |= q.letter['u' - 'a'];
    return q;
}

// ---- Spelling ---------------------------------------------------------------

// Query positions reached: exact without a slip, slip with at most one, swap
// those where the next query character is the letter just passed (the first
// half of two swapped neighbours).
struct Reach {
    uint64_t exact, slip, swap;
};

static bool Empty(const Reach &r)
{
    return !(r.exact | r.slip | r.swap);
}

static void Join(Reach *into, const Reach &r)
{
    into->exact |= r.exact;
    into->slip |= r.slip;
    into->swap |= r.swap;
}

static uint64_t UpTo(const FindQuery &q)
{
    return q.done | (q.done - 1);
}

// An extra query character: skipped with the slip.
static void Close(Reach *r, const FindQuery &q)
{
    if (q.slips)
        r->slip |= r->exact | ((r->exact << 1) & UpTo(q));
}

// Past one text letter whose matching query characters are match: taken, or
// with the slip replaced or left out, or ending two swapped neighbours.
static Reach Step(const Reach &in, uint64_t match, const FindQuery &q)
{
    Reach out;
    out.exact = (in.exact & match) << 1;
    if (q.slips) {
        out.slip = (((in.slip & match) << 1) | (in.exact << 1) | in.exact | ((in.swap & match) << 2)) & UpTo(q);
        out.swap = in.exact & (match >> 1);
    } else {
        out.slip = out.swap = 0;
    }
    return out;
}

static uint64_t LiteralMatch(const FindQuery &q, wchar_t c)
{
    if (c < 128)
        return q.literal[c];
    for (const auto &other : q.others)
        if (other.first == c)
            return other.second;
    return 0;
}

struct Spelling {
    bool exact, slip;
};

// Whether the query spells text from a word start (from its first character
// only, with fromStart).
static Spelling Spell(const SearchText &text, const FindQuery &q, bool fromStart)
{
    Spelling found = {false, false};
    Reach at = {0, 0, 0};
    size_t n = text.folded.size();
    for (size_t i = 0;; i++) {
        if (i < n && (text.kinds[i] & SEARCH_WORD_START) && (i == 0 || !fromStart))
            at.exact |= 1;
        Close(&at, q);
        if (at.exact & q.done) {
            found.exact = true;
            return found;
        }
        found.slip = found.slip || (at.slip & q.done);
        if (i == n || (fromStart && Empty(at)))
            return found;
        if (Empty(at))
            continue;
        wchar_t c = text.folded[i];
        unsigned short set = text.readings[i];
        Reach next = Step(at, LiteralMatch(q, c), q);
        if (!(text.kinds[i] & SEARCH_WORD))
            Join(&next, at);            // blanks and punctuation may go untyped
        for (int k = 0; set && k < PINYIN_MAX_READINGS; k++) {
            const char *reading = Syllable(set, k);
            if (!reading)
                break;
            // Any leading part of a reading, its first letter at least.
            Reach r = at;
            for (const char *p = reading; *p && !Empty(r); p++) {
                if (p != reading)
                    Close(&r, q);
                r = Step(r, q.letter[*p - 'a'], q);
                Join(&next, r);
            }
        }
        at = next;
    }
}

static int CountBits(uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

// How the query spells text: FIND_SPELLED, FIND_SPELLED_WORD, FIND_SLIP or FIND_NONE.
static FindMatch SpellingMatch(const SearchText &text, const FindQuery &q)
{
    if (!q.spellable)
        return FIND_NONE;
    // Every letter of the query must be somewhere in the text or its
    // readings; with a slip, all but one.
    int missing = CountBits(q.letters & ~text.letters);
    if (missing > (q.slips ? 1 : 0))
        return FIND_NONE;
    Spelling spelled = Spell(text, q, false);
    if (spelled.exact)
        return Spell(text, q, true).exact ? FIND_SPELLED : FIND_SPELLED_WORD;
    return spelled.slip ? FIND_SLIP : FIND_NONE;
}

FindMatch MatchSearchText(const SearchText &text, const FindQuery &query)
{
    const std::wstring &q = query.folded;
    if (q.empty())
        return FIND_NAME_START;
    size_t at = text.folded.find(q);
    if (at == 0)
        return FIND_NAME_START;
    for (size_t i = at; i != std::wstring::npos; i = text.folded.find(q, i + 1))
        if (text.kinds[i] & SEARCH_WORD_START)
            return FIND_WORD_START;
    if (at != std::wstring::npos)
        return FIND_INSIDE;
    return SpellingMatch(text, query);
}

// ---- Candidates -----------------------------------------------------------------

void PrepareShortcut(StartMenuShortcut *shortcut)
{
    shortcut->nameText = PrepareSearchText(shortcut->name.c_str());
    shortcut->fileText = PrepareSearchText(CommandFileName(shortcut->cmd.c_str()).c_str());
}

double UseScore(int time, int last, int now)
{
    if (time <= 0)
        return 0;
    double age = last < now ? (double)now - (double)last : 0;
    return time * pow(0.5, age / USE_HALF_LIFE);
}

static const SearchText &NameText(const FindCandidate &c)
{
    return c.shortcut ? c.shortcut->nameText : c.name;
}

static const SearchText &FileText(const FindCandidate &c)
{
    return c.shortcut ? c.shortcut->fileText : c.file;
}

// The tags of item, each as a position in tags (found by name in seen).
static std::vector<size_t> TagPositions(const Item *item, std::vector<SearchText> *tags,
                                        std::unordered_map<std::string, size_t> *seen)
{
    std::vector<std::string> names = item->tag ? SplitJoined(item->tag) : std::vector<std::string>{UNTAGGED};
    std::vector<size_t> positions;
    for (const std::string &name : names) {
        if (name.empty())
            continue;
        auto found = seen->find(name);
        if (found == seen->end()) {
            found = seen->emplace(name, tags->size()).first;
            tags->push_back(PrepareSearchText(name.c_str()));
        }
        positions.push_back(found->second);
    }
    return positions;
}

FindIndex PrepareFind(const Catalogue *cat, std::shared_ptr<const StartMenu> startMenu, int now)
{
    FindIndex index;
    index.startMenu = startMenu;
    std::vector<Item *> items;
    for (int i = 0; i < ITEM_SLOTS && cat->items[i]; i++)
        items.push_back(cat->items[i]);
    std::unordered_map<std::string, size_t> seen;
    std::vector<FindCandidate> made;
    made.reserve(items.size());
    for (Item *item : items) {
        FindCandidate c;
        c.item = item;
        c.shortcut = NULL;
        c.name = PrepareSearchText(item->name);
        c.file = PrepareSearchText(CommandFileName(item->cmd).c_str());
        c.tags = TagPositions(item, &index.tags, &seen);
        if (item->chosen)
            for (const std::string &query : SplitJoined(item->chosen))
                if (!query.empty())
                    c.chosen.push_back(FoldQuery(query.c_str()));
        c.use = UseScore(item->time, item->last, now);
        made.push_back(std::move(c));
    }
    std::vector<size_t> byUse(made.size()), byLast(made.size());
    for (size_t i = 0; i < made.size(); i++)
        byUse[i] = byLast[i] = i;
    std::stable_sort(byUse.begin(), byUse.end(), [&](size_t a, size_t b) {
        const Item *x = made[a].item, *y = made[b].item;
        if (made[a].use != made[b].use)
            return made[a].use > made[b].use;
        return x->last != y->last ? x->last > y->last : x->order < y->order;
    });
    std::stable_sort(byLast.begin(), byLast.end(), [&](size_t a, size_t b) {
        const Item *x = made[a].item, *y = made[b].item;
        return x->last != y->last ? x->last > y->last : x->order < y->order;
    });
    std::vector<size_t> position(made.size());
    index.candidates.reserve(made.size() + (startMenu ? startMenu->size() : 0));
    for (size_t i : byUse) {
        position[i] = index.candidates.size();
        index.candidates.push_back(std::move(made[i]));
    }
    for (size_t i : byLast)
        index.recent.push_back(position[i]);

    if (!startMenu || startMenu->empty())
        return index;
    // A shortcut that is one of the items already is found as the item.
    std::unordered_set<std::wstring> commands;
    for (const Item *item : items)
        if (item->cmd)
            commands.insert(CommandKey(item->cmd, item->line));
    for (const StartMenuShortcut &s : *startMenu) {
        if (!commands.insert(CommandKey(s.cmd.c_str(), s.line.c_str())).second ||
            commands.count(CommandKey(s.path.c_str(), NULL)))
            continue;
        FindCandidate c;
        c.item = NULL;
        c.shortcut = &s;
        c.use = 0;
        index.recent.push_back(index.candidates.size());
        index.candidates.push_back(std::move(c));
    }
    return index;
}

// The length of the longest text c was chosen for that query begins with; 0 for none.
static size_t ChosenLength(const FindCandidate &c, const std::wstring &query)
{
    size_t longest = 0;
    for (const std::wstring &chosen : c.chosen)
        if (chosen.size() > longest && query.compare(0, chosen.size(), chosen) == 0)
            longest = chosen.size();
    return longest;
}

static FindMatch CandidateMatch(const FindCandidate &c, const FindQuery &q, const std::vector<bool> &tagHits)
{
    FindMatch name = MatchSearchText(NameText(c), q);
    if (name <= FIND_SPELLED_WORD)
        return name;
    const SearchText &file = FileText(c);
    FindMatch byFile = file.folded.empty() ? FIND_NONE : SpellingMatch(file, q);
    if (byFile == FIND_SPELLED || byFile == FIND_SPELLED_WORD)
        return FIND_FILE;
    for (size_t t : c.tags)
        if (tagHits[t])
            return FIND_TAG;
    return name == FIND_SLIP || byFile == FIND_SLIP ? FIND_SLIP : FIND_NONE;
}

std::vector<size_t> FindCandidates(const FindIndex &index, const char *query)
{
    FindQuery q = PrepareQuery(query);
    if (q.folded.empty())
        return index.recent;
    std::vector<bool> tagHits(index.tags.size());
    for (size_t t = 0; t < index.tags.size(); t++) {
        FindMatch m = MatchSearchText(index.tags[t], q);
        tagHits[t] = m != FIND_NONE && m != FIND_SLIP;
    }
    std::vector<std::vector<size_t>> tiers(FIND_NONE);
    for (size_t i = 0; i < index.candidates.size(); i++) {
        FindMatch m = CandidateMatch(index.candidates[i], q, tagHits);
        if (m != FIND_NONE)
            tiers[m].push_back(i);
    }
    std::vector<size_t> found;
    for (std::vector<size_t> &tier : tiers) {
        std::vector<std::pair<size_t, size_t>> chosen;     // length, candidate
        for (size_t i : tier)
            if (size_t n = ChosenLength(index.candidates[i], q.folded))
                chosen.push_back({n, i});
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const std::pair<size_t, size_t> &a, const std::pair<size_t, size_t> &b) {
                             return a.first > b.first;
                         });
        for (const auto &c : chosen)
            found.push_back(c.second);
        for (size_t i : tier)
            if (chosen.empty() || !ChosenLength(index.candidates[i], q.folded))
                found.push_back(i);
    }
    return found;
}

std::vector<Item *> FindItems(const FindIndex &index, const char *query)
{
    std::vector<Item *> items;
    for (size_t i : FindCandidates(index, query))
        if (index.candidates[i].item)
            items.push_back(index.candidates[i].item);
    return items;
}

// ---- Learned choices -------------------------------------------------------------

// query as the chosen list keeps it (folded, cut); "" when it is not kept.
static std::string KeptQuery(const char *query)
{
    std::wstring folded = FoldQuery(query);
    if (folded.empty() || folded.find_first_of(L"|\r\n") != std::wstring::npos)
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, folded.data(), (int)folded.size(), NULL, 0, NULL, NULL);
    std::string ansi(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, folded.data(), (int)folded.size(), &ansi[0], n, NULL, NULL);
    ansi.resize(FitCharacters(ansi.c_str(), CHOSEN_QUERY_SIZE));
    return ansi;
}

static std::vector<std::string> ChosenOthers(const char *chosen, const std::string &kept)
{
    std::vector<std::string> pieces;
    if (chosen)
        for (const std::string &piece : SplitJoined(chosen))
            if (!piece.empty() && piece != kept)
                pieces.push_back(piece);
    return pieces;
}

std::string ChosenWith(const char *chosen, const char *query)
{
    std::string kept = KeptQuery(query);
    if (kept.empty())
        return chosen ? chosen : "";
    std::vector<std::string> pieces = {kept};
    for (const std::string &piece : ChosenOthers(chosen, kept))
        pieces.push_back(piece);
    return JoinFitting(pieces, CHOSEN_SIZE);
}

std::string ChosenWithout(const char *chosen, const char *query)
{
    std::string kept = KeptQuery(query);
    if (kept.empty())
        return chosen ? chosen : "";
    return JoinFitting(ChosenOthers(chosen, kept), CHOSEN_SIZE);
}

bool ChosenHolds(const char *chosen, const char *query)
{
    // A launch from the find window asks this of every item, and most were
    // never chosen for anything: those need no folding of the query.
    if (!chosen)
        return false;
    std::string kept = KeptQuery(query);
    if (kept.empty())
        return false;
    for (const std::string &piece : SplitJoined(chosen))
        if (piece == kept)
            return true;
    return false;
}
