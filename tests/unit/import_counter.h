// Counting, or standing in for, a test program's own calls of an imported platform function.
#ifndef KIVO_IMPORT_COUNTER_H
#define KIVO_IMPORT_COUNTER_H

#include <windows.h>

#include <tuple>
#include <vector>

// The slot of this program's import table that holds target, or NULL.
inline void **FindImportSlot(void *target)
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

inline void PatchImportSlot(void **slot, void *to)
{
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

// Points this program's import of one function at a stand-in of the same
// signature while it lives, so a test can play the platform's part (a dialog
// Wine cannot show, a function only newer systems have). Real() is the
// platform's own function.
template <typename Fn> class ImportStandIn {
public:
    ImportStandIn(const char *dll, const char *name, Fn standIn)
    {
        real_ = (Fn)(void (*)())GetProcAddress(GetModuleHandleA(dll), name);
        slot_ = FindImportSlot((void *)real_);
        if (slot_)
            PatchImportSlot(slot_, (void *)standIn);
    }
    ~ImportStandIn()
    {
        if (slot_)
            PatchImportSlot(slot_, (void *)real_);
    }
    ImportStandIn(const ImportStandIn &) = delete;
    ImportStandIn &operator=(const ImportStandIn &) = delete;
    bool Hooked() const { return slot_ != NULL; }
    Fn Real() const { return real_; }

private:
    Fn real_;
    void **slot_;
};

// Counts this program's calls of one imported function while it lives, by
// pointing the import at a counting stand-in of the same signature. The
// stand-in is one per signature and tag: functions of one signature counted
// at once (SendMessageA and DefSubclassProc) need tags of their own.
template <typename Fn, int Tag = 0> class ImportCounter;

template <typename R, typename... Args, int Tag> class ImportCounter<R(WINAPI *)(Args...), Tag> {
public:
    ImportCounter(const char *dll, const char *name)
    {
        count_ = 0;
        real_ = (Fn)(void (*)())GetProcAddress(GetModuleHandleA(dll), name);
        slot_ = FindImportSlot((void *)real_);
        if (slot_)
            PatchImportSlot(slot_, (void *)&Counting);
    }
    ~ImportCounter()
    {
        if (slot_)
            PatchImportSlot(slot_, (void *)real_);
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
    void **slot_;
    static Fn real_;
    static int count_;
};
template <typename R, typename... Args, int Tag>
typename ImportCounter<R(WINAPI *)(Args...), Tag>::Fn ImportCounter<R(WINAPI *)(Args...), Tag>::real_;
template <typename R, typename... Args, int Tag> int ImportCounter<R(WINAPI *)(Args...), Tag>::count_;

// Every profile call that reads the settings file, counted while this lives.
struct ProfileReads {
    ImportCounter<decltype(&GetPrivateProfileStringA)> strings{"kernel32.dll", "GetPrivateProfileStringA"};
    ImportCounter<decltype(&GetPrivateProfileIntA)> ints{"kernel32.dll", "GetPrivateProfileIntA"};
    ImportCounter<decltype(&GetPrivateProfileSectionA)> sections{"kernel32.dll", "GetPrivateProfileSectionA"};
    bool Hooked() const { return strings.Hooked(); }
    int Count() const { return strings.Count() + ints.Count() + sections.Count(); }
};

// Counters read as one set: Calls lists them, in the order their counts are
// given, in All() (a std::tie of its members).
template <typename Calls> struct CallSet {
    bool Hooked() const
    {
        return std::apply([](const auto &...c) { return (c.Hooked() && ...); }, static_cast<const Calls *>(this)->All());
    }
    std::vector<int> Counts() const
    {
        return std::apply([](const auto &...c) { return std::vector<int>{c.Count()...}; },
                          static_cast<const Calls *>(this)->All());
    }
};

#endif
