// The library's message boxes go through here, so that tests can watch them
// instead of a person. Without a hook the system's MessageBoxA is shown; the
// hook exists only in the test build of the library (LUMIVO_TEST_SEAMS).
#pragma once

#include "platform/win32.h"

#ifdef LUMIVO_TEST_SEAMS
typedef int (*MessageBoxHook)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Installs a hook that receives every message box in place of the system; null
// removes it. Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
#endif

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
