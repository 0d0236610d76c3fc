// Message boxes go through one function, which a test can divert to a hook
// and a quiet host silences.
#include "framework/message_box.h"

#include "framework/call_context.h"

#ifdef LUMIVO_TEST_SEAMS
namespace {
MessageBoxHook messageBoxHook = nullptr;
} // namespace
#endif

#ifdef LUMIVO_TEST_SEAMS
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = messageBoxHook;
    messageBoxHook = hook;
    return previous;
}
#endif

void SetQuietMessages(bool quiet) {
    CurrentCall().bQuietMessages = quiet;
}

bool QuietMessages() {
    return CurrentCall().bQuietMessages;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Tested before the hook and whatever the type, so a quiet MB_YESNO box also answers IDOK, a
    // value its own buttons never give.
    if (QuietMessages())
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
    // Cleared before the box goes up, because MessageBoxA pumps messages while it waits: a nested
    // call on the same context finds null instead of showing this box twice, and a box left
    // meanwhile is not wiped afterwards.
    ForgetPendingMessageBox();
    // Null text alone means nothing is pending. Under quiet the box is dropped, not kept for
    // later.
    if (text != nullptr)
        ShowMessageBox(GetFocus(), text, caption, MB_OK);
}

void ForgetPendingMessageBox() {
    CallContext& call = CurrentCall();
    call.pszPendingBoxText = nullptr;
    call.pszPendingBoxCaption = nullptr;
}
