/*
 * Works out which pixels of a turned and perhaps later cut image lie outside the picture that was
 * turned. RecordTurn starts the record, RecordCut narrows its part, and TurnDescribes checks it
 * against an image before Build relies on it. Build repeats the rotation's fixed-point stepping
 * for the rows of part and keeps one covered column run per row for IsFill and AtFill.
 */
#include "ops/rotation_fill.h"

#include "memory/work_buffer.h"
#include "ops/rotate_fixed_point.h"

void RecordTurn(RotationTurn& turn, double angle, LONG sourceWidth, LONG sourceHeight,
                const DibImage* image) {
    turn.known = true;
    turn.angle = angle;
    turn.sourceWidth = sourceWidth;
    turn.sourceHeight = sourceHeight;
    turn.turnedWidth = image->Width();
    turn.turnedHeight = image->Height();
    turn.part = {0, 0, image->Width() - 1, image->Height() - 1};
}

void RecordCut(RotationTurn& turn, const RECT& kept) {
    if (!turn.known)
        return;
    RECT& part = turn.part;
    if (kept.left < 0 || kept.top < 0 || kept.right > part.right - part.left ||
        kept.bottom > part.bottom - part.top || kept.left > kept.right || kept.top > kept.bottom) {
        // A cut that does not fit the present part cannot be placed, so the turn counts as unknown
        // until the next RecordTurn.
        turn.known = false;
        return;
    }
    // Cuts add up in turned-image coordinates: part.left 10 with kept 5 to 20 becomes 15 to 30.
    part = {part.left + kept.left, part.top + kept.top, part.left + kept.right,
            part.top + kept.bottom};
}

bool TurnDescribes(const RotationTurn& turn, const DibImage* image) {
    return turn.known && image != nullptr && turn.part.left >= 0 && turn.part.top >= 0 &&
           turn.part.right < turn.turnedWidth && turn.part.bottom < turn.turnedHeight &&
           image->Width() == turn.part.right - turn.part.left + 1 &&
           image->Height() == turn.part.bottom - turn.part.top + 1 &&
           FitsFixedPoint(turn.sourceWidth, turn.sourceHeight, turn.turnedWidth, turn.turnedHeight);
}

bool RotationFill::Build(const RotationTurn& turn) {
    const RECT& part = turn.part;
    const LONG height = part.bottom - part.top + 1;
    const LONG width = part.right - part.left + 1;
    first_ = reinterpret_cast<LONG*>(
        AllocWorkBuffer(block_, GMEM_MOVEABLE | GMEM_ZEROINIT,
                        2u * static_cast<DWORD>(height) * static_cast<DWORD>(sizeof(LONG))));
    if (first_ == nullptr)
        return false;
    // One block holds both arrays, height entries each.
    last_ = first_ + height;
    width_ = width;
    height_ = height;
    any_ = false;
    RotationSteps steps(turn.angle, turn.sourceWidth, turn.sourceHeight, turn.turnedWidth,
                        turn.turnedHeight);
    for (LONG y = 0; y < height; ++y) {
        LONG row = part.top + y;
        InsideRun run =
            FindInsideRun(turn.sourceWidth, turn.sourceHeight, steps.RowStartX(row),
                          steps.RowStartY(row), steps.cosQ, steps.sinQ, turn.turnedWidth);
        // Shifted ends may fall outside the image: a run of 40 to 900 with part.left 100 becomes
        // -60 to 800, no fill at width 500. An empty run, last below first, makes the whole row
        // fill.
        first_[y] = run.first - part.left;
        last_[y] = run.last - part.left;
        any_ = any_ || first_[y] > 0 || last_[y] < width - 1;
    }
    return true;
}
