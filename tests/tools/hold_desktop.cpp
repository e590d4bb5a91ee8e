// Started by scripts/test.sh for the whole run: keeps the default desktop open.
//
// Wine closes a desktop a second after the last program on it ends, and the
// next program that needs one starts the desktop's process itself; that
// process then holds the starting test's output pipe, and ctest waits for it
// long after the test ended. Started from the script with its output away
// from ctest, this program starts the desktop's process the same way and lives
// until the script ends it. Prints "ready" once the desktop is there.
#include <windows.h>

#include <stdio.h>

int main()
{
    if (!GetDesktopWindow())
        return 1;
    printf("ready\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
