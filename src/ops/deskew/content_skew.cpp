// Content skew by projection profiles. Text lines and rules are long runs of
// ink that share one direction; shearing the page vertically by the right
// angle lines every one of them up with the rows, so that the count of ink
// pixels per row changes abruptly at each line's top and bottom. The score of
// an angle is the sum of the squared differences of neighbouring row counts of
// the sheared page: it peaks sharply at the lines' angle and stays low and
// flat for pictures, noise and blank paper. Projection profiles were chosen
// over a Hough transform or nearest-neighbour line fits because they need no
// segmentation into letters, use every ink pixel, cost one pass over the ink
// per angle with integer arithmetic only, and give the same result on every
// target.
//
// The page is read once for the channel with the most contrast (a sample of
// its rows, see contrast_channel.h) and once, row by row, into a copy in that
// channel reduced by box averages to at most kMaxFinePixels (a bounded work
// buffer, whatever the page's size), binarised at the level that best splits
// its histogram (Otsu's criterion). A second, coarser copy (an OR of blocks of
// the fine one) takes the sweep over every skew a scan can have, +-45 degrees
// in half degrees, and its refinement to a tenth; the fine copy then refines
// to hundredths of a degree, and a parabola fitted to the scores of the
// hundredths about the best one places the peak between them.
//
// The confidence: the peak's prominence over the sweep's median times the
// share of it lost two degrees to either side, heard against the page's parts.
// The same pass that scores the whole coarse picture scores its three bands
// of rows and its two columns; a part that peaks clearly elsewhere and hardly
// bears out the page's angle (a hatched figure, a second sheet, a picture's
// edge) leaves no confidence, and so does a page where no two bands and not
// both columns bear the angle out. A peak at the end of the range is no
// evidence, nor is a page with more ink than paper.
//
// A profile is counted ink pixel by ink pixel, or, where ink covers much of a
// copy, column by column: the copy held a byte a pixel (its row's weight or
// 0), each column's bytes added in vectors to the counts at its shift. Both
// give the same sums.
//
// Angles are whole hundredths of a degree while searching, and their tangents
// come from a series in plain double arithmetic, so both targets search the
// same angles and find the same one.
#include "ops/deskew/content_skew.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/work_buffer.h"
#include "ops/angle_units.h"
#include "ops/deskew/contrast_channel.h"

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Search range and steps, in hundredths of a degree.
constexpr int kRange = 4500;
constexpr int kSweepStep = 50;
constexpr int kSweepCount = 2 * kRange / kSweepStep + 1;
constexpr int kCoarseStep = 10;
constexpr int kFineStep = 5;
constexpr int kFineSpan = 15;
constexpr int kFinalSpan = 4;
// The parabola that places the peak is fitted to this many hundredths either
// side of the best one.
constexpr int kFit = 4;

// The coarse picture's parts, each scored on its own in the same pass: bands
// of rows and columns of words.
constexpr int kBands = 3;
constexpr int kColumns = 2;
// The scores of one angle: the whole picture, each band, each column.
constexpr int kParts = 1 + kBands + kColumns;

// The sweep compares a peak with the scores this many steps (two degrees)
// to either side.
constexpr int kShoulderSteps = 200 / kSweepStep;
// A part of the page is heard when it holds this share of the ink. It
// contradicts the whole page's angle when its own peak reaches kContradiction
// and it keeps less than kContradictingSupport of that peak's height at the
// angle; it agrees when its own peak reaches kAgreeingConfidence and it keeps
// kAgreeingSupport of its height there.
constexpr double kPartInk = 0.15;
constexpr double kContradiction = 0.5;
constexpr double kContradictingSupport = 0.3;
constexpr double kAgreeingConfidence = 0.3;
constexpr double kAgreeingSupport = 0.7;
// A page whose ink covers more than this share of it is a picture or a dark
// ground, not lines on paper.
constexpr double kMaximumInkShare = 0.5;
// A fine angle below this (hundredths) whose direction the coarse search
// does not see is taken as level.
constexpr int kUnseenTurn = 15;

