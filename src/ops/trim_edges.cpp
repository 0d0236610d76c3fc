// The page is first seen in blocks (page_blocks.h): the paper's level next to
// each border, the ink, and the even dark or white parts that reach the image
// border, which are evidently not paper. One pass over the rows then finds
// each row's paper span, from the first to the last run of kPaperRun paper
// pixels, where only pixels in or beside those parts that lie below the
// paper's level (less kPaperTolerance) or are the rotation's white count as
// no paper; so ink on the page and specks in the surround do not move the
// edges, and neither does light falling unevenly on the paper. The largest
// upright rectangle inside the rows' paper spans is the cut; its edges are
// cleaned of a last sliver of surround, and it grows again to hold every
// pixel of ink found on the way, and then all the ink beyond it that
// ink_beyond_rect.h finds (which also leaves a photograph as it is). A
// margin then shrinks it to that many pixels about the ink found on the way,
// and the ink beyond is held once more.
#include "ops/trim_edges.h"

#include "memory/storage_failure.h"
#include "memory/work_buffer.h"
#include "ops/grey_level.h"
#include "ops/ink_beyond_rect.h"
#include "ops/page_blocks.h"
#include "ops/replacement_image.h"

const char* const kTrimNotAPage = "not a grey or colour page";
const char* const kTrimTooSmall = "the page, or the paper on it, is too small";
const char* const kTrimNoEvenPaper = "no even paper found";
const char* const kTrimNothingBesideThePaper =
    "no surround, shadow or rotation's fill beside the paper";
const char* const kTrimNoPaperRectangle = "no rectangle of paper found";
const char* const kTrimInkEverywhere = "the ink, or a photograph, reaches every border";
const char* const kTrimNoMemory = "work memory could not be had";

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Beside what is not paper, a pixel this far below the paper's level is no
// paper.
constexpr int kPaperTolerance = 16;
// Paper edges are where a run of this many paper pixels begins or ends.
constexpr LONG kPaperRun = 3;
// Ink lies this far below the ground of its block.
constexpr int kInkContrast = 32;
// The cut moves in by up to this many pixels on a side while its outermost
// row or column still holds anything but paper: the jagged edge a rotation
// leaves, or a last sliver of surround.
constexpr LONG kEdgeCleaning = 3;
// A cut smaller than this on either side is no page.
constexpr LONG kMinimumSide = 8;

struct RowSpan {
    LONG left, right;       // paper, inclusive; left > right when the row has none
    LONG inkLeft, inkRight; // ink in the row; inkLeft > inkRight when none
};

class PaperRows {
public:
    bool Init(DibImage* image, const PageBlocks* blocks, const RotationFill* fill) {
        image_ = image;
        blocks_ = blocks;
        fill_ = fill;
        width_ = image->Width();
        row_ = AllocWorkBuffer(rowBlock_, kZeroFilled, image->RowByteCount());
        paper_ = AllocWorkBuffer(paperBlock_, kZeroFilled, static_cast<DWORD>(width_));
        return row_ != nullptr && paper_ != nullptr;
    }

    // Reads row y and tells its paper and its ink.
    bool Read(LONG y) {
        if (!image_->ReadRow(y, row_))
            return false;
        const bool grey = image_->Type() == IT_GRAY256;
        inkLeft_ = width_;
        inkRight_ = -1;
        for (LONG x = 0; x < width_; ++x) {
            const BYTE* p = grey ? row_ + x : row_ + 3 * x;
            int level = grey ? *p : GreyLevel(p);
            int ground = blocks_->InkGround(x, y);
            if (ground > 0 && level + kInkContrast <= ground) {
                inkLeft_ = x < inkLeft_ ? x : inkLeft_;
                inkRight_ = x;
            }
            bool paper = true;
            if (fill_ != nullptr && fill_->IsFill(x, y)) {
                paper = false;
            } else if (blocks_->NearOutside(x, y)) {
                bool white = grey ? *p == 0xFF : p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
                paper = level + kPaperTolerance >= blocks_->PaperLevel(x, y) &&
                        !(white && blocks_->WhiteIsFill());
            }
            paper_[x] = paper;
        }
        return true;
    }

    bool IsPaper(LONG x) const { return paper_[x] != 0; }

