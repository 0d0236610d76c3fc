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
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/block_factor.h"
#include "ops/grey_level.h"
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

void AddDark(Grid& grid, LONG x, LONG y) {
    Block& b = grid.At(x / grid.factor, y / grid.factor);
    BYTE ox = static_cast<BYTE>(x % grid.factor);
    BYTE oy = static_cast<BYTE>(y % grid.factor);
    if (b.count == 0) {
        b.left = b.right = ox;
        b.top = b.bottom = oy;
    } else {
        b.left = ox < b.left ? ox : b.left;
        b.right = ox > b.right ? ox : b.right;
        b.top = oy < b.top ? oy : b.top;
        b.bottom = oy > b.bottom ? oy : b.bottom;
    }
    ++b.count;
    if (x == 0 || x == grid.imageWidth - 1)
        ++b.column;
    if (y == 0 || y == grid.imageHeight - 1)
        ++b.row;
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

// Whether the widened rectangle comes near three sides of the image beyond
// which the original rectangle's strips are not clean.
bool LooksLikeAPhotograph(const RECT& rect, const Strips& strips, LONG width, LONG height) {
    LONG reach = Shorter(width, height) / kNearShare;
    if (reach < kNear)
        reach = kNear;
    const LONG gaps[4] = {rect.left, rect.top, width - 1 - rect.right, height - 1 - rect.bottom};
    int sides = 0;
    for (int side = kLeft; side <= kBottom; ++side)
        sides += gaps[side] < reach && !IsClean(strips.histogram[side]);
    return sides >= kPhotographSides;
}

} // namespace

bool WidenToInk(DibImage* image, RECT& rect, const RotationFill* fill) {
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

    Grid grid;
    grid.factor = BlockFactor(width, height, kMinimumBlock, kBlockShare, kMaxBlocks);
    grid.imageWidth = width;
    grid.imageHeight = height;
    grid.width = (width + grid.factor - 1) / grid.factor;
    grid.height = (height + grid.factor - 1) / grid.factor;
    const DWORD n = static_cast<DWORD>(grid.width * grid.height);
    GlobalBlock blockBlock, seenBlock, queueBlock;
    grid.blocks = reinterpret_cast<Block*>(
        AllocWorkBuffer(blockBlock, kZeroFilled, n * static_cast<DWORD>(sizeof(Block))));
    BYTE* seen = AllocWorkBuffer(seenBlock, kZeroFilled, n);
    LONG* queue = reinterpret_cast<LONG*>(
        AllocWorkBuffer(queueBlock, kZeroFilled, n * static_cast<DWORD>(sizeof(LONG))));
    Strips strips = {};
    GlobalBlock previousBlock, marksBlock;
    BYTE* previous = nullptr;
    grid.marks = nullptr;
    if (fill != nullptr) {
        previous = AllocWorkBuffer(previousBlock, kZeroFilled, image->RowByteCount());
        grid.marks = AllocWorkBuffer(marksBlock, kZeroFilled, n);
        if (previous == nullptr || grid.marks == nullptr)
            return false;
    }
    if (grid.blocks == nullptr || seen == nullptr || queue == nullptr ||
        !GatherOutside(image, row, previous, rect, level, fill, grid, strips))
        return false;
    RECT widened = rect;
    WidenByRegions(grid, seen, queue, width, height, widened);
    if (LooksLikeAPhotograph(widened, strips, width, height))
        widened = {0, 0, width - 1, height - 1};
    rect = widened;
    return true;
}
