// The dialog's set-up: its layout from the dialog font's metrics, and the
// drawing of the items of both operation lists.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

// Sizes and centres the dialog, places every control, creates the two
// thumbnail windows (showing before and after), the separator and the help
// line, fills the stock list and fills the dialog's window handles.
void LayoutDialog(HWND dialog, DibImage* before, DibImage* after);

// Draws one item of either list: icon, name, selection and focus. An item
// without item data draws nothing.
void DrawOperationItem(HWND dialog, UINT controlId, const DRAWITEMSTRUCT* item);