// Counting the profiles over the picture's columns: the heaviest row weight
// a column's byte holds, and the share of ink (one pixel in this many) from
// which counting every pixel in vectors is quicker than counting the ink
// pixels one at a time.
constexpr LONG kMostColumnWeight = 255;
constexpr unsigned long long kColumnsInkShare = 6;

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
constexpr double kMinimumContrast = 24.0;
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

// The sum of the squared differences of neighbouring counts.
uint64_t ProfileScore(const int32_t* counts, LONG bins) {
    uint64_t score = 0;
    for (LONG i = 1; i < bins; ++i) {
        int64_t step = static_cast<int64_t>(counts[i]) - counts[i - 1];
        score += static_cast<uint64_t>(step * step);
    }
    return score;
}

// Scores angles on one binary picture, split into bands x columns tiles whose
// profiles share one row space, so that the profile of a band, a column or
// the whole picture is the sum of its tiles'. The shear moves the ink pixel
// (x, y) to row y - round((x - width / 2) x tan) of a profile padded for the
// largest angle; the tangent is held in 16.16 fixed point.
class ProfileScorer {
public:
    bool Init(const BitPicture& picture, int bands, int columns) {
        picture_ = &picture;
        bands_ = bands;
        columns_ = columns;
        LONG half = picture.width / 2;
        // tan(45 degrees) = 1, so no shift exceeds half + 1.
        pad_ = half + 2;
        bins_ = picture.height + 2 * pad_;
        splitWord_ = columns > 1 ? picture.words / 2 : picture.words;
        const int tiles = bands * columns;
        LONG heaviest = 0;
        BYTE* shifts = AllocWorkBuffer(shiftBlock_, kZeroFilled,
                                       static_cast<DWORD>(picture.width) * sizeof(int32_t));
        BYTE* counts = AllocWorkBuffer(countBlock_, kZeroFilled,
                                       static_cast<DWORD>(bins_) * (tiles + 1) * sizeof(int32_t));
        BYTE* rows = AllocWorkBuffer(rowBlock_, kZeroFilled,
                                     static_cast<DWORD>(picture.height) * 2 * sizeof(int32_t));
        if (shifts == nullptr || counts == nullptr || rows == nullptr)
            return false;
        shifts_ = reinterpret_cast<int32_t*>(shifts);
        counts_ = reinterpret_cast<int32_t*>(counts);
        rowWeight_ = reinterpret_cast<int32_t*>(rows);
        rowBand_ = rowWeight_ + picture.height;
        // Rows near a band's top and bottom weigh less, rising linearly over
        // an eighth of its height: ink that runs on past the band's edge (a
        // dark surround, a photo) would otherwise end in a step at angle 0
        // and pass for a line there.
        for (int b = 0; b < bands; ++b) {
            LONG top = picture.height * b / bands;
            LONG bottom = picture.height * (b + 1) / bands;
            LONG ramp = (bottom - top) / 8 > 1 ? (bottom - top) / 8 : 1;
            for (LONG y = top; y < bottom; ++y) {
                LONG fromEdge = y - top < bottom - 1 - y ? y - top : bottom - 1 - y;
                rowWeight_[y] = static_cast<int32_t>(fromEdge + 1 < ramp ? fromEdge + 1 : ramp);
                rowBand_[y] = b;
            }
            bandTop_[b] = top;
            heaviest = ramp > heaviest ? ramp : heaviest;
        }
        bandTop_[bands] = picture.height;
        heaviest_ = heaviest;
        return true;
    }

    // Counts the profiles column by column from now on where the counting
    // asks for it and the memory can be had; taken after every buffer the
    // measurement needs, which it would otherwise keep from them.
    void ChooseCounting(ProfileCounting counting) {
        if (counting != ProfileCounting::InkPixels && heaviest_ <= kMostColumnWeight &&
            (counting == ProfileCounting::Columns || ColumnsPay(*picture_)))
            TakeColumns(*picture_);
    }

