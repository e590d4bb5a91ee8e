// Whether a change's copy holds what it should before it replaces the file.
#include "settings/copy_check.h"
#include "settings/names.h"
#include "settings/profile.h"
#include "settings/text.h"

#include <windows.h>
#include <string.h>

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

static std::string LineKey(const std::string &line)
{
    size_t eq = line.find('=');
    return FoldedKey(line.substr(0, eq).c_str());
}

// The last section of the file the copy was made of, when the check looks
// at its lines: not when the file had none, nor when the change removed it
// (its old lines went then). Gives what the change wrote there, or NULL.
static bool LastSectionToCheck(const CopyPlan &plan, std::string *last, const SectionWrites **written)
{
    if (plan.sections->empty())
        return false;
    *last = plan.sections->back();
    auto w = plan.expected->find(FoldedSectionName(last->c_str()));
    *written = w == plan.expected->end() ? NULL : &w->second;
    return !*written || !(*written)->cleared;
}

// Whether the change wrote the key of a line of the last section.
static bool Rewritten(const SectionWrites *written, const std::string &line)
{
    return written && written->keys.count(LineKey(line));
}

// ---- By the copy's bytes ------------------------------------------------------

namespace {

// A line of the copy that starts a section.
struct Header {
    std::string_view name;   // between the brackets
    bool exact;              // the line is "[name]" and nothing else
    size_t body, end;        // the section's lines: from body up to end
};

// The copy's lines, looked at only as far as telling where sections start.
struct Layout {
    std::vector<Header> headers;                            // in file order
    bool plain = true;       // bytes the profile functions read as they are, in lines they all read alike

    // The first header whose line is "[name]"; -1 for none. A few names are
    // looked for along the headers, more in an index made once.
    long FirstExact(std::string_view name) const
    {
        if (++asked <= 8) {
            for (size_t i = 0; i < headers.size(); i++) {
                if (headers[i].exact && headers[i].name == name)
                    return (long)i;
            }
            return -1;
        }
        if (first.empty()) {
            for (size_t i = 0; i < headers.size(); i++) {
                if (headers[i].exact)
                    first.emplace(headers[i].name, (long)i);
            }
        }
        auto at = first.find(name);
        return at == first.end() ? -1 : at->second;
    }

    mutable std::unordered_map<std::string_view, long> first;
    mutable int asked = 0;
};

// The line from pos: its end (before a CR LF or LF) and where the next starts.
void NextLine(const std::string &bytes, size_t pos, size_t *end, size_t *next)
{
    size_t nl = bytes.find('\n', pos);
    *next = nl == std::string::npos ? bytes.size() : nl + 1;
    *end = nl == std::string::npos ? bytes.size() : nl;
    if (*end > pos && bytes[*end - 1] == '\r')
        (*end)--;
}

Layout LayOut(const std::string &bytes)
{
    Layout layout;
    // A byte order mark makes the profile functions read another encoding.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
        bytes.compare(0, 2, "\xFE\xFF") == 0 || memchr(bytes.data(), 0, bytes.size())) {
        layout.plain = false;
        return layout;
    }
    for (size_t pos = 0, end, next; pos < bytes.size(); pos = next) {
        NextLine(bytes, pos, &end, &next);
        size_t p = pos;
        while (p < end && (bytes[p] == ' ' || bytes[p] == '\t'))
            p++;
        if (p == end || bytes[p] != '[')
            continue;
        size_t close = bytes.rfind(']', end - 1);
        if (close == std::string::npos || close < p) {
            layout.plain = false;       // a header without its end
            continue;
        }
        if (!layout.headers.empty())
            layout.headers.back().end = pos;
        Header h;
        h.name = std::string_view(bytes).substr(p + 1, close - p - 1);
        h.exact = p == pos && close == end - 1;
        h.body = next;
        h.end = bytes.size();
        layout.headers.push_back(h);
    }
    return layout;
}

// The lead bytes of double-byte characters of the ANSI code page.
struct LeadBytes {
    bool lead[256];
    LeadBytes()
    {
        for (int c = 0; c < 256; c++)
            lead[c] = IsDBCSLeadByte((BYTE)c) != FALSE;
    }
};

bool IsLead(BYTE c)
{
    static const LeadBytes s_leads;
    return s_leads.lead[c];
}

