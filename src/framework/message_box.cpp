// Message boxes go through one function, which a test can divert to a hook
// and a quiet host silences.
#include "framework/message_box.h"

#include <atomic>

namespace {
std::atomic<bool> quietMessages{false};
#ifdef LUMIVO_TEST_SEAMS
MessageBoxHook messageBoxHook = nullptr;
#endif
} // namespace

#ifdef LUMIVO_TEST_SEAMS
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = messageBoxHook;
    messageBoxHook = hook;
    return previous;
}
#endif

void SetQuietMessages(bool quiet) {
    quietMessages = quiet;
}

bool QuietMessages() {
    return quietMessages;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (quietMessages)
        return IDOK;
#ifdef LUMIVO_TEST_SEAMS
    if (messageBoxHook != nullptr)
        return messageBoxHook(owner, text, caption, type);
#endif
    return MessageBoxA(owner, text, caption, type);
}
