// The detail view: one spot of the page before and after the selected
// operations at full size, one image pixel per screen pixel, side by side in
// a popup over the dialog ("Original Image" left, "Applied Image" right). The
// thumbnails show a page reduced about eight times, too small to read its
// text or to see what Descreen and sharpening do; the detail shows every
// pixel. A click in a thumbnail's picture opens it at the spot clicked (Space
// or Enter on a focused thumbnail: at the picture's centre); the arrow keys
// move the spot; a click, Escape, Enter or Space closes it, and so does the
// dialog becoming active again.
#pragma once

#include "platform/win32.h"

extern const char kDetailWindowClass[];

// Opens the detail view over the thumbnail's dialog at the spot of the image
// behind the thumbnail that position shows: position lies in the thumbnail's
// picture, of size picture, counted from its top-left corner. The other
// image's spot is the same place of the page, mapped through the cuts and
// turns of the preview run behind "Applied Image". Does nothing while operations
// run or when the image behind the thumbnail is missing.
void OpenDetailView(HWND thumbnail, POINT position, SIZE picture);

// Closes the detail view if it is open.
void CloseDetailView();
