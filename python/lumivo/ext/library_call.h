// One call into the library at a time. The library keeps the state of a call
// in module-wide variables (the working image, the progress state, the last
// skew angle), so calls from several Python threads wait for each other on
// one lock; the interpreter's lock is given up meanwhile, so other Python
// threads go on running. Parallel work comes from processes.
//
// The message boxes the library would show are taken by the platform's
// message sink instead: the call keeps their text as its reason, and nothing
// reaches standard error. A fork waits until the call under way has
// returned, so that a forked child can make calls of its own.
#pragma once

#include <mutex>
#include <string>

#include <pybind11/pybind11.h>

// Routes the library's message boxes to the calls; once, at import.
void CaptureLibraryMessages();

// The text of the last message box of the current call, empty when none.
std::string LibraryMessage();

class LibraryCall {
public:
    // The caller holds the interpreter's lock.
    LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

private:
    pybind11::gil_scoped_release released_;
    std::lock_guard<std::mutex> serial_;
};
