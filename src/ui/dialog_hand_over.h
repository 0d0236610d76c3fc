// The windows through which a pipeline run from the dialog reads the chosen
// operations, names the running one and shows each result. The handles keep
// their last values after the dialog has ended; they mean something only
// while it exists.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

extern HWND hSelectedList;
extern HWND hStatusWnd;
extern HWND hAppliedImageWnd;

// Tells a thumbnail window to rebuild its display copy from its slot 0.
constexpr UINT WM_UPDATETHUMBNAIL = WM_USER + 0x1234;

// Hands a thumbnail window a new image to show: stores it in slot 0 and has
// the window rebuild its display copy. Repainting is left to the caller.
void HandOverThumbnail(HWND window, DibImage* image);
