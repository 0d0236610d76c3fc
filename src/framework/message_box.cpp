// Message boxes go through one function, which a test can divert to a hook
// and a quiet host silences.
#include "framework/message_box.h"

#include <atomic>

#include "framework/call_context.h"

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

void LeaveMessageBox(LPCSTR text, LPCSTR caption) {
    CallContext& call = CurrentCall();
    call.pszPendingBoxText = text;
    call.pszPendingBoxCaption = caption;
}

void ShowPendingMessageBox() {
    CallContext& call = CurrentCall();
    LPCSTR text = call.pszPendingBoxText;
    LPCSTR caption = call.pszPendingBoxCaption;
    ForgetPendingMessageBox();
    if (text != nullptr)
        ShowMessageBox(GetFocus(), text, caption, MB_OK);
}

void ForgetPendingMessageBox() {
    CallContext& call = CurrentCall();
    call.pszPendingBoxText = nullptr;
    call.pszPendingBoxCaption = nullptr;
}
