// The dialog's set-up: its layout from the dialog font's metrics, and the
// drawing of the items of both operation lists.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

// The line height of the dialog's font (its height and external leading)
// and the screen's resolution in dots per inch, 0 where it cannot be told.
struct DialogFont {
    int lineH;
    int dpi;
};
DialogFont MeasureDialogFont(HWND dialog);

// Sizes and centres the dialog, places every control, creates the two
// thumbnail windows (showing before and after), the separator and the help
// line, fills the stock list and fills the dialog's window handles.
void LayoutDialog(HWND dialog, DibImage* before, DibImage* after);

// Draws one item of either list: icon, name, selection and focus. An item
// without item data draws nothing.
void DrawOperationItem(HWND dialog, UINT controlId, const DRAWITEMSTRUCT* item);
