// Ink is dark against the page inside the rectangle: at or below the level that
// best splits the grey levels inside the rectangle (Otsu's criterion), so that
// light text on a page lying on a much darker surround still counts, or
// nearer the paper's level where the paper is even, so that light print
// beside dark print counts too. The dark
// pixels outside the rectangle are gathered into blocks of a grid small
// enough to be held whatever the page's size (each block keeps its count of
// dark pixels and where in it they lie); 8-connected blocks form the regions,
// found one at a time by a flood fill, so that the letters of a word and the
// pieces of a broken stroke join. A region is surround when it lies along the
// image border, dark without a break, over a tenth of a side, or when it
// touches the border, holds a two-hundredth of the image and is solid
// somewhere (a block and its neighbours all dark: no stroke is that thick);
// a line along the border when it lies within the border's outer strip and
// runs along it; a speck when it holds only a few pixels. Every other region
// is ink, and the rectangle grows to hold its dark pixels.
//
// A photograph has no surround and no blank margin, only its flat parts,
// which the page mask sees no content in: a rectangle that comes within a
// few pixels of three sides of the image, where what lies beyond it is not
// clean (even surround, blank paper, or the two side by side), leaves the
// image as it is. A page that
// fills the image that closely has nothing but those few pixels to lose.
#include "ops/ink_beyond_rect.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/work_buffer.h"
#include "ops/block_factor.h"
#include "ops/grey_level.h"
#include "ops/level_counts.h"
#include "ops/otsu_level.h"

namespace {

// Ink lies this far at least below the paper's level.
constexpr double kInkMargin = 24;

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// The grid has at most this many blocks, and blocks are at least four
// pixels and a two-hundred-fifty-sixth of the shorter side: the grid's work
// memory (a block record, a flag and a queue entry a block) stays below the
// byte a pixel of the page mask.
constexpr unsigned long kMaxBlocks = 1ul << 18;
constexpr LONG kMinimumBlock = 4;
constexpr LONG kBlockShare = 256;
// A region touching the border along this share of a side, or holding this
// share of the image's pixels, is surround.
constexpr LONG kSurroundContactShare = 10;         // one tenth
constexpr unsigned long long kSurroundShare = 200; // one two-hundredth
// A line along the border lies within the outer strip of this depth (in
// pixels, or a hundredth of the shorter side when that is more) and runs
// along the side for a twentieth of it and four times its own thickness.
constexpr LONG kBorderStrip = 8;
constexpr LONG kBorderStripShare = 100;
constexpr LONG kLineLengthShare = 20;
constexpr LONG kLineElongation = 4;
// A region of at most this many pixels, or of the square of a three-hundredth
// of the shorter side, is a speck.
constexpr unsigned long long kSpeck = 4;
constexpr LONG kSpeckShare = 300;
// A strip beyond the rectangle whose levels lie within this standard
// deviation of the mean of their class (the strip's levels split in two by
// Otsu's criterion) is clean: even surround, blank paper, or the two side by
// side where a page's corner runs off the image, as a bilevel or noiseless
// scan shows them; the grain of a photograph or of a photographed page is
// coarser. The rectangle comes near a
// side within this many pixels or a sixty-fourth of the shorter side.
constexpr double kCleanSpread = 8;
constexpr LONG kNear = 12;
constexpr LONG kNearShare = 64;
// Sides the rectangle must come near, without a surround, to leave the image.
constexpr int kPhotographSides = 3;

enum Side { kLeft, kTop, kRight, kBottom };
enum Mark : BYTE { kAtFill = 1, kReaches = 2 };

struct Block {
    WORD count;     // dark pixels
    BYTE left, top; // offsets of the dark pixels' extremes in the block
    BYTE right, bottom;
    // Dark pixels on the image's left or right border column, and on its top
    // or bottom border row, that lie in the block.
    BYTE column, row;
};

struct Grid {
    LONG factor, width, height; // block side in pixels, blocks across and down
    LONG imageWidth, imageHeight;
    Block* blocks;
    // Only where there is a rotation's fill, a Mark set per block: kAtFill,
    // a dark pixel of the block lies at the fill (in it or beside it);
    // kReaches, one lies next to a dark pixel just inside the rectangle.
    BYTE* marks;
    Block& At(LONG bx, LONG by) { return blocks[static_cast<size_t>(by) * width + bx]; }
    void Mark(LONG x, LONG y, BYTE mark) {
        BYTE& m = marks[static_cast<size_t>(y / factor) * width + x / factor];
        m = static_cast<BYTE>(m | mark);
    }
    BYTE MarksOf(LONG bx, LONG by) const {
        return marks != nullptr ? marks[static_cast<size_t>(by) * width + bx] : 0;
    }
    const Block& At(LONG bx, LONG by) const { return blocks[static_cast<size_t>(by) * width + bx]; }
    // The block's side in pixels across and down (less at the last ones).
    LONG Across(LONG bx) const { return bx == width - 1 ? imageWidth - bx * factor : factor; }
    LONG Down(LONG by) const { return by == height - 1 ? imageHeight - by * factor : factor; }
    bool Full(LONG bx, LONG by) const { return At(bx, by).count == Across(bx) * Down(by); }
};

// The grid of an image and the work memory of its flood: a mark and a queue
// entry a block.
struct GridWork {
    Grid grid = {};
    BYTE* seen = nullptr;
    LONG* queue = nullptr;
    GlobalBlock blockBlock, seenBlock, queueBlock;

