// Content skew by projection profiles. Text lines and rules are long runs of
// ink that share one direction; shearing the page vertically by the right
// angle lines every one of them up with the rows, so that the count of ink
// pixels per row changes abruptly at each line's top and bottom. The score of
// an angle is the sum of the squared differences of neighbouring row counts of
// the sheared page: it peaks sharply at the lines' angle and stays low and
// flat for pictures, noise and blank paper: the confidence figure is the share
// by which the peak stands above the scores a degree to either side of it and
// above the median of the sweep. Projection profiles were chosen over a Hough transform or
// nearest-neighbour line fits because they need no segmentation into letters,
// use every ink pixel, cost one pass over the ink per angle with integer
// arithmetic only, and give the same result on every target.
//
// The page is read once, row by row, into a grey copy reduced by box averages
// to at most kMaxFinePixels (a bounded work buffer, whatever the page's size),
// binarised at the grey level that best splits its histogram (Otsu's
// criterion). A second, coarser copy (an OR of blocks of the fine one) takes
// the sweep over the whole range in half degrees and its refinement to a
// tenth; the fine copy then refines to hundredths of a degree, and a parabola
// fitted to the scores of the hundredths about the best one places the peak
// between them. Each angle is scored once.
// Angles are whole hundredths of a degree while searching, and their tangents
// come from a series in plain double arithmetic, so both targets search the
// same angles and find the same one.
#include "ops/deskew/content_skew.h"

#include <cstdint>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/angle_units.h"
#include "ops/grey_level.h"

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Search range and steps, in hundredths of a degree.
constexpr int kRange = 1500;
constexpr int kSweepStep = 50;
constexpr int kCoarseStep = 10;
constexpr int kFineStep = 5;
constexpr int kFineSpan = 15;
constexpr int kFinalSpan = 4;
// The parabola that places the peak is fitted to this many hundredths either
// side of the best one.
constexpr int kFit = 4;
// Where the confidence compares the peak with its surroundings.
constexpr int kShoulder = 100;

// Upper bound on the pixels of the fine copy (an A4 page at about 115 dpi).
constexpr unsigned long kMaxFinePixels = 1300000;
// The coarse copy is at most this wide.
constexpr LONG kMaxCoarseWidth = 512;
// A coarse picture lower than this (of a page far wider than high) has no
// lines to sweep.
constexpr LONG kMinimumCoarseSide = 8;
// Smallest page measured, in pixels per side.
constexpr LONG kMinimumSide = 16;
// Ink and paper must differ by this many grey levels on average, or the page
// counts as blank.
constexpr double kMinimumContrast = 48.0;
// Fewer ink pixels than this fraction of the fine copy (or than
// kMinimumInkPixels) hold no lines worth measuring.
constexpr double kMinimumInkShare = 0.0005;
constexpr unsigned long kMinimumInkPixels = 64;

constexpr double kRadiansPerHundredth = kRadiansPerDegree / 100.0;

// tan(k / 100 degrees) for |k| <= kRange, from the series of sine and cosine:
// only additions, multiplications and one division, so the value is the same
// wherever doubles are IEEE doubles.
double TanOfHundredths(int k) {
    double x = k * kRadiansPerHundredth;
    double x2 = x * x;
    double sine = x;
    double cosine = 1.0;
    double termS = x;
    double termC = 1.0;
    for (int n = 1; n <= 8; ++n) {
        termS = -termS * x2 / ((2.0 * n) * (2.0 * n + 1.0));
        termC = -termC * x2 / ((2.0 * n - 1.0) * (2.0 * n));
        sine += termS;
        cosine += termC;
    }
    return sine / cosine;
}

// A binary picture, one bit per pixel, 32 to a word, rows from the top.
struct BitPicture {
    LONG width = 0;
    LONG height = 0;
    LONG words = 0; // per row
    uint32_t* bits = nullptr;

    const uint32_t* Row(LONG y) const {
        return bits + static_cast<size_t>(y) * static_cast<size_t>(words);
    }
    uint32_t* Row(LONG y) { return bits + static_cast<size_t>(y) * static_cast<size_t>(words); }
};

DWORD PictureBytes(LONG width, LONG height) {
    return static_cast<DWORD>(static_cast<DWORD>((width + 31) / 32) * 4u *
                              static_cast<DWORD>(height));
}

