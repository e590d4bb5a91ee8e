// One running Kivo per settings file: a guard named after the file's full path.
#ifndef KIVO_INSTANCE_H
#define KIVO_INSTANCE_H

#include <windows.h>
#include <string>

// Name of the kernel objects guarding a settings file: the file's full path
// folded without regard to letter case and hashed, so it never holds a "\" and
// stays far below MAX_PATH. "" when the path cannot be made full.
std::string InstanceName(const char *file);

// What the first Kivo of a settings file holds for its whole run.
struct InstanceGuard {
    HANDLE mutex;       // owned by the thread that claimed it
    HANDLE mapping;     // hands the main window to later starts
    HANDLE ready;       // set once the main window is in the mapping
};

// Claims the settings file for the calling thread. True: this is the Kivo of
// the file (also when no guard can be made, or its last owner was killed).
// False: another Kivo runs on that file.
bool ClaimInstance(const char *file, InstanceGuard *guard);

// Tells later starts which window to notify.
void PublishMainWindow(InstanceGuard *guard, HWND window);

// Gives the guard up (the claiming thread calls it).
void ReleaseInstance(InstanceGuard *guard);

// The main window of the Kivo running on file, waiting up to ms for it to be
// published; NULL when there is none or it cannot be reached.
HWND RunningMainWindow(const char *file, DWORD ms);

// Marks window as the main window of this Kivo, for IsKivoMainWindow.
void MarkKivoMainWindow(HWND window);

// Whether window is a marked Kivo main window of a process whose program file
// is named program (without regard to case, folders aside): a later start
// tells only such a window, whatever another program put in the mapping.
bool IsKivoMainWindow(HWND window, const char *program);

// The file name of this process's program, without its folder.
std::string OwnProgramName();

// What a later start says when the guard of file is held but no Kivo main
// window can be told (another program holds the guard or published a window
// of its own), naming the file's full path.
std::string UnreachableKivoText(const char *file);

// The message a later start posts to the running Kivo's main window.
UINT AlreadyRunningMessage();

// The balloon the running Kivo shows for it.
extern const char ALREADY_RUNNING_NOTICE[];

#endif