    // False when the memory cannot be had.
    bool Make(LONG width, LONG height, LONG factor) {
        grid.factor = factor;
        grid.imageWidth = width;
        grid.imageHeight = height;
        grid.width = (width + factor - 1) / factor;
        grid.height = (height + factor - 1) / factor;
        const DWORD n = static_cast<DWORD>(grid.width * grid.height);
        grid.blocks = reinterpret_cast<Block*>(
            AllocWorkBuffer(blockBlock, kZeroFilled, n * static_cast<DWORD>(sizeof(Block))));
        seen = AllocWorkBuffer(seenBlock, kZeroFilled, n);
        queue = reinterpret_cast<LONG*>(
            AllocWorkBuffer(queueBlock, kZeroFilled, n * static_cast<DWORD>(sizeof(LONG))));
        return grid.blocks != nullptr && seen != nullptr && queue != nullptr;
    }
};

// The strips beyond the rectangle's sides (each over the rectangle's own
// span, so the corners belong to none): the histograms of their levels.
struct Strips {
    unsigned long histogram[4][256];
};

// One region of dark blocks and what it shows.
struct Region {
    unsigned long long pixels;
    RECT bounds;     // of its dark pixels, inclusive
    bool touches;    // some dark pixel on the image border or at the fill
    bool reaches;    // some dark pixel goes on into the rectangle
    bool solid;      // some block lies, with its eight neighbours, all dark
    LONG contact[4]; // the longest unbroken dark stretch along the left, top,
                     // right and bottom image border
};

LONG Shorter(LONG width, LONG height) {
    return width < height ? width : height;
}

BYTE GreyOf(const DibImage* image, const BYTE* row, LONG x) {
    return image->Type() == IT_GRAY256 ? row[x] : GreyLevel(row + 3 * x);
}

bool HistogramInside(DibImage* image, BYTE* row, const RECT& rect,
                     unsigned long (&histogram)[256]) {
    for (LONG y = rect.top; y <= rect.bottom; ++y) {
        if (!image->ReadRow(y, row))
            return false;
        for (LONG x = rect.left; x <= rect.right; ++x)
            ++histogram[GreyOf(image, row, x)];
    }
    return true;
}

// The set bits of bits, whose lowest bit is set and whose highest lies
// length - 1 above it: length where none between is clear (a dark surround,
// a solid stroke), else counted in parallel.
LONG DarkInRun(uint64_t bits, LONG length) {
    const uint64_t solid = length >= 64 ? ~0ull : (1ull << length) - 1;
    if (bits == solid)
        return length;
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<LONG>((bits * 0x0101010101010101ull) >> 56);
}

// A run of count dark pixels of one row into a block: the first and last at
// offsets first and last in it, in its row oy.
void AddDarkRun(Block& b, LONG count, LONG first, LONG last, BYTE oy, bool borderRow) {
    const BYTE left = static_cast<BYTE>(first);
    const BYTE right = static_cast<BYTE>(last);
    if (b.count == 0) {
        b.left = left;
        b.right = right;
        b.top = b.bottom = oy;
    } else {
        b.left = left < b.left ? left : b.left;
        b.right = right > b.right ? right : b.right;
        b.top = oy < b.top ? oy : b.top;
        b.bottom = oy > b.bottom ? oy : b.bottom;
    }
    b.count = static_cast<WORD>(b.count + count);
    if (borderRow)
        b.row = static_cast<BYTE>(b.row + count);
}

void AddDark(Grid& grid, LONG x, LONG y) {
    Block& b = grid.At(x / grid.factor, y / grid.factor);
    AddDarkRun(b, 1, x % grid.factor, x % grid.factor, static_cast<BYTE>(y % grid.factor),
               y == 0 || y == grid.imageHeight - 1);
    if (x == 0 || x == grid.imageWidth - 1)
        ++b.column;
}

// With a rotation's fill, the dark pixels outside rect that lie next to a
// dark pixel just inside it: row y (in row, the row before in previous).
void MarkReaching(DibImage* image, const BYTE* row, const BYTE* previous, LONG y, const RECT& rect,
                  int level, Grid& grid) {
    auto dark = [&](const BYTE* r, LONG x) { return GreyOf(image, r, x) <= level; };
    auto mark = [&](LONG x, LONG at) { grid.Mark(x, at, kReaches); };
    if (y >= rect.top && y <= rect.bottom) {
        if (rect.left > 0 && dark(row, rect.left - 1) && dark(row, rect.left))
            mark(rect.left - 1, y);
        if (rect.right < image->Width() - 1 && dark(row, rect.right + 1) && dark(row, rect.right))
            mark(rect.right + 1, y);
    }
    if (y == rect.top && y > 0)
        for (LONG x = rect.left; x <= rect.right; ++x)
            if (dark(row, x) && dark(previous, x))
                mark(x, y - 1);
    if (y == rect.bottom + 1)
        for (LONG x = rect.left; x <= rect.right; ++x)
            if (dark(row, x) && dark(previous, x))
                mark(x, y);
}

// The dark pixels outside rect into the grid, and the strips' make-up.
// previous: a row buffer where there is fill, else null.
bool GatherOutside(DibImage* image, BYTE* row, BYTE* previous, const RECT& rect, int level,
                   const RotationFill* fill, Grid& grid, Strips& strips) {
    const LONG width = image->Width();
    for (LONG y = 0; y < image->Height(); ++y) {
        if (previous != nullptr && y > 0)
            std::memcpy(previous, row, image->RowByteCount());
        if (!image->ReadRow(y, row))
            return false;
        if (previous != nullptr)
            MarkReaching(image, row, previous, y, rect, level, grid);
        const bool across = y < rect.top || y > rect.bottom;
        for (LONG x = 0; x < width; ++x) {
            if (!across && x == rect.left) {
                x = rect.right;
                continue;
            }
            int side = -1;
            if (!across)
                side = x < rect.left ? kLeft : kRight;
            else if (x >= rect.left && x <= rect.right)
                side = y < rect.top ? kTop : kBottom;
            BYTE grey = GreyOf(image, row, x);
            if (side >= 0)
                ++strips.histogram[side][grey];
            if (grey <= level) {
                AddDark(grid, x, y);
                if (fill != nullptr && fill->AtFill(x, y))
                    grid.Mark(x, y, kAtFill);
            }
        }
    }
    return true;
}

// Adds block (bx, by) to the region.
void Take(const Grid& grid, LONG bx, LONG by, Region& region) {
    const Block& b = grid.At(bx, by);
    LONG left = bx * grid.factor + b.left;
    LONG right = bx * grid.factor + b.right;
    LONG top = by * grid.factor + b.top;
    LONG bottom = by * grid.factor + b.bottom;
    if (region.pixels == 0) {
        region.bounds = {left, top, right, bottom};
    } else {
        region.bounds.left = left < region.bounds.left ? left : region.bounds.left;
        region.bounds.top = top < region.bounds.top ? top : region.bounds.top;
        region.bounds.right = right > region.bounds.right ? right : region.bounds.right;
        region.bounds.bottom = bottom > region.bounds.bottom ? bottom : region.bounds.bottom;
    }
    region.pixels += b.count;
    const BYTE marks = grid.MarksOf(bx, by);
    region.touches = region.touches || b.column != 0 || b.row != 0 || (marks & kAtFill) != 0;
    region.reaches = region.reaches || (marks & kReaches) != 0;
    if (!region.solid && bx > 0 && by > 0 && bx < grid.width - 1 && by < grid.height - 1) {
        bool solid = true;
        for (LONG dy = -1; dy <= 1 && solid; ++dy)
            for (LONG dx = -1; dx <= 1 && solid; ++dx)
                solid = grid.Full(bx + dx, by + dy);
        region.solid = solid;
    }
}

// The longest unbroken dark stretch of the region (its blocks marked 2 in
// seen) along each image border: blocks whose border line is all dark, in a
// row.
void MeasureContact(const Grid& grid, const BYTE* seen, Region& region) {
    auto along = [&](LONG blocks, LONG fixed, bool column) {
        LONG best = 0, run = 0;
        for (LONG k = 0; k < blocks; ++k) {
            LONG bx = column ? fixed : k, by = column ? k : fixed;
            const Block& b = grid.At(bx, by);
            LONG length = column ? grid.Down(by) : grid.Across(bx);
            bool dark = seen[static_cast<size_t>(by) * grid.width + bx] == 2 &&
                        (column ? b.column : b.row) == length;
            run = dark ? run + length : 0;
            best = run > best ? run : best;
        }
        return best;
    };
    region.contact[kLeft] = along(grid.height, 0, true);
    region.contact[kRight] = along(grid.height, grid.width - 1, true);
    region.contact[kTop] = along(grid.width, 0, false);
    region.contact[kBottom] = along(grid.width, grid.height - 1, false);
}

// Whether the region is no ink: surround, a line along the border, a speck.
bool IsNoInk(const Region& r, LONG width, LONG height) {
    const unsigned long long shorter = static_cast<unsigned long long>(Shorter(width, height));
    const unsigned long long area =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    unsigned long long speck = (shorter / kSpeckShare) * (shorter / kSpeckShare);
    if (r.pixels <= (speck > kSpeck ? speck : kSpeck))
        return true;
    if (r.touches && r.solid && r.pixels * kSurroundShare >= area)
        return true;
    if (r.contact[kLeft] * kSurroundContactShare >= height ||
        r.contact[kRight] * kSurroundContactShare >= height ||
        r.contact[kTop] * kSurroundContactShare >= width ||
        r.contact[kBottom] * kSurroundContactShare >= width)
        return true;
    LONG strip = static_cast<LONG>(shorter) / kBorderStripShare;
    if (strip < kBorderStrip)
        strip = kBorderStrip;
    LONG across = r.bounds.right - r.bounds.left + 1;
    LONG down = r.bounds.bottom - r.bounds.top + 1;
    bool alongSide = r.bounds.right < strip || r.bounds.left >= width - strip;
    bool alongTop = r.bounds.bottom < strip || r.bounds.top >= height - strip;
    // After a turn the picture's border runs along the fill, and a stroke
    // that a crop before the turn left at it goes on into the rectangle
    // (a score's bracket, a rule), where a page's edge stands apart.
    if (r.reaches)
        return false;
    if (alongSide && down * kLineLengthShare >= height && down >= kLineElongation * across)
        return true;
    return alongTop && across * kLineLengthShare >= width && across >= kLineElongation * down;
}

void Include(RECT& into, const RECT& r) {
    into.left = r.left < into.left ? r.left : into.left;
    into.top = r.top < into.top ? r.top : into.top;
    into.right = r.right > into.right ? r.right : into.right;
    into.bottom = r.bottom > into.bottom ? r.bottom : into.bottom;
}

// Floods the regions of the grid one at a time and widens rect by the ink.
void WidenByRegions(Grid& grid, BYTE* seen, LONG* queue, LONG width, LONG height, RECT& rect) {
    const LONG n = grid.width * grid.height;
    for (LONG start = 0; start < n; ++start) {
        if (seen[start] || grid.blocks[start].count == 0)
            continue;
        Region region = {};
        LONG head = 0, tail = 0;
        queue[tail++] = start;
        seen[start] = 1;
        while (head < tail) {
            LONG at = queue[head++];
            LONG bx = at % grid.width, by = at / grid.width;
            Take(grid, bx, by, region);
            for (LONG dy = -1; dy <= 1; ++dy)
                for (LONG dx = -1; dx <= 1; ++dx) {
                    LONG nx = bx + dx, ny = by + dy;
                    if (nx < 0 || ny < 0 || nx >= grid.width || ny >= grid.height)
                        continue;
                    LONG next = ny * grid.width + nx;
                    if (!seen[next] && grid.blocks[next].count != 0) {
                        seen[next] = 1;
                        queue[tail++] = next;
                    }
                }
        }
        if (region.touches) {
            for (LONG k = 0; k < tail; ++k)
                seen[queue[k]] = 2;
            MeasureContact(grid, seen, region);
            for (LONG k = 0; k < tail; ++k)
                seen[queue[k]] = 1;
        }
        if (!IsNoInk(region, width, height))
            Include(rect, region.bounds);
    }
}

// The darkest level that is no ink: Otsu's level of the page inside the
// rectangle, or higher, up to the paper's most common level less three
// times the spread of the light class (and at least kInkMargin), so that
// light print beside dark print counts.
int InkLevel(const unsigned long (&histogram)[256]) {
    int level = OtsuLevel(histogram);
    if (level < 0)
        return level;
    double count = 0, sum = 0, squares = 0;
    int paper = level + 1;
    for (int v = level + 1; v < 256; ++v) {
        count += histogram[v];
        sum += static_cast<double>(v) * histogram[v];
        squares += static_cast<double>(v) * v * histogram[v];
        if (histogram[v] > histogram[paper])
            paper = v;
    }
    double mean = sum / count;
    double spread = squares / count - mean * mean;
    double margin = kInkMargin;
    if (spread > 0 && 3 * std::sqrt(spread) > margin)
        margin = 3 * std::sqrt(spread);
    int light = paper - static_cast<int>(margin + 0.5);
    return light > level ? light : level;
}

// Whether a strip's levels are clean (an empty strip is not: the content
// reaches the image border there).
bool IsClean(const unsigned long (&histogram)[256]) {
    int level = OtsuLevel(histogram);
    double spread = 0, pixels = 0;
    for (int part = 0; part < 2; ++part) {
        int from = part == 0 ? 0 : level + 1;
        int to = part == 0 ? level : 255;
        double count = 0, sum = 0;
        for (int v = from; v <= to; ++v) {
            count += histogram[v];
            sum += static_cast<double>(v) * histogram[v];
        }
        if (count == 0)
            continue;
        double mean = sum / count;
        for (int v = from; v <= to; ++v)
            spread += histogram[v] * (v - mean) * (v - mean);
        pixels += count;
    }
    return pixels > 0 && spread <= kCleanSpread * kCleanSpread * pixels;
}

// The sides of the image (bit 1 << side) that the rectangle comes near.
unsigned NearSides(const RECT& rect, LONG width, LONG height) {
    LONG reach = Shorter(width, height) / kNearShare;
    if (reach < kNear)
        reach = kNear;
    const LONG gaps[4] = {rect.left, rect.top, width - 1 - rect.right, height - 1 - rect.bottom};
    unsigned sides = 0;
    for (int side = kLeft; side <= kBottom; ++side)
        if (gaps[side] < reach)
            sides |= 1u << side;
    return sides;
}

int SideCount(unsigned sides) {
    return __builtin_popcount(sides);
}

// Whether three of the near sides (bits 1 << side) lie beyond strips that
// are not clean.
bool NearSidesUnclean(unsigned closeSides, const Strips& strips) {
    int sides = 0;
    for (int side = kLeft; side <= kBottom; ++side)
        sides += (closeSides >> side & 1u) != 0 && !IsClean(strips.histogram[side]);
    return sides >= kPhotographSides;
}

// Whether the widened rectangle comes near three sides of the image beyond
// which the original rectangle's strips are not clean.
bool LooksLikeAPhotograph(const RECT& rect, const Strips& strips, LONG width, LONG height) {
    return NearSidesUnclean(NearSides(rect, width, height), strips);
}

// The fast road, over rows in memory. The same verdict as the plain road,
// from fewer reads: the levels inside the rectangle are counted eight
// counters at a time (level_counts.h), the dark pixels beyond it are found
// sixteen at a time and go into the grid a block's run at a time, and the
// strips beyond the rectangle are counted only where a photograph is in
// question. A rectangle that already comes near three sides of unclean
// strips gives the whole image whatever ink lies beyond it, as widening
// only brings it nearer, so the grid is not made at all.

// The rows of an image where they lie while it is in memory, else read into
// a buffer; an allocation may move the image to its file between phases.
class RowSource {
public:
    RowSource(DibImage* image, BYTE* buffer)
        : image_(image), rows_(image->RowsInMemory()), buffer_(buffer) {}
    const MemoryRows& InMemory() const { return rows_; }
    // Null when the row cannot be read.
    const BYTE* Row(LONG y) {
        if (rows_)
            return rows_.Row(y);
        return image_->ReadRow(y, buffer_) ? buffer_ : nullptr;
    }

private:
    DibImage* image_;
    MemoryRows rows_;
    BYTE* buffer_;
};

// The levels of pixels x0 ... x1 - 1 of a row: the row's own bytes for grey,
// else converted into grey.
const BYTE* LevelsOf(const DibImage* image, const BYTE* row, LONG x0, LONG x1, BYTE* grey) {
    if (image->Type() == IT_GRAY256)
        return row + x0;
    GreyLevelRow(row + 3 * static_cast<size_t>(x0), static_cast<size_t>(x1 - x0), grey);
    return grey;
}

// Adds the levels of the pixels of r (inclusive) to the histogram.
bool CountLevelsOf(DibImage* image, BYTE* row, const RECT& r, unsigned long (&histogram)[256]) {
    if (r.right < r.left || r.bottom < r.top)
        return true;
    const MemoryRows rows = image->RowsInMemory();
    if (!rows)
        return HistogramInside(image, row, r, histogram);
    const bool colour = image->Type() != IT_GRAY256;
    MemoryRows part;
    part.top = rows.Row(r.top) + (colour ? 3 : 1) * static_cast<ptrdiff_t>(r.left);
    part.step = rows.step;
    const DWORD pixels = static_cast<DWORD>(r.right - r.left + 1);
    const LONG height = r.bottom - r.top + 1;
    DWORD counts[256] = {};
    if (colour)
        CountGreyLevelsInMemory(part, pixels, height, counts);
    else
        CountLevelsInMemory(part, pixels, height, false, nullptr, counts);
    for (int v = 0; v < 256; ++v)
        histogram[v] += counts[v];
    return true;
}

// The strips beyond rect on the given sides (bits 1 << side) that strips
// does not hold yet (bits of done), into strips.
bool CountStrips(DibImage* image, BYTE* row, const RECT& rect, unsigned sides, unsigned& done,
                 Strips& strips) {
    const LONG width = image->Width();
    const LONG height = image->Height();
    const RECT parts[4] = {{0, rect.top, rect.left - 1, rect.bottom},
                           {rect.left, 0, rect.right, rect.top - 1},
                           {rect.right + 1, rect.top, width - 1, rect.bottom},
                           {rect.left, rect.bottom + 1, rect.right, height - 1}};
    for (int side = kLeft; side <= kBottom; ++side) {
        const unsigned bit = 1u << side;
        if ((sides & bit) == 0 || (done & bit) != 0)
            continue;
        if (!CountLevelsOf(image, row, parts[side], strips.histogram[side]))
            return false;
        done |= bit;
    }
    return true;
}

// Whether the levels inside rect take two values at least: Otsu's level
// exists.
bool TwoLevelsInside(DibImage* image, BYTE* row, BYTE* grey, const RECT& rect, bool& two) {
    RowSource source(image, row);
    two = false;
    int first = -1;
    for (LONG y = rect.top; y <= rect.bottom && !two; ++y) {
        const BYTE* r = source.Row(y);
        if (r == nullptr)
            return false;
        const BYTE* levels = LevelsOf(image, r, rect.left, rect.right + 1, grey);
        if (first < 0)
            first = levels[0];
        for (LONG x = 0; x <= rect.right - rect.left && !two; ++x)
            two = levels[x] != first;
    }
    return true;
}

// Bit i set where levels[i] <= level, for n <= 64 levels.
uint64_t DarkBits(const BYTE* levels, LONG n, int level) {
    uint64_t bits = 0;
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i bound = _mm_set1_epi8(static_cast<char>(level));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i));
        unsigned dark =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, bound), zero)));
        bits |= static_cast<uint64_t>(dark) << i;
    }