bool AllocPicture(GlobalBlock& block, BitPicture& picture, LONG width, LONG height) {
    BYTE* bytes = AllocWorkBuffer(block, kZeroFilled, PictureBytes(width, height));
    if (bytes == nullptr)
        return false;
    picture.width = width;
    picture.height = height;
    picture.words = (width + 31) / 32;
    picture.bits = reinterpret_cast<uint32_t*>(bytes);
    return true;
}

int LowestSetBit(uint32_t word) {
    return __builtin_ctz(word);
}

// Scores angles on one binary picture. The shear moves the ink pixel (x, y)
// to row y - round((x - width / 2) x tan) of a profile padded for the largest
// angle; the tangent is held in 16.16 fixed point.
class ProfileScorer {
public:
    bool Init(const BitPicture& picture) {
        picture_ = &picture;
        LONG half = picture.width / 2;
        // tan(15 degrees) < 0.268, so no shift exceeds 0.268 x half + 1.
        pad_ = static_cast<LONG>(half * 0.268) + 2;
        bins_ = picture.height + 2 * pad_;
        ramp_ = picture.height / 8 > 1 ? picture.height / 8 : 1;
        BYTE* shifts = AllocWorkBuffer(shiftBlock_, kZeroFilled,
                                       static_cast<DWORD>(picture.width) * sizeof(int32_t));
        BYTE* counts =
            AllocWorkBuffer(countBlock_, kZeroFilled, static_cast<DWORD>(bins_) * sizeof(int32_t));
        BYTE* known = AllocWorkBuffer(knownBlock_, kZeroFilled,
                                      static_cast<DWORD>(2 * kRange + 1) * sizeof(uint64_t));
        if (shifts == nullptr || counts == nullptr || known == nullptr)
            return false;
        shifts_ = reinterpret_cast<int32_t*>(shifts);
        counts_ = reinterpret_cast<int32_t*>(counts);
        known_ = reinterpret_cast<uint64_t*>(known);
        return true;
    }

    // The score of the angle k / 100 degrees, |k| <= kRange; each angle is
    // scored once.
    uint64_t Score(int k) {
        uint64_t& known = known_[k + kRange];
        if (known == 0)
            known = Compute(k) + 1;
        return known - 1;
    }

private:
    uint64_t Compute(int k) {
        const BitPicture& p = *picture_;
        int64_t tangent =
            static_cast<int64_t>(TanOfHundredths(k) * 65536.0 + (k >= 0 ? 0.5 : -0.5));
        int64_t position = -static_cast<int64_t>(p.width / 2) * tangent + 32768;
        for (LONG x = 0; x < p.width; ++x, position += tangent)
            shifts_[x] = pad_ - static_cast<int32_t>(position >> 16);
        std::memset(counts_, 0, static_cast<size_t>(bins_) * sizeof(int32_t));
        for (LONG y = 0; y < p.height; ++y) {
            const uint32_t* row = p.Row(y);
            int32_t* counts = counts_ + y;
            const int32_t weight = RowWeight(y);
            for (LONG w = 0; w < p.words; ++w) {
                uint32_t word = row[w];
                const int32_t* shifts = shifts_ + 32 * w;
                while (word != 0) {
                    counts[shifts[LowestSetBit(word)]] += weight;
                    word &= word - 1;
                }
            }
        }
        uint64_t score = 0;
        for (LONG i = 1; i < bins_; ++i) {
            int64_t step = static_cast<int64_t>(counts_[i]) - counts_[i - 1];
            score += static_cast<uint64_t>(step * step);
        }
        return score;
    }

    // Rows near the picture's top and bottom weigh less, rising linearly over
    // an eighth of its height: ink that runs on past the picture's edge (a
    // dark surround, a photo) would otherwise end in a step at angle 0 and
    // pass for a line there.
    int32_t RowWeight(LONG y) const {
        LONG fromEdge = y < picture_->height - 1 - y ? y : picture_->height - 1 - y;
        return static_cast<int32_t>(fromEdge + 1 < ramp_ ? fromEdge + 1 : ramp_);
    }

