// Memory for records and texts (the rule in the header).
#include "catalogue/memory.h"

#include <windows.h>
#include <stdlib.h>
#include <new>

void OutOfMemory()
{
    FatalAppExitA(0, "Kivo 内存不足，必须退出。已保存的内容都在 Kivo.ini 中。");
    ExitProcess(1);     // FatalAppExitA does not return; this keeps the promise for the compiler
}

void *CheckedAlloc(size_t size)
{
    void *memory = calloc(1, size ? size : 1);
    if (!memory)
        OutOfMemory();
    return memory;
}

void KeepAllocationsChecked()
{
    std::set_new_handler(OutOfMemory);
}