#endif
    for (; i < n; ++i)
        bits |= static_cast<uint64_t>(levels[i] <= level) << i;
    return bits;
}

// The dark pixels x0 ... x1 - 1 of row y, their levels at levels, into the
// grid, as AddDark takes them one by one.
void GatherDarkSpan(Grid& grid, const BYTE* levels, LONG x0, LONG x1, LONG y, int level) {
    const LONG f = grid.factor;
    Block* blocks = &grid.At(0, y / f);
    const BYTE oy = static_cast<BYTE>(y % f);
    const bool borderRow = y == 0 || y == grid.imageHeight - 1;
    LONG bx = x0 / f;
    LONG blockStart = bx * f;
    for (LONG c = x0; c < x1; c += 64) {
        const LONG end = x1 - c < 64 ? x1 : c + 64;
        uint64_t rest = DarkBits(levels + (c - x0), end - c, level); // bit 0: pixel x
        LONG x = c;
        while (rest != 0) {
            const int skip = __builtin_ctzll(rest);
            x += skip;
            rest >>= skip;
            while (x >= blockStart + f) {
                ++bx;
                blockStart += f;
            }
            const LONG span = (blockStart + f < end ? blockStart + f : end) - x;
            const uint64_t bits = span >= 64 ? rest : rest & ((1ull << span) - 1);
            const LONG last = x + 63 - __builtin_clzll(bits);
            AddDarkRun(blocks[bx], DarkInRun(bits, last - x + 1), x - blockStart, last - blockStart,
                       oy, borderRow);
            rest = span >= 64 ? 0 : rest >> span;
            x += span;
        }
    }
    // The image's border columns.
    if (x0 == 0 && levels[0] <= level)
        ++blocks[0].column;
    if (x1 == grid.imageWidth && x1 > 1 && levels[x1 - 1 - x0] <= level)
        ++blocks[(x1 - 1) / f].column;
}