    RowSpan Span() const {
        RowSpan span = {width_, -1, inkLeft_, inkRight_};
        LONG run = 0;
        for (LONG x = 0; x < width_; ++x) {
            run = IsPaper(x) ? run + 1 : 0;
            if (run == kPaperRun) {
                span.left = x - kPaperRun + 1;
                break;
            }
        }
        run = 0;
        for (LONG x = width_ - 1; x > span.left; --x) {
            run = IsPaper(x) ? run + 1 : 0;
            if (run == kPaperRun) {
                span.right = x + kPaperRun - 1;
                break;
            }
        }
        return span;
    }

private:
    DibImage* image_ = nullptr;
    const PageBlocks* blocks_ = nullptr;
    const RotationFill* fill_ = nullptr;
    LONG width_ = 0;
    LONG inkLeft_ = 0, inkRight_ = -1;
    GlobalBlock rowBlock_, paperBlock_;
    BYTE* row_ = nullptr;
    BYTE* paper_ = nullptr;
};

// The largest upright rectangle inside the spans of rows 0 to height - 1;
// false when there is none.
bool LargestPaperRect(const RowSpan* spans, LONG height, RECT& best) {
    unsigned long long bestArea = 0;
    for (LONG top = 0; top < height; ++top) {
        LONG left = spans[top].left;
        LONG right = spans[top].right;
        for (LONG bottom = top; bottom < height && left <= right; ++bottom) {
            if (spans[bottom].left > left)
                left = spans[bottom].left;
            if (spans[bottom].right < right)
                right = spans[bottom].right;
            // The span only narrows further down: stop once even the rows
            // left at this width could not beat the best.
            if (left > right || static_cast<unsigned long long>(right - left + 1) *
                                        static_cast<unsigned long long>(height - top) <=
                                    bestArea)
                break;
            unsigned long long area = static_cast<unsigned long long>(right - left + 1) *
                                      static_cast<unsigned long long>(bottom - top + 1);
            if (area > bestArea) {
                bestArea = area;
                best = {left, top, right, bottom};
            }
        }
    }
    return bestArea > 0;
}

// Moves each side of the cut in while its outermost line is not all paper, by
// at most kEdgeCleaning pixels.
bool CleanEdges(PaperRows& rows, RECT& cut) {
    auto rowIsPaper = [&](LONG y) {
        if (!rows.Read(y))
            return false;
        for (LONG x = cut.left; x <= cut.right; ++x)
            if (!rows.IsPaper(x))
                return false;
        return true;
    };
    for (LONG i = 0; i < kEdgeCleaning && cut.top < cut.bottom && !rowIsPaper(cut.top); ++i)
        ++cut.top;
    for (LONG i = 0; i < kEdgeCleaning && cut.top < cut.bottom && !rowIsPaper(cut.bottom); ++i)
        --cut.bottom;
    // Whether column left + i (right - i) holds anything but paper.
    bool leftDirty[kEdgeCleaning] = {};
    bool rightDirty[kEdgeCleaning] = {};
    for (LONG y = cut.top; y <= cut.bottom; ++y) {
        if (!rows.Read(y))
            return false;
        for (LONG i = 0; i < kEdgeCleaning; ++i) {
            leftDirty[i] = leftDirty[i] || !rows.IsPaper(cut.left + i);
            rightDirty[i] = rightDirty[i] || !rows.IsPaper(cut.right - i);
        }
    }
    for (LONG i = 0; i < kEdgeCleaning && leftDirty[i] && cut.left < cut.right; ++i)
        ++cut.left;
    for (LONG i = 0; i < kEdgeCleaning && rightDirty[i] && cut.left < cut.right; ++i)
        --cut.right;
    return true;
}

// The bounding rectangle of the ink of all rows; false when there is none.
bool InkBounds(const RowSpan* spans, LONG height, RECT& ink) {
    bool found = false;
    for (LONG y = 0; y < height; ++y) {
        if (spans[y].inkLeft > spans[y].inkRight)
            continue;
        if (!found) {
            ink = {spans[y].inkLeft, y, spans[y].inkRight, y};
            found = true;
            continue;
        }
        ink.left = spans[y].inkLeft < ink.left ? spans[y].inkLeft : ink.left;
        ink.right = spans[y].inkRight > ink.right ? spans[y].inkRight : ink.right;
        ink.bottom = y;
    }
    return found;
}

void Include(RECT& into, const RECT& r) {
    into.left = r.left < into.left ? r.left : into.left;
    into.top = r.top < into.top ? r.top : into.top;
    into.right = r.right > into.right ? r.right : into.right;
    into.bottom = r.bottom > into.bottom ? r.bottom : into.bottom;
}

// Shrinks the paper rectangle to the ink and margin pixels about it.
void KeepMarginAroundInk(const RECT& ink, LONG margin, RECT& cut) {
    if (ink.left - margin > cut.left)
        cut.left = ink.left - margin;
    if (ink.top - margin > cut.top)
        cut.top = ink.top - margin;
    if (ink.right + margin < cut.right)
        cut.right = ink.right + margin;
    if (ink.bottom + margin < cut.bottom)
        cut.bottom = ink.bottom + margin;
}

