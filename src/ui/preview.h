// The dialog's preview: two equal reduced copies of the working image, the
// before image that is only shown and the after image on which the selected
// operations run, and the thumbnails' half-size display copies of them.
#pragma once

#include "image/dib_image.h"

// Fits the source into 200 x 200 pixels (never enlarging it) and stores two
// new images of that size through before and after, which are not destroyed
// first. Images made before memory ran out stay stored, possibly empty.
void MakeThumbnails(DibImage* source, DibImage** before, DibImage** after);

// Gives the empty image *destination the source reduced by factor (at least
// 1). Leaves it empty when the source has no format or a side comes out 0.
void ReduceImage(DibImage* source, DibImage** destination, double factor);

// The preview of an operation's result on the full page: reduced at the
// page's own preview scale (or fitted into the box when it grew past it). A
// new image owned by the caller; null when it cannot be made.
DibImage* MakePreviewOf(DibImage* result, DibImage* page);

// Remakes both preview images from the working image and hands them to the
// thumbnail windows, without repainting them; the last preview run's page
// goes (ReleaseAfterPage).
void RebuildThumbnails();
// Closes the detail view and destroys the whole page the last preview run
// left (the dialog's poAfterPage).
void ReleaseAfterPage();
// RebuildThumbnails, then shows the unprocessed "Applied Image" at once.
void ResetPreview();
// RebuildThumbnails, then runs the selected list on a copy of the whole
// working image, as OK runs it, and shows each result that succeeds reduced
// in "Applied Image": the preview holds what OK will give.
void RunPreview();
