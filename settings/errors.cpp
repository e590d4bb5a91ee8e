// Kivo's own error codes.
#include "settings/errors.h"
#include "settings/lock.h"
#include "settings/names.h"

static Lock s_lock;
static std::string s_inTheWay;

void NoteInTheWay(const std::string &name)
{
    std::string full = FullPathOr(name.c_str());
    Held held(s_lock);
    s_inTheWay = full;
}

std::string InTheWay()
{
    Held held(s_lock);
    return s_inTheWay;
}