    const BitPicture* picture_ = nullptr;
    LONG ramp_ = 1;
    LONG pad_ = 0;
    LONG bins_ = 0;
    GlobalBlock shiftBlock_;
    GlobalBlock countBlock_;
    GlobalBlock knownBlock_;
    int32_t* shifts_ = nullptr;
    int32_t* counts_ = nullptr;
    // Scores of the angles met so far, plus 1; 0 for one not yet scored.
    uint64_t* known_ = nullptr;
};

// The best of the angles centre - span to centre + span in steps, within the
// range; ties go to the angle nearer 0. Its score goes to *best, and every
// score in order to scores when given (2 x span / step + 1 of them).
int BestAngle(ProfileScorer& scorer, int centre, int span, int step, uint64_t* best,
              uint64_t* scores = nullptr) {
    int bestK = centre;
    uint64_t bestScore = 0;
    bool first = true;
    for (int k = centre - span; k <= centre + span; k += step) {
        if (k < -kRange || k > kRange)
            continue;
        uint64_t s = scorer.Score(k);
        if (scores != nullptr)
            *scores++ = s;
        bool nearer = (k < 0 ? -k : k) < (bestK < 0 ? -bestK : bestK);
        if (first || s > bestScore || (s == bestScore && nearer)) {
            bestK = k;
            bestScore = s;
            first = false;
        }
    }
    *best = bestScore;
    return bestK;
}

// Where between the hundredths about best the peak lies, in hundredths: the
// top of the parabola fitted by least squares to the scores of best - kFit to
// best + kFit. best itself when the fit has no top there.
double PeakBetweenHundredths(ProfileScorer& scorer, int best) {
    double n = 0, st2 = 0, st4 = 0, sy = 0, sty = 0, st2y = 0;
    for (int t = -kFit; t <= kFit; ++t) {
        int k = best + t;
        if (k < -kRange || k > kRange)
            continue;
        double y = static_cast<double>(scorer.Score(k));
        double t2 = static_cast<double>(t) * t;
        n += 1;
        st2 += t2;
        st4 += t2 * t2;
        sy += y;
        sty += t * y;
        st2y += t2 * y;
    }
    // With the points symmetric about best the odd sums of t vanish; near the
    // end of the range they are not, and best is kept.
    if (n != 2 * kFit + 1)
        return best;
    double slope = sty / st2;
    double curvature = (st2y - st2 / n * sy) / (st4 - st2 * st2 / n);
    if (curvature >= 0)
        return best;
    double offset = -slope / (2 * curvature);
    return offset > -1 && offset < 1 ? best + offset : best;
}

// Grey levels of a 24-bit row as luminance.
void GreyOfRow(const BYTE* row, LONG width, BYTE* grey) {
    for (LONG x = 0; x < width; ++x, row += 3)
        grey[x] = GreyLevel(row);
}

// Adds the grey levels of one image row to the sums of its blocks of factor
// columns.
void AddToSums(const BYTE* grey, LONG factor, LONG width, uint32_t* sums) {
    if (factor == 1) {
        for (LONG x = 0; x < width; ++x)
            sums[x] += grey[x];
    } else if (factor == 2) {
        for (LONG x = 0; x < width; ++x)
            sums[x] += static_cast<uint32_t>(grey[2 * x]) + grey[2 * x + 1];
    } else if (factor == 3) {
        for (LONG x = 0; x < width; ++x)
            sums[x] += static_cast<uint32_t>(grey[3 * x]) + grey[3 * x + 1] + grey[3 * x + 2];
    } else if (factor == 4) {
        for (LONG x = 0; x < width; ++x)
            sums[x] += static_cast<uint32_t>(grey[4 * x]) + grey[4 * x + 1] + grey[4 * x + 2] +
                       grey[4 * x + 3];
    } else {
        for (LONG x = 0; x < width; ++x, grey += factor)
            for (LONG i = 0; i < factor; ++i)
                sums[x] += grey[i];
    }
}

