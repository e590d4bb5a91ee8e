// The recorder tool (tests/tools/recorder.cpp) as the tests use it: a copy
// placed where a test needs one, and the record a copy writes next to itself,
// "<copy>.out", read only once it is whole.
#ifndef KIVO_RECORDER_SUPPORT_H
#define KIVO_RECORDER_SUPPORT_H

#include "test_support.h"

#include <stdlib.h>
#include <string>
#include <vector>

// The folder of this test program, which holds the tools.
inline std::string TestBin()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string s = self;
    return s.substr(0, s.find_last_of("\\/"));
}

// Copies the recorder to path (full, or relative to the current folder).
inline void PlaceRecorder(const std::string &path)
{
    ASSERT_TRUE(CopyFileA((TestBin() + "\\recorder.exe").c_str(), path.c_str(), FALSE)) << path;
}

inline bool FileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until the file exists; false when it does not within the deadline.
inline bool WaitForFile(const std::string &path, DWORD deadlineMs = 30000)
{
    for (DWORD start = GetTickCount(); !FileExists(path); Sleep(20))
        if (GetTickCount() - start >= deadlineMs)
            return false;
    return true;
}

// What a recorder copy wrote down: its command line, current directory, the
// show command and flags it was started with, its process id, its environment.
struct Record {
    bool found = false;     // the whole record was there
    std::string commandLine, directory;
    unsigned long show = 0, flags = 0, pid = 0;
    std::vector<std::string> env;

    // Five fields ended by NUL, then the environment entries ended by NUL and
    // one more NUL; anything short of that is a record still being written.
    static Record Parse(const std::string &bytes)
    {
        Record r;
        std::vector<std::string> fields;
        size_t at = 0;
        for (size_t end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1) {
            fields.push_back(bytes.substr(at, end - at));
            if (fields.size() > 5 && fields.back().empty())
                break;
        }
        if (fields.size() < 6 || !fields.back().empty())
            return r;
        r.found = true;
        r.commandLine = fields[0];
        r.directory = fields[1];
        r.show = strtoul(fields[2].c_str(), NULL, 10);
        r.flags = strtoul(fields[3].c_str(), NULL, 10);
        r.pid = strtoul(fields[4].c_str(), NULL, 10);
        r.env.assign(fields.begin() + 5, fields.end() - 1);
        return r;
    }
    // Variable names match without regard to case, as the platform's do.
    bool Has(const std::string &name) const
    {
        for (const std::string &e : env)
            if (Upper(e.substr(0, e.find('=', 1))) == Upper(name))
                return true;
        return false;
    }
    std::string Value(const std::string &name) const
    {
        for (const std::string &e : env) {
            size_t eq = e.find('=', 1);
            if (Upper(e.substr(0, eq)) == Upper(name))
                return e.substr(eq + 1);
        }
        return "<absent>";
    }
};

inline bool Recorded(const std::string &copy)
{
    return FileExists(copy + ".out");
}

// The record of the recorder copy at that path, waited for until it is whole;
// not found when it is not whole within the deadline.
inline Record ReadRecord(const std::string &copy, DWORD deadlineMs = 30000)
{
    std::string out = copy + ".out";
    for (DWORD start = GetTickCount();; Sleep(20)) {
        Record r = Record::Parse(FileBytes(out.c_str()));
        if (r.found || GetTickCount() - start >= deadlineMs)
            return r;
    }
}

#endif
