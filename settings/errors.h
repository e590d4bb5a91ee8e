// Kivo's own error codes, for failures of the settings files the system has
// no words for. Bit 29 marks a code as an application's own, so none is ever
// one of the system's; SystemErrorText (settings/notices.h) gives their texts.
#ifndef KIVO_ERRORS_H
#define KIVO_ERRORS_H

#include <windows.h>
#include <string>

enum : DWORD {
    // A folder, or a link to one, sits where Kivo must make a new file.
    SETTINGS_ERROR_IN_THE_WAY = 0x20004B01,
    // Another program kept rewriting the file: Kivo left it as that program made it.
    SETTINGS_ERROR_KEEPS_CHANGING = 0x20004B02,
    // A backup is a link, which Kivo leaves alone.
    SETTINGS_ERROR_LINK_LEFT_ALONE = 0x20004B03,
};

// The full path of what the last SETTINGS_ERROR_IN_THE_WAY was about, noted
// by the one that gave it.
void NoteInTheWay(const std::string &name);
std::string InTheWay();

#endif
