// The program a command names: its path, its file name, and what makes two
// commands the same.
#ifndef KIVO_COMMAND_H
#define KIVO_COMMAND_H

#include <string>

// The program of cmd: the text between its quotes when it starts with one;
// else the text up to the blank after a program's extension (.exe, .com,
// .bat, .cmd); else its first word when that is a bare name ("cmd /k dir");
// else the whole command (a document or folder whose path holds blanks).
// rest, when given, gets what follows the program, blanks trimmed.
std::string CommandProgram(const char *cmd, std::string *rest = NULL);

// The file name of cmd's program without its extension: "notepad" for
// C:\Windows\notepad.exe; "" for no command and for a web address.
std::string CommandFileName(const char *cmd);

// What makes two commands one: the program folded (quotes aside) and its
// parameters, cmd's own and line, folded and trimmed.
std::wstring CommandKey(const char *cmd, const char *line);

#endif
