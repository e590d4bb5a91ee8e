// A lock of the settings layer: some of its writes come from a worker thread.
#ifndef KIVO_LOCK_H
#define KIVO_LOCK_H

#include <windows.h>

struct Lock {
    CRITICAL_SECTION section;
    Lock() { InitializeCriticalSection(&section); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
};

// Holds a lock for its own lifetime, so no return leaves it held.
class Held {
public:
    explicit Held(Lock &lock) : lock_(lock) { EnterCriticalSection(&lock_.section); }
    ~Held() { LeaveCriticalSection(&lock_.section); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    Lock &lock_;
};

#endif
