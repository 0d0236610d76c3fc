// One call at a time: a call keeps its state in a call object of its own
// (framework/call_context.h), but the library has one current call for all
// its threads, and the buffer registry and the dialog are the process's, so
// each entry point holds this process-wide lock for the whole of a call, and
// a second host thread waits until the first call has returned. A call made on the thread
// that is inside a call already (from the host's progress callback, or from a
// window procedure while the dialog runs) cannot wait for itself: it is told
// so and refused.
#pragma once

class CallLock {
public:
    // Waits until no other thread is inside a call.
    CallLock();
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

    // True for a call made inside a call on the same thread.
    bool Nested() const { return nested_; }

private:
    bool nested_;
};
