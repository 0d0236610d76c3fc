// The library's message boxes go through here, so that tests can watch them
// instead of a person. Without a hook the system's MessageBoxA is shown.
#pragma once

#include "platform/win32.h"

typedef int (*MessageBoxHook)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Installs a hook that receives every message box in place of the system; null
// removes it. Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
