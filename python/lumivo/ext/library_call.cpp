#include "library_call.h"

#include <pthread.h>

#include "platform/message_sink.h"

namespace {

std::mutex libraryLock;
// Written by the hook during a call, under libraryLock.
std::string lastMessage;

void KeepMessage(const char* text, const char*) {
    lastMessage = text;
}

// A fork waits until no thread is inside a call, so that the child's library
// is in the state between two calls and the lock is free for its own calls.
void HoldForFork() {
    libraryLock.lock();
}

void ReleaseAfterFork() {
    libraryLock.unlock();
}

} // namespace

void CaptureLibraryMessages() {
    SetMessageSink(KeepMessage);
    pthread_atfork(HoldForFork, ReleaseAfterFork, ReleaseAfterFork);
}

LibraryCall::LibraryCall() : serial_(libraryLock) {
    lastMessage.clear();
}

std::string LibraryMessage() {
    return lastMessage;
}