// Whether two names match without regard to case exactly when their ASCII
// letters do: no byte above 0x7F but in double-byte characters without a
// letter case (hanzi, punctuation). The lead bytes 0xA2, 0xA3, 0xA6, 0xA7 and
// 0xA8 hold Roman numerals, full-width, Greek, Cyrillic and accented letters,
// which fold as letters do.
bool CaseIsAscii(std::string_view name)
{
    for (size_t i = 0; i < name.size(); i++) {
        BYTE c = (BYTE)name[i];
        if (c < 0x80)
            continue;
        if (!IsLead(c) || i + 1 >= name.size() || (c >= 0xA2 && c <= 0xA8 && c != 0xA4 && c != 0xA5))
            return false;
        i++;
    }
    return true;
}

// Whether a and b are the same but for the case of ASCII letters, walked by
// characters (a trail byte is never a letter).
bool SameAsciiFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        BYTE x = (BYTE)a[i], y = (BYTE)b[i];
        if (x >= 0x80 && IsLead(x)) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            i++;
            continue;
        }
        if (FoldAscii((char)x) != FoldAscii((char)y))
            return false;
    }
    return true;
}

// name with its ASCII capitals made small, walked by characters.
std::string AsciiFolded(std::string_view name)
{
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); i++) {
        BYTE c = (BYTE)folded[i];
        if (c >= 0x80 && IsLead(c))
            i++;
        else
            folded[i] = FoldAscii(folded[i]);
    }
    return folded;
}

// The first header whose name matches a name without regard to case. A name
// of ASCII letters only (beside characters without a case) matches just the
// names that are the same but for the case of those letters, which are as
// long. A few names are looked for along the headers; for more, the folded
// names are made once.
class Caseless {
public:
    explicit Caseless(const Layout &layout) : layout_(layout) {}
    // The header's index; -1 for none, -2 when the bytes cannot settle it.
    long First(std::string_view name)
    {
        if (!CaseIsAscii(name))
            return -2;
        if (++asked_ <= 8) {
            for (size_t i = 0; i < layout_.headers.size(); i++) {
                if (SameAsciiFolded(layout_.headers[i].name, name))
                    return (long)i;
            }
            return -1;
        }
        if (index_.empty()) {
            for (size_t i = 0; i < layout_.headers.size(); i++)
                index_.emplace(AsciiFolded(layout_.headers[i].name), (long)i);
        }
        auto at = index_.find(AsciiFolded(name));
        return at == index_.end() ? -1 : at->second;
    }

private:
    const Layout &layout_;
    std::unordered_map<std::string, long> index_;
    int asked_ = 0;
};

// The key part of a line as the profile functions take it: up to "=", less
// the blanks around it; whether it has no blanks to lose.
std::string_view KeyPart(const std::string &bytes, size_t pos, size_t end, bool *bare)
{
    size_t eq = bytes.find('=', pos);
    size_t stop = eq == std::string::npos || eq > end ? end : eq;
    size_t a = pos, b = stop;
    while (a < b && (bytes[a] == ' ' || bytes[a] == '\t'))
        a++;
    while (b > a && (bytes[b - 1] == ' ' || bytes[b - 1] == '\t'))
        b--;
    *bare = a == pos && b == stop;
    return std::string_view(bytes).substr(a, b - a);
}

// Whether the section's first line of key is key=text (present) or there is
// no line of key (absent). Keys are ASCII, so their case is the ASCII case.
bool KeyLineIs(const std::string &bytes, const Header &h, const std::string &key, const KeyWrite &w)
{
    for (size_t pos = h.body, end, next; pos < h.end; pos = next) {
        NextLine(bytes, pos, &end, &next);
        bool bare;
        std::string_view part = KeyPart(bytes, pos, end, &bare);
        if (!SameAsciiFolded(part, key))
            continue;
        return w.present && bare && bytes.compare(pos + part.size(), end - pos - part.size(), "=" + w.text) == 0;
    }
    return !w.present;
}

} // namespace

