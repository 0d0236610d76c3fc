// The module the exported entry points serve, and the host window search.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

// The module whose resources the library loads. The working image and the
// rest of a call's state are the call's (framework/call_context.h).
extern HINSTANCE hModuleInstance;

// EnumWindows callback: stores the first window whose title holds the host's
// name in *(HWND*)result and stops.
BOOL CALLBACK FindHostWindow(HWND window, LPARAM result);