// Reads the image into a grey copy reduced by factor in both directions (box
// averages; the last partial block of each direction is left out), and the
// histogram of the copy.
bool ReadReducedGrey(DibImage* image, LONG factor, LONG width, LONG height, BYTE* out,
                     unsigned long (&histogram)[256]) {
    LONG imageWidth = image->Width();
    GlobalBlock rowBlock, greyBlock, sumBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, kZeroFilled, image->RowByteCount());
    BYTE* grey = image->Type() == IT_GRAY256
                     ? row
                     : AllocWorkBuffer(greyBlock, kZeroFilled, static_cast<DWORD>(imageWidth));
    BYTE* sumBytes =
        AllocWorkBuffer(sumBlock, kZeroFilled, static_cast<DWORD>(width) * sizeof(uint32_t));
    if (row == nullptr || grey == nullptr || sumBytes == nullptr)
        return false;
    uint32_t* sums = reinterpret_cast<uint32_t*>(sumBytes);
    // The mean of a block by a multiplication: sum x 2^24 / area, rounded.
    const uint64_t area = static_cast<uint64_t>(factor) * static_cast<uint64_t>(factor);
    const uint64_t reciprocal = ((1ull << 24) + area / 2) / area;
    unsigned long partial[4][256] = {};
    for (LONG y = 0; y < height; ++y) {
        std::memset(sums, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        for (LONG j = 0; j < factor; ++j) {
            if (!image->ReadRow(y * factor + j, row))
                return false;
            if (grey != row)
                GreyOfRow(row, imageWidth, grey);
            AddToSums(grey, factor, width, sums);
        }
        BYTE* line = out + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (LONG x = 0; x < width; ++x) {
            uint64_t mean = (sums[x] * reciprocal + (1ull << 23)) >> 24;
            line[x] = static_cast<BYTE>(mean > 255 ? 255 : mean);
        }
        // Four histograms in turn, so that a run of one level does not wait
        // on its own count.
        LONG x = 0;
        for (; x + 4 <= width; x += 4)
            for (int i = 0; i < 4; ++i)
                ++partial[i][line[x + i]];
        for (; x < width; ++x)
            ++partial[0][line[x]];
    }
    for (int v = 0; v < 256; ++v)
        histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
    return true;
}

// The level that best splits the histogram into ink (at or below it) and
// paper; false when the two classes' means lie less than kMinimumContrast
// apart or one class is empty.
bool InkThreshold(const unsigned long (&histogram)[256], int& threshold) {
    double total = 0, weighted = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        weighted += static_cast<double>(i) * histogram[i];
    }
    double below = 0, belowWeighted = 0, bestSpread = -1;
    double bestGap = 0;
    for (int t = 0; t < 255; ++t) {
        below += histogram[t];
        belowWeighted += static_cast<double>(t) * histogram[t];
        double above = total - below;
        if (below == 0 || above == 0)
            continue;
        double inkMean = belowWeighted / below;
        double paperMean = (weighted - belowWeighted) / above;
        double gap = paperMean - inkMean;
        double spread = below * above * gap * gap;
        if (spread > bestSpread) {
            bestSpread = spread;
            threshold = t;
            bestGap = gap;
        }
    }
    return bestSpread > 0 && bestGap >= kMinimumContrast;
}

// Ink into the fine picture; its count.
unsigned long Binarise(const BYTE* grey, int threshold, BitPicture& picture) {
    unsigned long ink = 0;
    for (LONG y = 0; y < picture.height; ++y) {
        const BYTE* line = grey + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        uint32_t* bits = picture.Row(y);
        for (LONG w = 0; w < picture.words; ++w) {
            LONG end = 32 * w + 32 < picture.width ? 32 * w + 32 : picture.width;
            uint32_t word = 0;
            for (LONG x = 32 * w; x < end; ++x)
                word |= static_cast<uint32_t>(line[x] <= threshold) << (x % 32);
            bits[w] = word;
            ink += static_cast<unsigned long>(__builtin_popcount(word));
        }
    }
    return ink;
}

// The coarse picture: a pixel is ink when any pixel of its factor x factor
// block of the fine picture is.
void ReduceByOr(const BitPicture& fine, LONG factor, BitPicture& coarse) {
    for (LONG y = 0; y < coarse.height; ++y) {
        uint32_t* out = coarse.Row(y);
        for (LONG j = 0; j < factor; ++j) {
            const uint32_t* in = fine.Row(y * factor + j);
            for (LONG w = 0; w < fine.words; ++w) {
                uint32_t word = in[w];
                while (word != 0) {
                    LONG x = (32 * w + LowestSetBit(word)) / factor;
                    if (x < coarse.width)
                        out[x / 32] |= 1u << (x % 32);
                    word &= word - 1;
                }
            }
        }
    }
}