// The dark pixels outside rect into the grid.
bool GatherDark(DibImage* image, BYTE* row, BYTE* grey, const RECT& rect, int level, Grid& grid) {
    const LONG width = image->Width();
    RowSource source(image, row);
    for (LONG y = 0; y < image->Height(); ++y) {
        const bool across = y < rect.top || y > rect.bottom;
        if (!across && rect.left == 0 && rect.right == width - 1)
            continue;
        const BYTE* r = source.Row(y);
        if (r == nullptr)
            return false;
        if (across) {
            GatherDarkSpan(grid, LevelsOf(image, r, 0, width, grey), 0, width, y, level);
            continue;
        }
        if (rect.left > 0)
            GatherDarkSpan(grid, LevelsOf(image, r, 0, rect.left, grey), 0, rect.left, y, level);
        if (rect.right < width - 1)
            GatherDarkSpan(grid, LevelsOf(image, r, rect.right + 1, width, grey), rect.right + 1,
                           width, y, level);
    }
    return true;
}

// The most a block's side may be for the fast road: its offsets and its
// border counts fit a byte, its count of dark pixels a WORD, without
// wrapping.
constexpr LONG kMostFastFactor = 255;

} // namespace

bool WidenToInkPlain(DibImage* image, RECT& rect, const RotationFill* fill) {
    const LONG width = image->Width();
    const LONG height = image->Height();
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, kZeroFilled, image->RowByteCount());
    if (row == nullptr)
        return false;
    unsigned long histogram[256] = {};
    if (!HistogramInside(image, row, rect, histogram))
        return false;
    int level = InkLevel(histogram);
    if (level < 0)
        return true;

    GridWork work;
    Strips strips = {};
    if (!work.Make(width, height,
                   BlockFactor(width, height, kMinimumBlock, kBlockShare, kMaxBlocks)))
        return false;
    GlobalBlock previousBlock, marksBlock;
    BYTE* previous = nullptr;
    if (fill != nullptr) {
        previous = AllocWorkBuffer(previousBlock, kZeroFilled, image->RowByteCount());
        work.grid.marks = AllocWorkBuffer(marksBlock, kZeroFilled,
                                          static_cast<DWORD>(work.grid.width * work.grid.height));
        if (previous == nullptr || work.grid.marks == nullptr)
            return false;
    }
    if (!GatherOutside(image, row, previous, rect, level, fill, work.grid, strips))
        return false;
    RECT widened = rect;
    WidenByRegions(work.grid, work.seen, work.queue, width, height, widened);
    if (LooksLikeAPhotograph(widened, strips, width, height))
        widened = {0, 0, width - 1, height - 1};
    rect = widened;
    return true;
}

