// What writes into a settings file leave there.
#include "settings/write_log.h"
#include "settings/names.h"
#include "settings/text.h"

#include <windows.h>

unsigned WriteOrder()
{
    static volatile LONG s_next = 0;
    return (unsigned)InterlockedIncrement(&s_next);
}

std::string FoldedKey(const char *key)
{
    std::string folded = key;
    for (char &c : folded)
        c = FoldAscii(c);
    return folded;
}

// The key's write in keys, keeping the place of a key written before.
static void PutKey(std::map<std::string, KeyWrite> *keys, const std::string &key, KeyWrite write)
{
    auto at = keys->find(key);
    write.order = at == keys->end() ? WriteOrder() : at->second.order;
    (*keys)[key] = write;
}

void NoteWrite(WriteLog *log, const char *section, const char *key, const char *text)
{
    SectionWrites &writes = (*log)[FoldedSectionName(section)];
    if (writes.name.empty()) {
        writes.name = section;
        writes.order = WriteOrder();
    }
    if (!key) {
        // Written again, the section comes at the end of the file.
        std::string name = writes.name;
        writes = SectionWrites();
        writes.name = name;
        writes.removed = true;
        writes.cleared = true;
        writes.order = WriteOrder();
        return;
    }
    if (!text) {
        PutKey(&writes.keys, FoldedKey(key), KeyWrite{false, std::string(), std::string(), 0});
        return;
    }
    // Reading takes off the one pair of quotes a trimmed value is wrapped in.
    std::string value = text;
    if (value.size() >= 2 && value[0] == '"' && value[value.size() - 1] == '"')
        value = value.substr(1, value.size() - 2);
    writes.removed = false;
    writes.written = true;
    PutKey(&writes.keys, FoldedKey(key), KeyWrite{true, value, text, 0});
}

void AddLog(WriteLog *earlier, const WriteLog &later)
{
    for (const auto &s : later) {
        auto at = earlier->find(s.first);
        if (s.second.cleared || at == earlier->end()) {
            (*earlier)[s.first] = s.second;
            continue;
        }
        SectionWrites &writes = at->second;
        for (const auto &k : s.second.keys) {
            auto key = writes.keys.find(k.first);
            KeyWrite write = k.second;
            if (key != writes.keys.end())
                write.order = key->second.order;
            writes.keys[k.first] = write;
            if (k.second.present) {
                writes.removed = false;
                writes.written = true;
            }
        }
    }
}
