// Whether a change's copy holds what it should before it replaces the file:
// every section of the file it was made of that the change kept or wrote,
// none the change removed, every value the change wrote, and the file's last
// section whole (a copy cut short, by a full disk say, loses its end first).
#ifndef KIVO_COPY_CHECK_H
#define KIVO_COPY_CHECK_H

#include <string>
#include <vector>

#include "settings/write_log.h"

// What the copy is checked against: the section names of the file it was
// made of (as the profile functions list them), that file's last section
// (its lines), and what the writes leave (expected).
struct CopyPlan {
    const std::vector<const char *> *sections;
    const std::vector<std::string> *lastLines;
    const WriteLog *expected;
};

// Whether the copy's bytes alone show it whole: each section's line
// "[name]", each written key's line "key=text" as the first line of its key
// in the first section of that name, no line of a removed key or section,
// and each line of the last section in the last section. False when the
// bytes show it cut or when they leave any doubt (lines laid out otherwise
// than the profile functions write them, names whose letter case the bytes
// cannot settle, another encoding): the profile functions decide then.
bool BytesShowCopyWhole(const std::string &bytes, const CopyPlan &plan);

// The same through the profile functions on the copy: the section names,
// each written value read back, the last section's lines. Those functions
// must read the disk, not a copy of the file they keep in memory: the caller
// dates the copy first (see MomentAgo in settings/disk.h).
bool ProfileShowsCopyWhole(const char *copy, const CopyPlan &plan);

#endif
