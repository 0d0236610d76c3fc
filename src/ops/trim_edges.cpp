// The paper is told from what surrounds it by its grey level: the level most
// common among the brighter half of the image's central part, where a scanned
// page lies. A pixel is paper when its level lies near that one and it is not
// the pure white a rotation fills its corners with (unless the paper itself is
// that white). One pass over the rows finds each row's paper span, from the
// first to the last run of kPaperRun paper pixels, so that ink on the page and
// specks in the surround do not move the edges; finding the paper's level
// before it and cleaning the cut's edges after it read rows again. The largest
// upright rectangle inside the rows' paper spans is the cut.
#include "ops/trim_edges.h"

#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/grey_level.h"
#include "ops/replacement_image.h"

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A pixel within this many grey levels of the paper's level is paper.
constexpr int kPaperTolerance = 16;
// Paper at or below this level cannot be pure white: white pixels are fill.
constexpr int kWhiteFillBelow = 248;
// Paper edges are where a run of this many paper pixels begins or ends.
constexpr LONG kPaperRun = 3;
// Ink is this many grey levels darker than the paper.
constexpr int kInkDrop = 48;
// The cut moves in by up to this many pixels on a side while its outermost
// row or column still holds anything but paper: the jagged edge a rotation
// leaves, or a last sliver of surround.
constexpr LONG kEdgeCleaning = 3;
// A cut smaller than this on either side is no page.
constexpr LONG kMinimumSide = 8;

struct RowSpan {
    LONG left, right;       // paper, inclusive; left > right when the row has none
    LONG inkLeft, inkRight; // ink within the paper; inkLeft > inkRight when none
};

void GreyOfRow(const DibImage* image, const BYTE* row, LONG width, BYTE* grey, BYTE* white) {
    if (image->Type() == IT_GRAY256) {
        for (LONG x = 0; x < width; ++x) {
            grey[x] = row[x];
            white[x] = row[x] == 0xFF;
        }
        return;
    }
    for (LONG x = 0; x < width; ++x, row += 3) {
        grey[x] = GreyLevel(row);
        white[x] = row[0] == 0xFF && row[1] == 0xFF && row[2] == 0xFF;
    }
}

class PaperRows {
public:
    bool Init(DibImage* image) {
        image_ = image;
        width_ = image->Width();
        row_ = AllocWorkBuffer(rowBlock_, kZeroFilled, image->RowByteCount());
        grey_ = AllocWorkBuffer(greyBlock_, kZeroFilled, static_cast<DWORD>(width_));
        white_ = AllocWorkBuffer(whiteBlock_, kZeroFilled, static_cast<DWORD>(width_));
        return row_ != nullptr && grey_ != nullptr && white_ != nullptr;
    }

    bool Read(LONG y) {
        if (!image_->ReadRow(y, row_))
            return false;
        GreyOfRow(image_, row_, width_, grey_, white_);
        return true;
    }

    const BYTE* grey() const { return grey_; }

    // The paper level: the most common level of the brighter half of the
    // central part of the image.
    bool FindPaperLevel() {
        unsigned long histogram[256] = {};
        LONG height = image_->Height();
        unsigned long count = 0;
        for (LONG y = height / 4; y < height - height / 4; ++y) {
            if (!Read(y))
                return false;
            for (LONG x = width_ / 4; x < width_ - width_ / 4; ++x, ++count)
                ++histogram[grey_[x]];
        }
        unsigned long seen = 0;
        int median = 0;
        while (median < 255 && (seen += histogram[median]) < count / 2)
            ++median;
        level_ = median;
        for (int v = median; v < 256; ++v)
            if (histogram[v] > histogram[level_])
                level_ = v;
        return count > 0;
    }

    bool IsPaper(LONG x) const {
        int difference = grey_[x] - level_;
        if (difference < -kPaperTolerance || difference > kPaperTolerance)
            return false;
        return !(white_[x] && level_ < kWhiteFillBelow);
    }

