// Trim Edges: cuts away what is evidently not paper, the surround darker than
// the page, a binding shadow and the white corner fill of a rotation, down to
// the largest upright rectangle inside the paper, and never cuts ink. On a
// straight scan this cuts the surround off along the page's edges; after a
// Deskew it also cuts away the turned page's slanted edges. A page without
// such evidence (no surround, a photograph) is left as it is.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"
#include "ops/rotation_fill.h"

// Margin meaning "the whole paper rectangle".
constexpr LONG kTrimToPaper = -1;

// margin kTrimToPaper keeps the whole paper rectangle; margin N >= 0 keeps only
// N pixels of paper around the ink on it (clipped to the paper rectangle; the
// whole rectangle when there is no ink), and never less than all the ink. 1
// when the page was cut (the slot then holds the new image); 0 with the image
// unchanged when nothing is evidently not paper, the ink reaches every
// border, or memory cannot be had. kept, when given, receives the rectangle
// of the source that was kept (the whole image when it was left as it was).
// turn, when given and describing the image (a Deskew before it in the same
// run), tells the rotation's fill by its place, which the level no longer
// tells once the paper is as white as the fill. decline, when given,
// receives why the page was left as it was (one of the texts below), and is
// left alone when it was cut.
int TrimEdges(DibImage*& image, LONG margin, ProgressFunction progress, RECT* kept = nullptr,
              const RotationTurn* turn = nullptr, const char** decline = nullptr);

// Why Trim Edges left a page as it was.
extern const char* const kTrimNotAPage;
extern const char* const kTrimTooSmall;
extern const char* const kTrimNoEvenPaper;
extern const char* const kTrimNothingBesideThePaper;
extern const char* const kTrimNoPaperRectangle;
extern const char* const kTrimInkEverywhere;
extern const char* const kTrimNoMemory;