    // The score of the whole picture at the angle k / 100 degrees,
    // |k| <= kRange; the searches' angles are scored once each.
    uint64_t Score(int k) {
        for (int i = 0; i < knownCount_; ++i)
            if (knownAngle_[i] == k)
                return knownScore_[i];
        Accumulate(k);
        uint64_t score = WholeScore();
        if (knownCount_ < kKnownSlots) {
            knownAngle_[knownCount_] = k;
            knownScore_[knownCount_++] = score;
        }
        return score;
    }

    // The scores of the whole picture, each band and each column at k; the
    // checks' angles are scored once each.
    const uint64_t* Parts(int k) {
        for (int i = 0; i < partsCount_; ++i)
            if (partsAngle_[i] == k)
                return partsScores_[i];
        int slot = partsCount_ < kKnownSlots ? partsCount_++ : kKnownSlots;
        partsAngle_[slot] = k;
        PartScores(k, partsScores_[slot]);
        return partsScores_[slot];
    }

    // The same without keeping them, into scores (kParts of them).
    void PartScores(int k, uint64_t* scores) {
        Accumulate(k);
        const LONG bins = bins_;
        int32_t* sum = counts_ + static_cast<size_t>(bins) * bands_ * columns_;
        scores[0] = WholeScore();
        for (int b = 0; b < bands_; ++b) {
            std::memcpy(sum, Tile(b, 0), static_cast<size_t>(bins) * sizeof(int32_t));
            for (int c = 1; c < columns_; ++c)
                Add(sum, Tile(b, c));
            scores[1 + b] = ProfileScore(sum, bins);
        }
        for (int c = 0; c < columns_; ++c) {
            std::memcpy(sum, Tile(0, c), static_cast<size_t>(bins) * sizeof(int32_t));
            for (int b = 1; b < bands_; ++b)
                Add(sum, Tile(b, c));
            scores[1 + bands_ + c] = ProfileScore(sum, bins);
        }
    }

private:
    int32_t* Tile(int band, int column) const {
        return counts_ + static_cast<size_t>(bins_) * (band * columns_ + column);
    }

    void Add(int32_t* sum, const int32_t* tile) const {
        for (LONG i = 0; i < bins_; ++i)
            sum[i] += tile[i];
    }

    uint64_t WholeScore() {
        const int tiles = bands_ * columns_;
        if (tiles == 1)
            return ProfileScore(counts_, bins_);
        int32_t* sum = counts_ + static_cast<size_t>(bins_) * tiles;
        std::memcpy(sum, counts_, static_cast<size_t>(bins_) * sizeof(int32_t));
        for (int t = 1; t < tiles; ++t)
            Add(sum, counts_ + static_cast<size_t>(bins_) * t);
        return ProfileScore(sum, bins_);
    }

    // Whether counting every pixel of the columns in vectors is quicker than
    // counting the ink pixels one at a time: where ink covers more than a
    // kColumnsInkShare-th of the picture.
    static bool ColumnsPay(const BitPicture& picture) {
        unsigned long long ink = 0;
        for (LONG y = 0; y < picture.height; ++y)
            for (LONG w = 0; w < picture.words; ++w)
                ink += static_cast<unsigned long long>(__builtin_popcount(picture.Row(y)[w]));
        return ink * kColumnsInkShare >
               static_cast<unsigned long long>(picture.width) * picture.height;
    }

    // The picture column by column, each pixel its row's weight where it is
    // ink and 0 elsewhere; none without the memory for it.
    void TakeColumns(const BitPicture& picture) {
        const DWORD bytes = static_cast<DWORD>(picture.width) * static_cast<DWORD>(picture.height);
        BYTE* columns = AllocOptionalBuffer(columnBlock_, kZeroFilled, bytes);
        if (columns == nullptr)
            return;
        for (LONG y = 0; y < picture.height; ++y) {
            const uint32_t* row = picture.Row(y);
            const BYTE weight = static_cast<BYTE>(rowWeight_[y]);
            for (LONG w = 0; w < picture.words; ++w)
                for (uint32_t word = row[w]; word != 0; word &= word - 1) {
                    const LONG x = 32 * w + LowestSetBit(word);
                    columns[static_cast<size_t>(x) * picture.height + y] = weight;
                }
        }
        columnWeights_ = columns;
    }

