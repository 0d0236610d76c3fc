// The source rows of the rotation's plain pass, which reads them with
// ReadRow (a source in its temporary file). One destination row samples the
// source rows of a strip about newWidth x |tan| high, each row in a run of
// pixels, and the next destination row nearly the same strip one row lower;
// so the cache holds a window of that many rows, each read once as the
// strip moves down. Without the memory for a window it is the pair of rows
// of the plain pass: rows lo and lo + 1, both read again when the row needed
// is neither.
#pragma once

#include "image/dib_image.h"
#include "memory/global_block.h"

class RotationRowCache {
public:
    // pair: two rows of the source's row bytes, kept by the caller.
    RotationRowCache(DibImage* source, BYTE* pair);

    // Takes a window of the rows one destination row of newWidth pixels
    // samples at the turn's sine (fixed point), if its memory can be had
    // without pressing on other memory; false when the pair serves.
    bool TakeWindow(LONG newWidth, LONG sinQ);

    // Source row y (0 <= y < height), read if it is not held.
    const BYTE* Row(LONG y);

private:
    DibImage* source_;
    LONG height_;
    DWORD rowBytes_;
    BYTE* pair_[2];
    // The pair holds rows lo and lo + 1; none at first.
    LONG lo_ = -2;
    GlobalBlock windowBlock_;
    BYTE* window_ = nullptr;
    LONG* held_ = nullptr;
    LONG windowRows_ = 0;
};
