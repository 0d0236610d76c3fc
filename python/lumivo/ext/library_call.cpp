#include "library_call.h"

#include "platform/message_sink.h"

namespace {

std::mutex libraryLock;
// Written by the hook during a call, under libraryLock.
std::string lastMessage;

void KeepMessage(const char* text, const char*) {
    lastMessage = text;
}

} // namespace

void CaptureLibraryMessages() {
    SetMessageSink(KeepMessage);
}

LibraryCall::LibraryCall() : serial_(libraryLock) {
    lastMessage.clear();
}

std::string LibraryMessage() {
    return lastMessage;
}
