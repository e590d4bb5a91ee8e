// Starting an item and recording the launch.
#ifndef KIVO_LAUNCH_H
#define KIVO_LAUNCH_H

#include <string>
#include <vector>
#include "catalogue/catalogue.h"
#include "finding/find.h"
#include "catalogue/joined.h"

// What a launch came to: started, or the notice its caller shows in the tray
// balloon, with why it failed and the path it could not open.
struct LaunchOutcome {
    bool started;
    std::string notice;     // "" when started
    std::string reason;     // the system's reason (or Kivo's own); "" when started
    std::string path;       // what could not be opened; "" when none applies
};

// What a launch from the find window records besides the counters: the
// text typed there, kept in the item's CHOSEN_KEY in the same change; the
// other items of catalogue that were chosen for it give it up.
struct LaunchChoice {
    const char *query;
    Catalogue *catalogue;
};

// As the item says, or as administrator: through the shell's "runas" verb,
// which makes the system ask (the item's environment is not passed then).
enum LaunchMode { LAUNCH_NORMAL, LAUNCH_ELEVATED };

// Starts the item and, on success, counts it in file with now as its "last"
// (and the choice, when given). process, when not NULL, receives the started
// process (NULL when the shell opened the item or the launch failed); the
// caller closes it. A start the user declined (the system's question
// answered no) is not started and has no notice.
LaunchOutcome StartItem(Item *item, const char *file, int now, HANDLE *process = NULL,
                        const LaunchChoice *choice = NULL, LaunchMode mode = LAUNCH_NORMAL);

// Opens a Start menu shortcut as the shell opens it; as administrator, its
// target with its arguments in its working folder (the shortcut itself when
// it names no file). Nothing is recorded; the notice names the shortcut.
LaunchOutcome StartShortcut(const StartMenuShortcut &shortcut, LaunchMode mode);

// The full path of the file or folder cmd's program names: a bare name is
// looked for on the search path. "" when there is none.
std::string CommandPath(const char *cmd);

// Opens the folder holding cmd's program or document in Explorer with it
// selected. False, with notice set to what to tell, when it cannot be found
// or Explorer does not start; name names the item in the notice.
bool ShowInFolder(const char *cmd, const char *name, std::string *notice);

// Directory part of a name with the Windows rules for separators, drives and UNC.
std::string DirName(const char *name);

// "cmd line": the command, one space, then the parameters (nothing when absent).
// Never cut: the platform takes command lines far longer than a path.
std::string ComposeCommandLine(const char *cmd, const char *line);

// cmd as the command line starts it: quoted when it holds no quote, has a
// space and names an existing file or folder as a whole; else as it is.
std::string QuotedCommand(const char *cmd);

// Absolute working directory of an item into dir (MAX_PATH bytes): path, else the
// directory part of cmd. False when it does not fit; the item is then not started.
bool WorkingDirectory(const Item *item, char *dir);

// Environment block of an env value: expanded, "|" pieces ended by NUL, two NULs
// at the end. An empty block means "inherit". False when the expansion fails or
// does not fit its buffer: a cut-off block is never passed.
enum { ENV_EXPAND_SIZE = 65531 };
bool BuildEnvironmentBlock(const char *env, std::vector<char> *block);

// The balloon text for a failed launch: "打开 name 失败！", the reason after
// it and the path on a line of its own. All of it fits the balloon: the
// reason keeps at most a third, and a long path keeps its end (the file's
// name) behind "…", the name what is left; texts are cut only between
// characters.
std::string FailureNotice(const char *name, const std::string &reason = std::string(),
                          const std::string &path = std::string());

// The system error a ShellExecute result of 32 or less stands for.
DWORD ShellExecuteError(INT_PTR result);

// Counts a successful launch: time + 1, last = now, both written into the item's
// section of file in one change (nothing is written for an item without a
// name), and with a choice its CHOSEN_KEY (ChosenWith) and that of the
// others that held the query (ChosenWithout) in the same change. A change
// that fails is told once a run in a passing notice; the launch goes on.
void RecordLaunch(Item *item, int now, const char *file, const LaunchChoice *choice = NULL);

#endif
