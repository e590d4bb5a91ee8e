// Starting an item and recording the launch.
#ifndef KIVO_LAUNCH_H
#define KIVO_LAUNCH_H

#include <string>
#include "catalogue/catalogue.h"

// Starts the item; on success counts it in file, on failure shows the notice in the tray balloon.
void LaunchItem(Item *item);

// Directory part of a name with the Windows rules for separators, drives and UNC.
std::string DirName(const char *name);

#endif
