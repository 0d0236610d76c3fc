// Trim Edges: cuts a page to the largest upright rectangle that holds only
// paper, so that neither surround nor the white corner fill of a rotation is
// left. On a straight scan this cuts the surround off along the page's edges;
// after a Deskew it also cuts away the turned page's slanted edges.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

// Margin meaning "the whole paper rectangle".
constexpr LONG kTrimToPaper = -1;

// margin kTrimToPaper keeps the whole paper rectangle; margin N >= 0 keeps only
// N pixels of paper around the ink on it (clipped to the paper rectangle; the
// whole rectangle when there is no ink). 1 when the page was cut (the slot then
// holds the new image); 0 with the image unchanged when no paper can be told
// apart, there is nothing to cut, or memory cannot be had.
// kept, when given, receives the rectangle of the source that was kept (the
// whole image when it was left as it was).
int TrimEdges(DibImage*& image, LONG margin, ProgressFunction progress, RECT* kept = nullptr);