    // Adds the column's n weights to n counts.
    static void AddColumn(const BYTE* weights, LONG n, int32_t* counts) {
        LONG i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
            const __m128i low = _mm_unpacklo_epi8(v, zero);
            const __m128i high = _mm_unpackhi_epi8(v, zero);
            const __m128i parts[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                      _mm_unpacklo_epi16(high, zero),
                                      _mm_unpackhi_epi16(high, zero)};
            for (int q = 0; q < 4; ++q) {
                __m128i* at = reinterpret_cast<__m128i*>(counts + i + 4 * q);
                _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), parts[q]));
            }
        }
#endif
        for (; i < n; ++i)
            counts[i] += weights[i];
    }

    // The counts of every column's pixels, each column's bands into its
    // tiles at its shift.
    void AccumulateColumns() {
        const BitPicture& p = *picture_;
        for (LONG x = 0; x < p.width; ++x) {
            const BYTE* column = columnWeights_ + static_cast<size_t>(x) * p.height;
            const int tileColumn = x / 32 < splitWord_ ? 0 : 1;
            for (int b = 0; b < bands_; ++b) {
                const LONG top = bandTop_[b];
                AddColumn(column + top, bandTop_[b + 1] - top,
                          Tile(b, tileColumn) + top + shifts_[x]);
            }
        }
    }

    void Accumulate(int k) {
        const BitPicture& p = *picture_;
        int64_t tangent =
            static_cast<int64_t>(TanOfHundredths(k) * 65536.0 + (k >= 0 ? 0.5 : -0.5));
        int64_t position = -static_cast<int64_t>(p.width / 2) * tangent + 32768;
        for (LONG x = 0; x < p.width; ++x, position += tangent)
            shifts_[x] = pad_ - static_cast<int32_t>(position >> 16);
        std::memset(counts_, 0, static_cast<size_t>(bins_) * bands_ * columns_ * sizeof(int32_t));
        if (columnWeights_ != nullptr) {
            AccumulateColumns();
            return;
        }
        for (LONG y = 0; y < p.height; ++y) {
            const uint32_t* row = p.Row(y);
            const int32_t weight = rowWeight_[y];
            int32_t* band = Tile(rowBand_[y], 0) + y;
            for (LONG w = 0; w < p.words; ++w) {
                uint32_t word = row[w];
                if (word == 0)
                    continue;
                int32_t* counts = w < splitWord_ ? band : band + bins_;
                const int32_t* shifts = shifts_ + 32 * w;
                while (word != 0) {
                    counts[shifts[LowestSetBit(word)]] += weight;
                    word &= word - 1;
                }
            }
        }
    }

    const BitPicture* picture_ = nullptr;
    int bands_ = 1;
    int columns_ = 1;
    // The first row of each band, and the picture's height after them; the
    // heaviest row weight.
    LONG bandTop_[kBands + 1] = {};
    LONG heaviest_ = 0;
    // The picture column by column (TakeColumns), or null.
    GlobalBlock columnBlock_;
    BYTE* columnWeights_ = nullptr;
    LONG splitWord_ = 0;
    LONG pad_ = 0;
    LONG bins_ = 0;
    GlobalBlock shiftBlock_;
    GlobalBlock countBlock_;
    GlobalBlock rowBlock_;
    int32_t* shifts_ = nullptr;
    // Each tile's counts, then one more profile for sums.
    int32_t* counts_ = nullptr;
    int32_t* rowWeight_ = nullptr;
    int32_t* rowBand_ = nullptr;
    // Scores of the angles met so far; the last parts slot takes the angles
    // beyond the slots, unkept.
    static constexpr int kKnownSlots = 64;
    int knownCount_ = 0;
    int knownAngle_[kKnownSlots] = {};
    uint64_t knownScore_[kKnownSlots] = {};
    int partsCount_ = 0;
    int partsAngle_[kKnownSlots + 1] = {};
    uint64_t partsScores_[kKnownSlots + 1][kParts] = {};
};

