// What writes into a settings file leave there: for each section written,
// the values its keys must read back as, and whether it was removed. A
// change keeps one of its own writes, to check its copy against and to make
// them again on the file as another change or program left it.
#ifndef KIVO_WRITE_LOG_H
#define KIVO_WRITE_LOG_H

#include <map>
#include <string>

// What a change wrote into one section: the values the keys must read back
// as (absent: removed), and whether the section itself was removed.
struct KeyWrite {
    bool present;
    std::string value;               // as it reads back
    std::string text;                // as it was written into the file
    unsigned order;                  // when it was first written (WriteOrder)
};

struct SectionWrites {
    std::string name;                // as the first write spelled it
    bool removed = false;
    bool cleared = false;            // removed at some point: its old keys are gone
    bool written = false;            // a value was written into it
    std::map<std::string, KeyWrite> keys;   // by ASCII-folded key name, since the last removal
    unsigned order = 0;              // when it was first written (WriteOrder)
};

// Writes by folded section name: applying them to the file they were made
// on gives what they leave.
typedef std::map<std::wstring, SectionWrites> WriteLog;

// A number that grows with every call, of every thread: the order in which
// sections and keys were first written, so writes made again come out in the
// file in the same order.
unsigned WriteOrder();

// key with its ASCII capitals made small: how key names are matched.
std::string FoldedKey(const char *key);

// Adds one write to log: text is the file text written (NULL removes the key),
// key NULL removes the whole section.
void NoteWrite(WriteLog *log, const char *section, const char *key, const char *text);

// later's writes made after earlier's: what both leave together, in earlier.
void AddLog(WriteLog *earlier, const WriteLog &later);

#endif
