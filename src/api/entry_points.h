// Library-wide state set by the exported entry points.
#pragma once

#include "image/dib_image.h"
#include "lumivo.h"
#include "platform/win32.h"

// The working image of the current call; an operation may replace it.
extern DibImage* poWorkImg;
extern HINSTANCE hModuleInstance;

// EnumWindows callback: stores the first window whose title holds the host's
// name in *(HWND*)result and stops.
BOOL CALLBACK FindHostWindow(HWND window, LPARAM result);

// A silent correction like Lumivo's, but of the operations given rather than
// the saved selection: the page is loaded, copied and refused as by the entry
// points, and the copy is handed back. Null when nothing was produced.
LumivoDib CorrectWithOperations(LumivoDib dib, const int* ids, int count,
                                HostProgressProc callback);
