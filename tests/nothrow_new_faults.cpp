// The replaced nothrow operator new of the test program: with no fault set it
// is the standard one; with one it counts the calls and refuses the chosen.
#include "nothrow_new_faults.h"

#include <atomic>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<unsigned long long> failAt{0};
std::atomic<bool> persists{false};
std::atomic<unsigned long long> calls{0};
std::atomic<unsigned long long> taken{0};

// True, counting the call, when the fault refuses it.
bool Refused() {
    if (!counting.load())
        return false;
    unsigned long long n = ++calls;
    unsigned long long at = failAt.load();
    if (at == 0 || n < at || (n > at && !persists.load()))
        return false;
    ++taken;
    return true;
}

} // namespace

void FailNothrowNewFrom(unsigned long long n, bool persist) {
    counting = false;
    failAt = n;
    persists = persist;
    calls = 0;
    taken = 0;
    counting = true;
}

void CountNothrowNew() {
    FailNothrowNewFrom(0, false);
}

void ClearNothrowNewFaults() {
    counting = false;
    failAt = 0;
}

unsigned long long NothrowNewCalls() {
    return calls.load();
}

unsigned long long NothrowNewFaultsTaken() {
    return taken.load();
}

// Allocated by the throwing forms, so that the standard operator delete (and a
// sanitizer's) frees what these return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (Refused())
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (Refused())
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
