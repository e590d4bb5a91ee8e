// Starting Kivo at log-on: a shortcut in the user's Startup folder that
// starts a program in a folder. The setup program makes the same one
// (Kivo.lnk), so each finds the other's.
#ifndef KIVO_STARTUP_LINK_H
#define KIVO_STARTUP_LINK_H

#include <windows.h>
#include <string>
#include <vector>

// The name of the shortcut, as the setup program makes it too.
extern const WCHAR STARTUP_LINK_NAME[];   // L"Kivo.lnk"

// The user's Startup folder (CSIDL_STARTUP); "" when the system has none.
std::wstring StartupFolder();

// This program's file and the current directory, where its Kivo.ini is.
std::wstring OwnProgram();
std::wstring CurrentFolder();

// The shortcuts (.lnk) in folder that start program with start-in folder
// in: their target and working folder are those, compared as full paths
// without regard to case. A shortcut that cannot be read is not one.
std::vector<std::wstring> LinksStarting(const std::wstring &folder, const std::wstring &program,
                                        const std::wstring &in);

// Makes a shortcut in folder that starts program in in: Kivo.lnk, or the
// first of "Kivo (2).lnk", "Kivo (3).lnk"... when a Kivo.lnk that starts
// something else is there. Gives 0 and the shortcut's path in made, or the
// error that kept it from being written.
DWORD MakeStartupLink(const std::wstring &folder, const std::wstring &program, const std::wstring &in,
                      std::wstring *made);

// Deletes the shortcuts; 0, or the error of the first that stayed, in failed.
DWORD RemoveLinks(const std::vector<std::wstring> &links, std::wstring *failed);

#endif