    RowSpan Span() const {
        RowSpan span = {width_, -1, width_, -1};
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
        for (LONG x = span.left; x <= span.right; ++x)
            if (grey_[x] + kInkDrop <= level_) {
                if (span.inkLeft > x)
                    span.inkLeft = x;
                span.inkRight = x;
            }
        return span;
    }

private:
    DibImage* image_ = nullptr;
    LONG width_ = 0;
    int level_ = 0;
    GlobalBlock rowBlock_, greyBlock_, whiteBlock_;
    BYTE* row_ = nullptr;
    BYTE* grey_ = nullptr;
    BYTE* white_ = nullptr;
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

// Shrinks the paper rectangle to the ink on it and margin pixels about it.
void KeepMarginAroundInk(const RowSpan* spans, LONG margin, RECT& cut) {
    RECT ink = {cut.right + 1, cut.bottom + 1, cut.left - 1, cut.top - 1};
    for (LONG y = cut.top; y <= cut.bottom; ++y) {
        LONG left = spans[y].inkLeft > cut.left ? spans[y].inkLeft : cut.left;
        LONG right = spans[y].inkRight < cut.right ? spans[y].inkRight : cut.right;
        if (left > right)
            continue;
        if (ink.left > left)
            ink.left = left;
        if (ink.right < right)
            ink.right = right;
        if (ink.top > y)
            ink.top = y;
        ink.bottom = y;
    }
    if (ink.left > ink.right)
        return;
    if (ink.left - margin > cut.left)
        cut.left = ink.left - margin;
    if (ink.top - margin > cut.top)
        cut.top = ink.top - margin;
    if (ink.right + margin < cut.right)
        cut.right = ink.right + margin;
    if (ink.bottom + margin < cut.bottom)
        cut.bottom = ink.bottom + margin;
}

} // namespace

int TrimEdges(DibImage*& image, LONG margin, ProgressFunction progress, RECT* kept) {
    if (kept != nullptr)
        *kept = {0, 0, image != nullptr ? image->Width() - 1 : -1,
                 image != nullptr ? image->Height() - 1 : -1};
    if (image == nullptr || image->Header() == nullptr ||
        (image->Type() != IT_RGB24 && image->Type() != IT_GRAY256))
        return 0;
    LONG width = image->Width();
    LONG height = image->Height();
    if (width < kMinimumSide || height < kMinimumSide)
        return 0;
    RECT cut;
    {
        PaperRows rows;
        GlobalBlock spanBlock;
        BYTE* spanBytes =
            AllocWorkBuffer(spanBlock, kZeroFilled, static_cast<DWORD>(height) * sizeof(RowSpan));
        if (spanBytes == nullptr || !rows.Init(image) || !rows.FindPaperLevel())
            return 0;
        progress(10);
        RowSpan* spans = reinterpret_cast<RowSpan*>(spanBytes);
        for (LONG y = 0; y < height; ++y) {
            if (!rows.Read(y))
                return 0;
            spans[y] = rows.Span();
            progress(static_cast<LONG>(10 + 80ll * y / height));
        }
        if (!LargestPaperRect(spans, height, cut) || cut.right - cut.left < 2 * kEdgeCleaning ||
            !CleanEdges(rows, cut))
            return 0;
        if (margin >= 0)
            KeepMarginAroundInk(spans, margin, cut);
    }
    progress(90);
    LONG cutWidth = cut.right - cut.left + 1;
    LONG cutHeight = cut.bottom - cut.top + 1;
    if (cutWidth < kMinimumSide || cutHeight < kMinimumSide ||
        (cutWidth == width && cutHeight == height))
        return 0;
    DibImage* trimmed = MakeReplacementImage(image, cutWidth, cutHeight);
    if (trimmed == nullptr)
        return 0;
    if (!image->CopyRectTo(trimmed, 0, 0, &cut)) {
        delete trimmed;
        return 0;
    }
    ReplaceImage(image, trimmed);
    if (kept != nullptr)
        *kept = cut;
    progress(100);
    return 1;
}