// The median of the values; values is reordered.
uint64_t Median(uint64_t* values, int count) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && values[j] < values[j - 1]; --j) {
            uint64_t t = values[j];
            values[j] = values[j - 1];
            values[j - 1] = t;
        }
    return values[count / 2];
}

} // namespace

ContentSkew MeasureContentSkew(DibImage* image) {
    const ContentSkew none = {0.0, 0.0};
    if (image == nullptr || image->Header() == nullptr ||
        (image->Type() != IT_RGB24 && image->Type() != IT_GRAY256))
        return none;
    LONG width = image->Width();
    LONG height = image->Height();
    if (width < kMinimumSide || height < kMinimumSide)
        return none;

    LONG factor = 1;
    while (static_cast<unsigned long long>(width / factor) *
               static_cast<unsigned long long>(height / factor) >
           kMaxFinePixels)
        ++factor;
    LONG fineWidth = width / factor;
    LONG fineHeight = height / factor;

    BitPicture fine;
    GlobalBlock fineBlock;
    unsigned long ink = 0;
    {
        GlobalBlock greyBlock;
        BYTE* grey = AllocWorkBuffer(
            greyBlock, kZeroFilled, static_cast<DWORD>(fineWidth) * static_cast<DWORD>(fineHeight));
        unsigned long histogram[256] = {};
        if (grey == nullptr ||
            !ReadReducedGrey(image, factor, fineWidth, fineHeight, grey, histogram))
            return none;
        int threshold = 0;
        if (!InkThreshold(histogram, threshold))
            return none;
        if (!AllocPicture(fineBlock, fine, fineWidth, fineHeight))
            return none;
        ink = Binarise(grey, threshold, fine);
    }
    if (ink < kMinimumInkPixels ||
        ink < kMinimumInkShare * static_cast<double>(fineWidth) * static_cast<double>(fineHeight))
        return none;

    LONG coarseFactor = (fineWidth + kMaxCoarseWidth - 1) / kMaxCoarseWidth;
    BitPicture coarse;
    GlobalBlock coarseBlock;
    if (fineHeight / coarseFactor < kMinimumCoarseSide ||
        !AllocPicture(coarseBlock, coarse, fineWidth / coarseFactor, fineHeight / coarseFactor))
        return none;
    ReduceByOr(fine, coarseFactor, coarse);

    // The sweep over the whole range on the coarse picture.
    ProfileScorer coarseScorer;
    if (!coarseScorer.Init(coarse))
        return none;
    constexpr int kSweepCount = 2 * kRange / kSweepStep + 1;
    uint64_t sweep[kSweepCount];
    uint64_t sweepScore = 0;
    int sweepBest = BestAngle(coarseScorer, 0, kRange, kSweepStep, &sweepScore, sweep);
    uint64_t coarseScore = 0;
    int coarseBest = BestAngle(coarseScorer, sweepBest, kSweepStep, kCoarseStep, &coarseScore);
    uint64_t base = Median(sweep, kSweepCount);

    // Refinement on the fine picture.
    ProfileScorer fineScorer;
    if (!fineScorer.Init(fine))
        return none;
    uint64_t fineScore = 0;
    int fineBest = BestAngle(fineScorer, coarseBest, kFineSpan, kFineStep, &fineScore);
    int best = BestAngle(fineScorer, fineBest, kFinalSpan, 1, &fineScore);

    double angle = PeakBetweenHundredths(fineScorer, best) / 100.0;

    ContentSkew result = {angle, 0.0};
    // A peak at the end of the range may belong to lines beyond it.
    if (coarseBest <= -kRange + kSweepStep || coarseBest >= kRange - kSweepStep)
        return result;
    // The peak against the scores a degree either side of it and the median
    // of the sweep: lines give a narrow peak far above both, pictures a broad
    // hump that hardly falls off.
    uint64_t side = base;
    for (int k : {coarseBest - kShoulder, coarseBest + kShoulder}) {
        uint64_t s = coarseScorer.Score(k < -kRange ? -kRange : (k > kRange ? kRange : k));
        if (s > side)
            side = s;
    }
    if (side < coarseScore)
        result.confidence =
            static_cast<double>(coarseScore - side) / static_cast<double>(coarseScore);
    return result;
}
