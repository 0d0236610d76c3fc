#include "api/call_lock.h"

#include <mutex>

namespace {

// Recursive, so that a nested call on the holding thread is seen rather than
// waiting for itself for ever.
std::recursive_mutex callMutex;
// Calls under way on the holding thread; guarded by callMutex.
int callDepth = 0;

} // namespace

CallLock::CallLock() {
    callMutex.lock();
    nested_ = callDepth > 0;
    ++callDepth;
}

CallLock::~CallLock() {
    --callDepth;
    callMutex.unlock();
}
