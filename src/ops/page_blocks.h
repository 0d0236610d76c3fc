// The page seen in square blocks, for Trim Edges: the paper's level next to
// each border of the image, which blocks hold ink, and which parts of the
// image are evidently not paper, reached from the image border: a surround
// darker than the page, a binding shadow, the white fill a rotation leaves in
// the corners. Everything is decided on blocks of a few pixels, so that the
// page is read once and the work memory stays below a byte a pixel whatever
// its size.
//
// A block is even when its levels lie within kEvenRange of each other; ink
// when its darkest pixel lies well below the darkest pixel of the brightest
// blocks on both sides of it (left and right, or above and below, within a
// few blocks, each seen with its two neighbours across that direction): a
// stroke has brighter ground on both sides, the edge of a page against its
// surround on one side only, so the surround beside a page never
// counts as ink while text does even in a shadow. Evidently not paper are the
// even blocks that hold no ink and are either darker than the paper next to
// the border or the rotation's white (known from the turn, or by its level
// where the paper is not that white itself), and that connect to the image border through such
// blocks, each differing little from the one before and from the first (fill aside): a soft page
// edge or a shadow on the page does not lead from the surround onto the paper. Of these regions
// only those are kept that hold the rotation's white or end in a step up to the page along a good
// part of their border: a dark part of a picture that fades into its lighter parts is no surround
// (nor is a shadow that fades into the paper without an edge).
#pragma once

#include "image/dib_image.h"
#include "memory/global_block.h"
#include "ops/rotation_fill.h"

class PageBlocks {
public:
    // Reads the image once; false when work memory cannot be had (recorded as
    // the call's storage failure) or the image holds no even paper at all.
    // fill, when given, says which pixels a rotation filled: they are the
    // rotation's white whatever their level, and pure white elsewhere is
    // paper.
    bool Build(DibImage* image, const RotationFill* fill = nullptr);

    // The paper's level next to the nearest border.
    int PaperLevel(LONG x, LONG y) const;
    // Whether the rotation's white fill can be told from the paper: by its
    // geometry when the turn is known, else by its level.
    bool FillTold() const { return fillTold_; }
    // Whether pure white is fill: where the level tells the fill from the
    // paper (with the turn known, the turn's fill is besides).
    bool WhiteIsFill() const { return whiteIsFill_; }
    // Whether the pixel's block, or one beside it, is evidently not paper.
    bool NearOutside(LONG x, LONG y) const;
    // Whether any block is evidently not paper.
    bool AnyOutside() const { return anyOutside_; }
    // The level the ink of the pixel's block stands against; 0 when the
    // block holds no ink.
    int InkGround(LONG x, LONG y) const;

private:
    bool Gather(DibImage* image, const RotationFill* fill);
    void FindPaperLevels();
    bool FillToldByLevel() const;
    void TakeTheTurnsFill();
    void FindInk();
    void ClearBandsAlongBorders();
    void FindOutside();
    void KeepEvidentRegions();
    bool ThickBeyondFill(LONG count) const;
    LONG Index(LONG bx, LONG by) const { return by * across_ + bx; }
    LONG Pixels(LONG bx, LONG by) const;
    int Mean(LONG i) const;
    int Side(LONG bx, LONG by) const;

    LONG width_ = 0, height_ = 0;
    LONG factor_ = 1, across_ = 0, down_ = 0;
    GlobalBlock minBlock_, maxBlock_, sumBlock_, whiteBlock_, flagBlock_, groundBlock_, queueBlock_,
        turnedBlock_;
    BYTE* min_ = nullptr;
    BYTE* max_ = nullptr;
    DWORD* sum_ = nullptr;
    WORD* white_ = nullptr;
    WORD* turned_ = nullptr; // the turn's fill pixels, when the turn is known
    BYTE* flags_ = nullptr;
    BYTE* ground_ = nullptr;
    LONG* queue_ = nullptr;
    int paper_[4] = {}; // left, top, right, bottom
    bool fillKnown_ = false;
    bool fillTold_ = false;
    bool whiteIsFill_ = false;
    bool anyOutside_ = false;
};