bool BytesShowCopyWhole(const std::string &bytes, const CopyPlan &plan)
{
    const std::vector<const char *> &sections = *plan.sections;
    const WriteLog &expected = *plan.expected;
    Layout layout = LayOut(bytes);
    Caseless caseless(layout);
    // A last line without its end may be cut.
    if (!layout.plain || (!bytes.empty() && bytes[bytes.size() - 1] != '\n'))
        return false;
    // Each section of the file kept, as a line of its own; one not found so
    // must be one the change removed. Sections keep their order, so the
    // headers are walked along the names once.
    size_t from = 0;
    for (const char *name : sections) {
        std::string_view wanted(name);
        size_t at = from;
        while (at < layout.headers.size() && !(layout.headers[at].exact && layout.headers[at].name == wanted))
            at++;
        if (at < layout.headers.size()) {
            from = at + 1;
            continue;
        }
        if (layout.FirstExact(wanted) >= 0)
            continue;
        auto w = expected.find(FoldedSectionName(name));
        if (w == expected.end() || !w->second.removed)
            return false;
    }
    for (const auto &s : expected) {
        const SectionWrites &w = s.second;
        long first = caseless.First(w.name);
        if (first == -2)
            return false;
        if (w.removed) {
            if (first >= 0)
                return false;
            continue;
        }
        long at = layout.FirstExact(w.name);
        if (at < 0) {
            // Only keys removed from a section that is not there.
            if (w.written || first >= 0)
                return false;
            continue;
        }
        // The section the profile functions answer for is the first of the name.
        if (first != at)
            return false;
        for (const auto &k : w.keys) {
            if (!KeyLineIs(bytes, layout.headers[at], k.first, k.second))
                return false;
        }
    }
    std::string last;
    const SectionWrites *lastWrites;
    if (!LastSectionToCheck(plan, &last, &lastWrites))
        return true;
    // The file's end: every line of its last section there (sections the
    // change made come after it, and are checked above).
    long at = layout.FirstExact(last);
    if (at < 0 || caseless.First(last) != at)
        return false;
    const Header &h = layout.headers[at];
    std::unordered_set<std::string_view> lines;
    for (size_t pos = h.body, end, next; pos < h.end; pos = next) {
        NextLine(bytes, pos, &end, &next);
        lines.insert(std::string_view(bytes).substr(pos, end - pos));
    }
    for (const std::string &line : *plan.lastLines) {
        if (!Rewritten(lastWrites, line) && !lines.count(line))
            return false;
    }
    return true;
}

// ---- Through the profile functions -------------------------------------------

namespace {

// The copy's section names, looked up as spelled; folding costs two
// conversions and an upper-casing a name, so the folded names are made only
// when a name is not found byte for byte.
struct CopySections {
    std::unordered_set<std::string> spelled;
    std::vector<std::string> names;
    std::map<std::wstring, std::string> folded;   // folded name -> the copy's first spelling
    bool foldedMade = false;

    explicit CopySections(std::vector<std::string> list) : spelled(list.begin(), list.end()), names(std::move(list)) {}

    // The copy's spelling of a section named name (folded key), or NULL.
    const std::string *Find(const std::string &name, const std::wstring &key)
    {
        auto same = spelled.find(name);
        if (same != spelled.end())
            return &*same;
        if (!foldedMade) {
            for (const std::string &n : names)
                folded.emplace(FoldedSectionName(n.c_str()), n);
            foldedMade = true;
        }
        auto f = folded.find(key);
        return f == folded.end() ? NULL : &f->second;
    }
};

} // namespace

bool ProfileShowsCopyWhole(const char *copy, const CopyPlan &plan)
{
    const std::vector<const char *> &sections = *plan.sections;
    const WriteLog &expected = *plan.expected;
    CopySections present(SectionNamesOf(copy));
    // A name the copy holds as spelled is there; one removed is found below.
    for (const char *name : sections) {
        if (present.spelled.count(name))
            continue;
        std::wstring key = FoldedSectionName(name);
        auto w = expected.find(key);
        bool removed = w != expected.end() && w->second.removed;
        bool there = present.Find(name, key) != NULL;
        if (there == removed)
            return false;
    }
    size_t written = 0;
    for (const auto &section : expected) {
        const std::string *name = present.Find(section.second.name, section.first);
        if (section.second.removed ? name != NULL : section.second.written && !name)
            return false;
        if (!name)
            continue;
        for (const auto &k : section.second.keys) {
            const KeyWrite &w = k.second;
            written += k.first.size() + w.value.size() + 2;
            if (!KeyHolds(name->c_str(), k.first.c_str(), w.present ? &w.value : NULL, copy))
                return false;
        }
    }
    std::string last;
    const SectionWrites *lastWrites;
    if (!LastSectionToCheck(plan, &last, &lastWrites))
        return true;
    size_t room = written + 64;
    for (const std::string &line : *plan.lastLines)
        room += line.size() + 1;
    std::set<std::string> now;
    for (const std::string &line : SectionLinesOf(last.c_str(), copy, room))
        now.insert(line);
    for (const std::string &line : *plan.lastLines) {
        if (!Rewritten(lastWrites, line) && !now.count(line))
            return false;
    }
    return true;
}