bool WidenToInk(DibImage* image, RECT& rect, const RotationFill* fill) {
    const LONG width = image->Width();
    const LONG height = image->Height();
    const LONG factor = BlockFactor(width, height, kMinimumBlock, kBlockShare, kMaxBlocks);
    if (!image->RowsInMemory() || factor > kMostFastFactor || fill != nullptr)
        return WidenToInkPlain(image, rect, fill);
    const bool colour = image->Type() != IT_GRAY256;
    GlobalBlock rowBlock;
    const DWORD rowBytes = image->RowByteCount();
    BYTE* row = AllocWorkBuffer(rowBlock, kZeroFilled,
                                rowBytes + (colour ? static_cast<DWORD>(width) : 0u));
    if (row == nullptr)
        return false;
    BYTE* grey = row + rowBytes;

    // A rectangle near three sides of unclean strips.
    Strips strips = {};
    unsigned counted = 0;
    const unsigned closeSides = NearSides(rect, width, height);
    if (SideCount(closeSides) >= kPhotographSides) {
        if (!CountStrips(image, row, rect, closeSides, counted, strips))
            return false;
        if (NearSidesUnclean(closeSides, strips)) {
            bool two = false;
            if (!TwoLevelsInside(image, row, grey, rect, two))
                return false;
            if (two)
                rect = {0, 0, width - 1, height - 1};
            return true;
        }
    }

    unsigned long histogram[256] = {};
    if (!CountLevelsOf(image, row, rect, histogram))
        return false;
    const int level = InkLevel(histogram);
    if (level < 0)
        return true;

    GridWork work;
    if (!work.Make(width, height, factor) || !GatherDark(image, row, grey, rect, level, work.grid))
        return false;
    RECT widened = rect;
    WidenByRegions(work.grid, work.seen, work.queue, width, height, widened);
    const unsigned widenedClose = NearSides(widened, width, height);
    if (SideCount(widenedClose) >= kPhotographSides) {
        if (!CountStrips(image, row, rect, widenedClose, counted, strips))
            return false;
        if (NearSidesUnclean(widenedClose, strips))
            widened = {0, 0, width - 1, height - 1};
    }
    rect = widened;
    return true;
}