// The best of the angles centre - span to centre + span in steps, within the
// range; ties go to the angle nearer 0. Its score goes to *best.
int BestAngle(ProfileScorer& scorer, int centre, int span, int step, uint64_t* best) {
    int bestK = centre;
    uint64_t bestScore = 0;
    bool first = true;
    for (int k = centre - span; k <= centre + span; k += step) {
        if (k < -kRange || k > kRange)
            continue;
        uint64_t s = scorer.Score(k);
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
// histogram of the copy. A 24-bit image is read in the channel given.
bool ReadReducedGrey(DibImage* image, ContrastChannel channel, LONG factor, LONG width, LONG height,
                     BYTE* out, unsigned long (&histogram)[256]) {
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
    // Rows are read where they lie while the image is in memory.
    const MemoryRows rows = image->RowsInMemory();
    const bool colour = image->Type() != IT_GRAY256;
    // The mean of a block by a multiplication: sum x 2^24 / area, rounded.
    const uint64_t area = static_cast<uint64_t>(factor) * static_cast<uint64_t>(factor);
    const uint64_t reciprocal = ((1ull << 24) + area / 2) / area;
    unsigned long partial[4][256] = {};
    for (LONG y = 0; y < height; ++y) {
        std::memset(sums, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        for (LONG j = 0; j < factor; ++j) {
            const BYTE* source = row;
            if (rows)
                source = rows.Row(y * factor + j);
            else if (!image->ReadRow(y * factor + j, row))
                return false;
            if (colour)
                ChannelOfRow(source, imageWidth, channel, grey);
            AddToSums(colour ? grey : source, factor, width, sums);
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
    return OtsuGap(histogram, &threshold) >= kMinimumContrast;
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

int SweepAngle(int index) {
    return -kRange + index * kSweepStep;
}

// What the sweep of one part of the picture says: where its scores peak, and
// how far the peak stands above the sweep's median (its prominence) and above
// the scores two degrees to either side. Lines give a narrow peak far above
// both; pictures, noise and paper a broad, low hump.
struct SweepPeak {
    int angle;         // hundredths of a degree, on the sweep's steps
    double median;     // of the sweep's scores
    double top;        // the peak's score
    double confidence; // prominence x the share of it lost two degrees off
};

SweepPeak PeakOfSweep(const uint64_t* scores) {
    int best = 0;
    const int centre = kSweepCount / 2;
    for (int i = 1; i < kSweepCount; ++i) {
        int di = i - centre < 0 ? centre - i : i - centre;
        int db = best - centre < 0 ? centre - best : best - centre;
        if (scores[i] > scores[best] || (scores[i] == scores[best] && di < db))
            best = i;
    }
    uint64_t sorted[kSweepCount];
    std::memcpy(sorted, scores, sizeof sorted);
    SweepPeak peak = {SweepAngle(best), static_cast<double>(Median(sorted, kSweepCount)),
                      static_cast<double>(scores[best]), 0.0};
    if (!(peak.top > peak.median))
        return peak;
    double side = peak.median;
    for (int i : {best - kShoulderSteps, best + kShoulderSteps})
        if (i >= 0 && i<kSweepCount&& static_cast<double>(scores[i])> side)
            side = static_cast<double>(scores[i]);
    const double prominence = (peak.top - peak.median) / peak.top;
    peak.confidence = prominence * (peak.top - side) / (peak.top - peak.median);
    return peak;
}

// How well a part of the page bears out the angle k (a whole tenth of a
// degree) the whole page peaks at: the part's score there above its sweep's
// median, as a share of its own peak's height (its best tenth within a sweep
// step of its sweep peak). 1 when the part peaks at k too.
double PartSupport(ProfileScorer& scorer, int part, const SweepPeak& peak, int k) {
    uint64_t top = 0;
    for (int t = peak.angle - kSweepStep; t <= peak.angle + kSweepStep; t += kCoarseStep)
        if (t >= -kRange && t <= kRange && scorer.Parts(t)[part] > top)
            top = scorer.Parts(t)[part];
    const double height = static_cast<double>(top) - peak.median;
    if (!(height > 0))
        return 0.0;
    const double at = static_cast<double>(scorer.Parts(k)[part]) - peak.median;
    return at <= 0 ? 0.0 : (at >= height ? 1.0 : at / height);
}

// The share of the coarse picture's ink in each part: the whole, each band,
// each column (bands and columns as the scorer splits them).
void InkOfParts(const BitPicture& picture, double (&shares)[kParts]) {
    unsigned long ink[kParts] = {};
    const LONG splitWord = picture.words / 2;
    for (int b = 0; b < kBands; ++b) {
        LONG top = picture.height * b / kBands;
        LONG bottom = picture.height * (b + 1) / kBands;
        for (LONG y = top; y < bottom; ++y) {
            const uint32_t* row = picture.Row(y);
            for (LONG w = 0; w < picture.words; ++w) {
                unsigned long n = static_cast<unsigned long>(__builtin_popcount(row[w]));
                ink[0] += n;
                ink[1 + b] += n;
                ink[1 + kBands + (w < splitWord ? 0 : 1)] += n;
            }
        }
    }
    for (int part = 0; part < kParts; ++part)
        shares[part] =
            ink[0] > 0 ? static_cast<double>(ink[part]) / static_cast<double>(ink[0]) : 0.0;
}

const char kNoPage[] = "no page to measure";
const char kNoContrast[] = "no contrast between ink and paper";
const char kLittleInk[] = "too little ink";
const char kTooFlat[] = "too few rows to sweep";
const char kNoBuffer[] = "a work buffer could not be had";
const char kPeakAtEnd[] = "the peak lies at the end of the search";
const char kMostlyInk[] = "more ink than paper";
const char kPartElsewhere[] = "a part of the page peaks at another angle";
const char kNoSecondPart[] = "no two parts of the page bear the angle out";

// The confidence of the whole page's peak at k once its parts are heard: 0
// when a part with ink of its own peaks clearly elsewhere and hardly bears
// out k (hatching, a picture's edges, a second sheet), or when no two bands
// or both columns bear it out; the whole page's own figure otherwise.
double CheckedConfidence(ProfileScorer& scorer, const SweepPeak (&peaks)[kParts],
                         const double (&shares)[kParts], int k, const char** doubt) {
    int bandsAgreeing = 0;
    int columnsAgreeing = 0;
    for (int part = 1; part < kParts; ++part) {
        if (shares[part] < kPartInk)
            continue;
        const double support = PartSupport(scorer, part, peaks[part], k);
        if (peaks[part].confidence >= kContradiction && support < kContradictingSupport) {
            *doubt = kPartElsewhere;
            return 0.0;
        }
        if (peaks[part].confidence >= kAgreeingConfidence && support >= kAgreeingSupport)
            ++(part <= kBands ? bandsAgreeing : columnsAgreeing);
    }
    if (bandsAgreeing < 2 && columnsAgreeing < 2) {
        *doubt = kNoSecondPart;
        return 0.0;
    }
    return peaks[0].confidence;
}

} // namespace

ContentSkew MeasureContentSkew(DibImage* image, ProfileCounting counting) {
    const ContentSkew none = {0.0, 0.0, kNoPage};
    const ContentSkew noBuffer = {0.0, 0.0, kNoBuffer};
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

    const ContrastChannel channel = ChooseContrastChannel(image);
    BitPicture fine;
    GlobalBlock fineBlock;
    unsigned long ink = 0;
    {
        GlobalBlock greyBlock;
        BYTE* grey = AllocWorkBuffer(
            greyBlock, kZeroFilled, static_cast<DWORD>(fineWidth) * static_cast<DWORD>(fineHeight));
        unsigned long histogram[256] = {};
        if (grey == nullptr ||
            !ReadReducedGrey(image, channel, factor, fineWidth, fineHeight, grey, histogram))
            return noBuffer;
        int threshold = 0;
        if (!InkThreshold(histogram, threshold))
            return {0.0, 0.0, kNoContrast};
        if (!AllocPicture(fineBlock, fine, fineWidth, fineHeight))
            return noBuffer;
        ink = Binarise(grey, threshold, fine);
    }
    if (ink < kMinimumInkPixels ||
        ink < kMinimumInkShare * static_cast<double>(fineWidth) * static_cast<double>(fineHeight))
        return {0.0, 0.0, kLittleInk};

    LONG coarseFactor = (fineWidth + kMaxCoarseWidth - 1) / kMaxCoarseWidth;
    BitPicture coarse;
    GlobalBlock coarseBlock;
    if (fineHeight / coarseFactor < kMinimumCoarseSide)
        return {0.0, 0.0, kTooFlat};
    if (!AllocPicture(coarseBlock, coarse, fineWidth / coarseFactor, fineHeight / coarseFactor))
        return noBuffer;
    ReduceByOr(fine, coarseFactor, coarse);

    // The sweep over the whole range on the coarse picture, of the whole and
    // of each part.
    ProfileScorer coarseScorer;
    ProfileScorer fineScorer;
    GlobalBlock sweepBlock;
    if (!coarseScorer.Init(coarse, kBands, kColumns) || !fineScorer.Init(fine, 1, 1))
        return noBuffer;
    BYTE* sweepBytes = AllocWorkBuffer(sweepBlock, kZeroFilled,
                                       static_cast<DWORD>(kSweepCount * kParts * sizeof(uint64_t)));
    if (sweepBytes == nullptr)
        return noBuffer;
    coarseScorer.ChooseCounting(counting);
    fineScorer.ChooseCounting(counting);
    uint64_t* sweep = reinterpret_cast<uint64_t*>(sweepBytes);
    for (int i = 0; i < kSweepCount; ++i) {
        uint64_t scores[kParts];
        coarseScorer.PartScores(SweepAngle(i), scores);
        for (int part = 0; part < kParts; ++part)
            sweep[part * kSweepCount + i] = scores[part];
    }
    SweepPeak peaks[kParts];
    for (int part = 0; part < kParts; ++part)
        peaks[part] = PeakOfSweep(sweep + part * kSweepCount);
    uint64_t coarseScore = 0;
    int coarseBest = BestAngle(coarseScorer, peaks[0].angle, kSweepStep, kCoarseStep, &coarseScore);

    // Refinement on the fine picture.
    uint64_t fineScore = 0;
    int fineBest = BestAngle(fineScorer, coarseBest, kFineSpan, kFineStep, &fineScore);
    int best = BestAngle(fineScorer, fineBest, kFinalSpan, 1, &fineScore);

    double angle = PeakBetweenHundredths(fineScorer, best) / 100.0;
    // The coarse picture sees no turn that way: what the fine one finds is
    // within what the two can tell apart.
    if (angle * 100.0 > -kUnseenTurn && angle * 100.0 < kUnseenTurn && !(coarseBest * angle > 0))
        angle = 0.0;

    ContentSkew result = {angle, 0.0};
    // A peak at the end of the range may belong to lines beyond it.
    if (coarseBest <= -kRange + kSweepStep || coarseBest >= kRange - kSweepStep) {
        result.doubt = kPeakAtEnd;
        return result;
    }
    if (static_cast<double>(ink) >
        kMaximumInkShare * static_cast<double>(fineWidth) * static_cast<double>(fineHeight)) {
        result.doubt = kMostlyInk;
        return result;
    }
    double shares[kParts];
    InkOfParts(coarse, shares);
    result.confidence = CheckedConfidence(coarseScorer, peaks, shares, coarseBest, &result.doubt);
    return result;
}
