// Finding items by typed text: their names in whole or partial pinyin, their
// program's file name, their tags, with one slip; and the order of the matches.
#ifndef KIVO_FIND_H
#define KIVO_FIND_H

#include "catalogue/catalogue.h"

#include <stdint.h>
#include <memory>
#include <string>
#include <vector>

// The letters a - z (bit 0 = a) that start a Mandarin reading of ch; 0 for a
// character that is no Han character of GBK or has no known reading.
unsigned long PinyinInitials(wchar_t ch);

// The Mandarin readings of ch as they are typed: lower case, no tone marks,
// "v" for "ü". Empty for a character PinyinInitials gives 0 for.
std::vector<std::string> PinyinReadings(wchar_t ch);

// A name, file name or tag made ready for matching, character by character.
struct SearchText {
    std::wstring folded;                   // the characters in lower case
    std::vector<unsigned short> readings;  // each character's set of readings, 0 for none
    std::vector<unsigned char> kinds;      // each character's SEARCH_WORD bits
    uint32_t letters;                      // the letters a - z it or its readings hold
};

// What a character of a SearchText is: part of a word (Han, a letter or a
// digit), and whether a word starts there.
enum { SEARCH_WORD = 1, SEARCH_WORD_START = 2 };

// Words start at the first character, after a blank or punctuation, and
// where Han characters and others meet. An ASCII text is made ready without
// the system's conversions; any other makes two conversions to wide
// characters, a lower-casing, one conversion to GBK, and a class check for
// each character that is neither ASCII nor Han.
SearchText PrepareSearchText(const char *text);

// The typed text as it is matched: characters of the ANSI code page, lower case.
std::wstring FoldQuery(const char *query);

// The typed text made ready for matching.
struct FindQuery {
    std::wstring folded;
    bool spellable;                  // short enough to be spelled (FIND_SPELL_LIMIT)
    bool slips;                      // long enough to be matched with a slip (FIND_SLIP_FROM)
    uint64_t done;                   // the bit after the last character
    uint64_t literal[128];           // bit j: character j of the text is this ASCII character
    uint64_t letter[26];             // bit j: character j spells this letter of a reading
    std::vector<std::pair<wchar_t, uint64_t>> others;   // the same for other characters
    uint32_t letters;                // the letters a - z of the text
};

// Texts longer than this are matched as they stand only; a slip is allowed
// from this many characters on.
enum { FIND_SPELL_LIMIT = 63, FIND_SLIP_FROM = 4 };

FindQuery PrepareQuery(const char *query);

// How well a candidate matches, best first.
enum FindMatch {
    FIND_NAME_START,    // its name starts with the text
    FIND_WORD_START,    // a later word of its name does
    FIND_INSIDE,        // its name holds the text elsewhere
    FIND_SPELLED,       // the text spells its name from the start: each character by
                        // a reading in whole or in part, or by itself
    FIND_SPELLED_WORD,  // the same from a later word
    FIND_FILE,          // its program's file name starts with it or spells it
    FIND_TAG,           // one of its tags holds or spells it (未分类 for none)
    FIND_SLIP,          // its name, its pinyin or the file name, with one slip: a
                        // letter left out, one extra, one wrong, two neighbours swapped
    FIND_NONE,
};

// How one text matches the query: FIND_NAME_START to FIND_SPELLED_WORD, FIND_SLIP or FIND_NONE.
// An empty query matches every text from its start.
FindMatch MatchSearchText(const SearchText &text, const FindQuery &query);

// A shortcut of the Start menu's Programs folders, as read from its file.
struct StartMenuShortcut {
    std::string path;           // the .lnk file
    std::string name;           // its file name without ".lnk"
    std::string folder;         // its folder below Programs; "" at the top
    std::string cmd, line;      // its target and arguments, as a drop of it would make them
    std::string dir;            // its working folder; "" for none
    std::string icon;           // its icon spec; "" for the icon of cmd
    SearchText nameText, fileText;
};

// Fills the texts of a shortcut read with path, name, folder, cmd and line.
void PrepareShortcut(StartMenuShortcut *shortcut);

// The shortcuts of one reading of the Start menu, in the order they were found.
typedef std::vector<StartMenuShortcut> StartMenu;

// One item or shortcut ready for matching.
struct FindCandidate {
    Item *item;                             // NULL for a shortcut
    const StartMenuShortcut *shortcut;      // NULL for an item
    SearchText name, file;                  // the file name of the item's program
    std::vector<size_t> tags;               // in FindIndex::tags; 未分类 for none
    std::vector<std::wstring> chosen;       // the item's CHOSEN_KEY, folded
    double use;                             // UseScore of the item
};

// Everything the find window matches, made ready once when it opens.
struct FindIndex {
    // Items by use (UseScore, then "last", then file order), then the
    // shortcuts: the order of matches that match equally well.
    std::vector<FindCandidate> candidates;
    std::vector<SearchText> tags;           // each tag name once
    std::vector<size_t> recent;             // items by "last", then file order, then the shortcuts
    std::shared_ptr<const StartMenu> startMenu;     // the shortcuts' owner
};

// How much an item is used: its launches ("time"), each worth half as much
// for every USE_HALF_LIFE seconds since the last one ("last") before now.
enum { USE_HALF_LIFE = 14 * 24 * 3600 };
double UseScore(int time, int last, int now);

// The items of cat and the shortcuts of startMenu (may be NULL) that are not
// one of the items already (the same command and parameters, or the
// shortcut itself as the command), each ready for matching.
FindIndex PrepareFind(const Catalogue *cat, std::shared_ptr<const StartMenu> startMenu, int now);

// The candidates that match query, best first: by FindMatch; within one, items
// before shortcuts, then the items chosen before for this text or for one it
// begins with (the longest such text first), then the index's order. An empty
// query gives every candidate, most recently launched first.
std::vector<size_t> FindCandidates(const FindIndex &index, const char *query);

// The items FindCandidates gives (shortcuts left out).
std::vector<Item *> FindItems(const FindIndex &index, const char *query);

// The CHOSEN_KEY value after the item was chosen for query: query (folded,
// cut to CHOSEN_QUERY_SIZE bytes at a character boundary) first, then the
// earlier ones without it, as many as fit CHOSEN_SIZE bytes; the oldest go
// first. chosen as it was for an empty query and for one holding "|", CR or LF.
enum { CHOSEN_SIZE = 256, CHOSEN_QUERY_SIZE = 48 };
std::string ChosenWith(const char *chosen, const char *query);

// The CHOSEN_KEY value without query (folded as ChosenWith keeps it): another
// item was chosen for it.
std::string ChosenWithout(const char *chosen, const char *query);

// Whether chosen holds query as ChosenWith keeps it.
bool ChosenHolds(const char *chosen, const char *query);

#endif
