#include "library_call.h"

#include "framework/message_box.h"

namespace {

std::mutex libraryLock;
// Written by the hook during a call, under libraryLock.
std::string lastMessage;

int KeepMessage(HWND, LPCSTR text, LPCSTR, UINT) {
    lastMessage = text != nullptr ? text : "";
    return IDOK;
}

} // namespace

void CaptureLibraryMessages() {
    SetMessageBoxHook(KeepMessage);
}

LibraryCall::LibraryCall() : serial_(libraryLock) {
    lastMessage.clear();
}

std::string LibraryMessage() {
    return lastMessage;
}
