// The start's question about a damaged or empty Kivo.ini.
#ifndef KIVO_RESTORE_QUESTION_H
#define KIVO_RESTORE_QUESTION_H

#include "settings/backup.h"

// Shows the question with one button for each backup and one that keeps the
// file (the default: a stray Enter keeps what is there) and gives the index
// of the answer chosen.
size_t AskWhichBackup(const RestoreQuestion &question);

#endif
