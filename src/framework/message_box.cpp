// Message boxes go through one function, which a test can divert to a hook.
#include "framework/message_box.h"

namespace {
MessageBoxHook messageBoxHook = nullptr;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = messageBoxHook;
    messageBoxHook = hook;
    return previous;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (messageBoxHook != nullptr)
        return messageBoxHook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}
