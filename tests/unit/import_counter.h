// Counting a test program's own calls of an imported platform function.
#ifndef KIVO_IMPORT_COUNTER_H
#define KIVO_IMPORT_COUNTER_H

#include <windows.h>

// Counts this program's calls of one imported function while it lives, by
// pointing the import at a counting stand-in of the same signature.
template <typename Fn> class ImportCounter;

template <typename R, typename... Args> class ImportCounter<R(WINAPI *)(Args...)> {
public:
    ImportCounter(const char *dll, const char *name)
    {
        count_ = 0;
        real_ = (Fn)(void (*)())GetProcAddress(GetModuleHandleA(dll), name);
        slot_ = FindImport((void *)real_);
        if (slot_)
            Patch((void *)&Counting);
    }
    ~ImportCounter()
    {
        if (slot_)
            Patch((void *)real_);
    }
    bool Hooked() const { return slot_ != NULL; }
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    typedef R(WINAPI *Fn)(Args...);
    static R WINAPI Counting(Args... args)
    {
        count_++;
        return real_(args...);
    }
    static void **FindImport(void *target)
    {
        BYTE *base = (BYTE *)GetModuleHandleA(NULL);
        IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
        IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
            for (IMAGE_THUNK_DATA *t = (IMAGE_THUNK_DATA *)(base + d->FirstThunk); t->u1.Function; t++) {
                if ((void *)t->u1.Function == target)
                    return (void **)&t->u1.Function;
            }
        }
        return NULL;
    }
    void Patch(void *to)
    {
        DWORD old;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = to;
        VirtualProtect(slot_, sizeof *slot_, old, &old);
    }
    void **slot_;
    static Fn real_;
    static int count_;
};
template <typename R, typename... Args> typename ImportCounter<R(WINAPI *)(Args...)>::Fn ImportCounter<R(WINAPI *)(Args...)>::real_;
template <typename R, typename... Args> int ImportCounter<R(WINAPI *)(Args...)>::count_;

#endif
