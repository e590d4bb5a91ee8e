// Kivo's own error codes.
#include "settings/errors.h"
#include "settings/lock.h"
#include "settings/names.h"
#include "settings/state.h"

void NoteInTheWay(const std::string &name)
{
    std::string full = FullPathOr(name.c_str());
    Held held(g_settingsRun.inTheWayLock);
    g_settingsRun.inTheWay = full;
}

std::string InTheWay()
{
    Held held(g_settingsRun.inTheWayLock);
    return g_settingsRun.inTheWay;
}
