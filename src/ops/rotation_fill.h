// The white a rotation leaves in the corners of the image it makes, known
// from the turn itself rather than from its level: once Auto Density has
// brought the paper to pure white, fill and paper have the same level, but
// the corners a turn filled are still exactly those whose pixels trace back
// to no pixel of the picture turned. A run of operations records each turn
// and each later cut (Crop, Trim Edges), so that an operation further on
// knows which pixels of its image are fill.
#pragma once

#include "image/dib_image.h"
#include "memory/global_block.h"

// The last turn behind an image: the angle, the size of the picture turned
// and of the image the turn made, and the part of that image the present one
// is (after cuts). Unknown until a turn is recorded.
struct RotationTurn {
    bool known = false;
    double angle = 0.0;
    LONG sourceWidth = 0, sourceHeight = 0;
    LONG turnedWidth = 0, turnedHeight = 0;
    RECT part = {0, 0, -1, -1}; // in the turned image, inclusive
};

// The picture of sourceWidth x sourceHeight pixels was turned by angle
// degrees into image.
void RecordTurn(RotationTurn& turn, double angle, LONG sourceWidth, LONG sourceHeight,
                const DibImage* image);
// The image was cut to kept (inclusive, its own coordinates).
void RecordCut(RotationTurn& turn, const RECT& kept);
// Whether a turn is known and the image is the part of it the turn says.
bool TurnDescribes(const RotationTurn& turn, const DibImage* image);

// Which pixels of an image a turn filled: per row, the run of columns the
// turned picture covers (the rotation's own bounds test), the rest fill.
class RotationFill {
public:
    // For the image turn describes (TurnDescribes). False when the work
    // memory (two numbers a row) cannot be had, recorded as the call's
    // storage failure.
    bool Build(const RotationTurn& turn);
    // Whether pixel (x, y) of the image is fill.
    bool IsFill(LONG x, LONG y) const { return x < first_[y] || x > last_[y]; }
    // Whether pixel (x, y) is fill or lies beside fill (one of its four
    // neighbours in the image is).
    bool AtFill(LONG x, LONG y) const {
        return IsFill(x, y) || (x > 0 && IsFill(x - 1, y)) ||
               (x + 1 < width_ && IsFill(x + 1, y)) || (y > 0 && IsFill(x, y - 1)) ||
               (y + 1 < height_ && IsFill(x, y + 1));
    }
    // Whether any pixel of the image is fill.
    bool Any() const { return any_; }

private:
    GlobalBlock block_;
    LONG* first_ = nullptr;
    LONG* last_ = nullptr;
    LONG width_ = 0, height_ = 0;
    bool any_ = false;
};
