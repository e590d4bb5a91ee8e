// What the settings layer remembers while Kivo runs.
#include "settings/state.h"

SettingsRun g_settingsRun;
