// Memory for records and texts. Kivo is built without exceptions, so no
// allocation reports failure by throwing: one that fails ends Kivo with a
// message, here and in the standard containers alike (see KeepAllocationsChecked).
#ifndef KIVO_MEMORY_H
#define KIVO_MEMORY_H

#include <stddef.h>

// Ends Kivo with a message box naming the lack of memory. Everything saved is
// in the settings file; running on would drop records or texts unseen.
[[noreturn]] void OutOfMemory();

// size zero-filled bytes; never NULL (OutOfMemory instead).
void *CheckedAlloc(size_t size);

// Makes operator new, and with it every standard container, end Kivo through
// OutOfMemory when memory runs out, rather than throw into code built without
// exceptions. Called once at start.
void KeepAllocationsChecked();

#endif