// The rectangle of paper, holding all the ink found on the way, and the
// ink's bounds (inked false when there is none); null, or why there is none
// (nothing evidently not paper; memory failing is told by the caller).
const char* FindPaper(DibImage* image, const RotationFill* fill, ProgressFunction progress,
                      RECT& cut, RECT& ink, bool& inked) {
    const LONG height = image->Height();
    PageBlocks blocks;
    if (!blocks.Build(image, fill))
        return kTrimNoEvenPaper;
    if (!blocks.AnyOutside())
        return kTrimNothingBesideThePaper;
    progress(25);
    PaperRows rows;
    GlobalBlock spanBlock;
    RowSpan* spans = reinterpret_cast<RowSpan*>(
        AllocWorkBuffer(spanBlock, kZeroFilled, static_cast<DWORD>(height) * sizeof(RowSpan)));
    if (spans == nullptr || !rows.Init(image, &blocks, fill))
        return kTrimNoPaperRectangle;
    for (LONG y = 0; y < height; ++y) {
        if (!rows.Read(y))
            return kTrimNoPaperRectangle;
        spans[y] = rows.Span();
        progress(static_cast<LONG>(25 + 50ll * y / height));
    }
    if (!LargestPaperRect(spans, height, cut) || cut.right - cut.left < 2 * kEdgeCleaning ||
        !CleanEdges(rows, cut))
        return kTrimNoPaperRectangle;
    inked = InkBounds(spans, height, ink);
    if (inked)
        Include(cut, ink);
    return nullptr;
}

} // namespace

int TrimEdges(DibImage*& image, LONG margin, ProgressFunction progress, RECT* kept,
              const RotationTurn* turn, const char** decline) {
    if (kept != nullptr)
        *kept = {0, 0, image != nullptr ? image->Width() - 1 : -1,
                 image != nullptr ? image->Height() - 1 : -1};
    auto leave = [decline](const char* why) {
        if (decline != nullptr)
            *decline = StorageFailure() != ERROR_SUCCESS ? kTrimNoMemory : why;
        return 0;
    };
    if (image == nullptr || image->Header() == nullptr ||
        (image->Type() != IT_RGB24 && image->Type() != IT_GRAY256))
        return leave(kTrimNotAPage);
    const LONG width = image->Width();
    const LONG height = image->Height();
    if (width < kMinimumSide || height < kMinimumSide)
        return leave(kTrimTooSmall);
    // The fill of a turn before, where it left any in the image.
    RotationFill fillMap;
    const RotationFill* fill = nullptr;
    if (turn != nullptr && TurnDescribes(*turn, image)) {
        if (!fillMap.Build(*turn))
            return leave(kTrimNoMemory);
        fill = fillMap.Any() ? &fillMap : nullptr;
    }
    // The paper's rectangle decides whether there is anything to cut (a
    // photograph, or ink that reaches every border, leaves the page as it
    // is); a margin about the ink then cuts into it, but keeps all the ink.
    RECT cut, ink = {};
    bool inked = false;
    if (const char* why = FindPaper(image, fill, progress, cut, ink, inked))
        return leave(why);
    if (!WidenToInk(image, cut, fill))
        return leave(kTrimNoMemory);
    if (cut.left == 0 && cut.top == 0 && cut.right == width - 1 && cut.bottom == height - 1)
        return leave(kTrimInkEverywhere);
    if (inked && margin >= 0) {
        KeepMarginAroundInk(ink, margin, cut);
        if (!WidenToInk(image, cut, fill))
            return leave(kTrimNoMemory);
    }
    progress(90);
    LONG cutWidth = cut.right - cut.left + 1;
    LONG cutHeight = cut.bottom - cut.top + 1;
    if (cutWidth == width && cutHeight == height)
        return leave(kTrimInkEverywhere);
    if (cutWidth < kMinimumSide || cutHeight < kMinimumSide)
        return leave(kTrimTooSmall);
    DibImage* trimmed = MakeReplacementImage(image, cutWidth, cutHeight);
    if (trimmed == nullptr)
        return leave(kTrimNoMemory);
    if (!image->CopyRectTo(trimmed, 0, 0, &cut)) {
        delete trimmed;
        return leave(kTrimNoMemory);
    }
    ReplaceImage(image, trimmed);
    if (kept != nullptr)
        *kept = cut;
    progress(100);
    return 1;
}
