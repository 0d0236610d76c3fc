// Library-wide state set by the exported entry points.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

// The working image of the current call; an operation may replace it.
extern DibImage* poWorkImg;
extern HINSTANCE hModuleInstance;

// EnumWindows callback: stores the first window whose title holds the host's
// name in *(HWND*)result and stops.
BOOL CALLBACK FindHostWindow(HWND window, LPARAM result);
