// Message boxes go through one function, which a test can divert to a hook.
#include "framework/message_box.h"

#ifdef LUMIVO_TEST_SEAMS
namespace {
MessageBoxHook messageBoxHook = nullptr;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = messageBoxHook;
    messageBoxHook = hook;
    return previous;
}
#endif

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
#ifdef LUMIVO_TEST_SEAMS
    if (messageBoxHook != nullptr)
        return messageBoxHook(owner, text, caption, type);
#endif
    return MessageBoxA(owner, text, caption, type);
}
