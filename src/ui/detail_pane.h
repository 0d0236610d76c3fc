// One pane of the detail view: a section of an image at full size, its
// pixels copied out of the image when the section is chosen, so that
// painting never reads the image again.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

extern const char kDetailPaneClass[];

// The pane window's procedure: paints its section centred in the pane on the
// class's light grey; a click in it closes the detail view (its parent).
LRESULT CALLBACK DetailPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The top-left pixel of the section of size extent (per axis) that has spot
// at its centre, moved inside an image of size side where the section fits.
LONG SectionOrigin(LONG spot, LONG extent, LONG side);

// Shows in pane the section of image whose centre is spot, as large as the
// pane (or the image, if smaller), at one image pixel per screen pixel. A
// null image, or one whose rows cannot be read, leaves the pane empty.
void ShowSection(HWND pane, DibImage* image, POINT spot);
