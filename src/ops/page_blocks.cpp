#include "ops/page_blocks.h"

#include "memory/work_buffer.h"
#include "ops/block_factor.h"
#include "ops/grey_level.h"

namespace {

constexpr DWORD kZeroFilled = GMEM_MOVEABLE | GMEM_ZEROINIT;

// At most this many blocks; blocks are at least four pixels and a
// three-hundredth of the shorter side.
constexpr unsigned long kMaxBlocks = 1ul << 18;
constexpr LONG kMinimumBlock = 4;
constexpr LONG kBlockShare = 300;
// An even block's levels lie within this range.
constexpr int kEvenRange = 32;
// A block is the rotation's white when this share (in percent) of its
// pixels is pure white; the fill is told from the paper while fewer than
// half the even light blocks are such.
constexpr int kFillPercent = 90;
// The brightest blocks about an ink block lie within this many blocks of it.
constexpr LONG kReach = 6;
// Ink's darkest pixel lies at least this far below its ground.
constexpr int kInkContrast = 32;
// A block darker than the paper by this much (or a third of the paper's
// level, when that is more) is surround or shadow.
constexpr int kDarker = 40;
// Neighbouring blocks of what is not paper differ by at most this much: the
// surround is even and a shadow deepens gradually, while the page's edge,
// however soft, steps further from one block to the next.
constexpr int kStep = 16;
// ... and differ from the block the flood entered them by at most this much.
constexpr int kDrift = 40;
// A region of what is not paper is evident when a quarter of its blocks are
// the rotation's white or a quarter of its border steps up to the page by
// this much.
constexpr unsigned long kEvidentShare = 4;
constexpr int kEdgeStep = 32;
// ... and, unless it is fill, at least this many blocks and a sixteenth of
// the shorter side's: a letter at the border is no surround.
constexpr LONG kRegionBlocks = 8;
constexpr LONG kRegionShare = 16;
// The flood of what is not paper starts from blocks this close to the border.
constexpr LONG kSeedDepth = 2;
// Bands along a border: within an eighth of the image, a third of the side
// long, a sixteenth of the image thick at most.
constexpr LONG kBandStrip = 8;
constexpr LONG kBandLength = 3;
constexpr LONG kBandThickness = 16;
// The paper next to a border is looked for in the outer quarter of the image
// on that side: the brightest level of its even blocks that at least this
// share (in percent) of them, or three, reach.
constexpr int kPaperShare = 2;
constexpr LONG kPaperFloor = 3;

enum Flag : BYTE {
    kEven = 1,
    kFill = 2,
    kInk = 4,
    kCandidate = 8,
    kOutside = 16,
    kNear = 32,
    kSeen = 64,
    kTurned = 128 // the turn's fill, before TakeTheTurnsFill
};
enum Side { kLeft, kTop, kRight, kBottom };

int Darker(int paper) {
    return paper / 3 > kDarker ? paper / 3 : kDarker;
}

} // namespace

LONG PageBlocks::Pixels(LONG bx, LONG by) const {
    LONG w = bx == across_ - 1 ? width_ - bx * factor_ : factor_;
    LONG h = by == down_ - 1 ? height_ - by * factor_ : factor_;
    return w * h;
}

int PageBlocks::Mean(LONG i) const {
    LONG bx = i % across_, by = i / across_;
    return static_cast<int>(sum_[i] / static_cast<DWORD>(Pixels(bx, by)));
}

// The side of the image nearest the block.
int PageBlocks::Side(LONG bx, LONG by) const {
    LONG gaps[4] = {bx, by, across_ - 1 - bx, down_ - 1 - by};
    int side = kLeft;
    for (int s = kTop; s <= kBottom; ++s)
        if (gaps[s] < gaps[side])
            side = s;
    return side;
}

bool PageBlocks::Gather(DibImage* image, const RotationFill* fill) {
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, kZeroFilled, image->RowByteCount());
    if (row == nullptr)
        return false;
    const bool grey = image->Type() == IT_GRAY256;
    for (LONG i = 0; i < across_ * down_; ++i)
        min_[i] = 255;
    for (LONG y = 0; y < height_; ++y) {
        if (!image->ReadRow(y, row))
            return false;
        const LONG by = y / factor_;
        for (LONG x = 0; x < width_; ++x) {
            const BYTE* p = grey ? row + x : row + 3 * x;
            BYTE level = grey ? *p : GreyLevel(p);
            bool white = grey ? *p == 0xFF : p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            LONG i = Index(x / factor_, by);
            min_[i] = level < min_[i] ? level : min_[i];
            max_[i] = level > max_[i] ? level : max_[i];
            sum_[i] += level;
            white_[i] = static_cast<WORD>(white_[i] + white);
            if (fill != nullptr)
                turned_[i] = static_cast<WORD>(turned_[i] + fill->IsFill(x, y));
        }
    }
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            LONG i = Index(bx, by);
            if (max_[i] - min_[i] <= kEvenRange)
                flags_[i] |= kEven;
            if (white_[i] * 100 >= kFillPercent * Pixels(bx, by))
                flags_[i] |= kFill;
            if (fill != nullptr && turned_[i] * 100 >= kFillPercent * Pixels(bx, by))
                flags_[i] |= kTurned;
        }
    return true;
}

// Whether the paper is told from the white fill by its level: fewer than
// half the even light blocks are white.
bool PageBlocks::FillToldByLevel() const {
    unsigned long light = 0, fill = 0;
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            LONG i = Index(bx, by);
            int paper = paper_[Side(bx, by)];
            if ((flags_[i] & kEven) == 0 || Mean(i) + Darker(paper) <= paper)
                continue;
            ++light;
            fill += (flags_[i] & kFill) != 0;
        }
    return fill * 2 < light;
}

// With the turn known, the fill is the turn's, and the pure white too where
// the level tells it from the paper (a lid as white as the fill, beyond a
// page that is not); the paper's levels are found again without it.
void PageBlocks::TakeTheTurnsFill() {
    whiteIsFill_ = FillToldByLevel();
    const BYTE fill = whiteIsFill_ ? kFill | kTurned : kTurned;
    for (LONG i = 0; i < across_ * down_; ++i)
        flags_[i] =
            static_cast<BYTE>((flags_[i] & fill) != 0 ? flags_[i] | kFill : flags_[i] & ~kFill);
    FindPaperLevels();
    fillTold_ = true;
}

void PageBlocks::FindPaperLevels() {
    unsigned long all[256] = {};
    unsigned long sides[4][256] = {};
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            LONG i = Index(bx, by);
            if ((flags_[i] & (kEven | kFill)) != kEven)
                continue;
            int mean = Mean(i);
            ++all[mean];
            if (bx < (across_ + 3) / 4)
                ++sides[kLeft][mean];
            if (by < (down_ + 3) / 4)
                ++sides[kTop][mean];
            if (bx >= across_ - (across_ + 3) / 4)
                ++sides[kRight][mean];
            if (by >= down_ - (down_ + 3) / 4)
                ++sides[kBottom][mean];
        }
    // The brightest level that enough even blocks reach.
    auto brightest = [](const unsigned long(&histogram)[256]) {
        unsigned long total = 0;
        for (unsigned long count : histogram)
            total += count;
        unsigned long enough = total * kPaperShare / 100;
        if (enough < static_cast<unsigned long>(kPaperFloor))
            enough = kPaperFloor;
        unsigned long seen = 0;
        for (int v = 255; v >= 0; --v)
            if ((seen += histogram[v]) >= enough)
                return v;
        return -1;
    };
    int overall = brightest(all);
    for (int side = kLeft; side <= kBottom; ++side) {
        int level = brightest(sides[side]);
        paper_[side] = level >= 0 ? level : overall;
    }
}

void PageBlocks::FindInk() {
    // The darkest pixel of the block and its two neighbours across the
    // direction dx, dy: a line of the page's edge that steps from one row of
    // blocks to the next stays in view.
    auto darkest = [this](LONG x, LONG y, LONG dx, LONG dy) {
        int level = 255;
        for (LONG k = -1; k <= 1; ++k) {
            LONG nx = x + k * dy, ny = y + k * dx;
            if (nx >= 0 && ny >= 0 && nx < across_ && ny < down_)
                level = min_[Index(nx, ny)] < level ? min_[Index(nx, ny)] : level;
        }
        return level;
    };
    // The brightest of those within reach in one direction; -1 when there is
    // none (the border, or only white fill).
    auto ground = [this, &darkest](LONG bx, LONG by, LONG dx, LONG dy) {
        int best = -1;
        for (LONG k = 1; k <= kReach; ++k) {
            LONG x = bx + k * dx, y = by + k * dy;
            if (x < 0 || y < 0 || x >= across_ || y >= down_)
                break;
            if (fillTold_ && (flags_[Index(x, y)] & kFill) != 0)
                continue;
            int level = darkest(x, y, dx, dy);
            best = level > best ? level : best;
        }
        return best;
    };
    auto lower = [](int a, int b) { return a < b ? a : b; };
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            LONG i = Index(bx, by);
            int across = lower(ground(bx, by, -1, 0), ground(bx, by, 1, 0));
            int down = lower(ground(bx, by, 0, -1), ground(bx, by, 0, 1));
            int best = across > down ? across : down;
            if (best >= 0 && min_[i] + kInkContrast <= best) {
                flags_[i] |= kInk;
                ground_[i] = static_cast<BYTE>(best);
            }
        }
}

// A long band of ink blocks along a border is no ink but the edge of what
// lies beyond the page (a dark band with a light line beyond it, a lid's
// stripe): it lies within the outer eighth of the image on that side, runs
// along a third of the side and is at most a sixteenth of the image thick.
void PageBlocks::ClearBandsAlongBorders() {
    const LONG n = across_ * down_;
    for (LONG start = 0; start < n; ++start) {
        if ((flags_[start] & (kInk | kSeen)) != kInk)
            continue;
        LONG head = 0, tail = 0;
        queue_[tail++] = start;
        flags_[start] |= kSeen;
        LONG left = across_, right = -1, top = down_, bottom = -1;
        while (head < tail) {
            LONG i = queue_[head++];
            LONG bx = i % across_, by = i / across_;
            left = bx < left ? bx : left;
            right = bx > right ? bx : right;
            top = by < top ? by : top;
            bottom = by > bottom ? by : bottom;
            for (LONG dy = -1; dy <= 1; ++dy)
                for (LONG dx = -1; dx <= 1; ++dx) {
                    LONG x = bx + dx, y = by + dy;
                    if (x < 0 || y < 0 || x >= across_ || y >= down_)
                        continue;
                    LONG j = Index(x, y);
                    if ((flags_[j] & (kInk | kSeen)) == kInk) {
                        flags_[j] |= kSeen;
                        queue_[tail++] = j;
                    }
                }
        }
        LONG wide = right - left + 1, high = bottom - top + 1;
        bool upright = (right < across_ / kBandStrip || left >= across_ - across_ / kBandStrip) &&
                       high * kBandLength >= down_ && wide * kBandThickness <= across_;
        bool level = (bottom < down_ / kBandStrip || top >= down_ - down_ / kBandStrip) &&
                     wide * kBandLength >= across_ && high * kBandThickness <= down_;
        if (upright || level)
            for (LONG k = 0; k < tail; ++k)
                flags_[queue_[k]] = static_cast<BYTE>(flags_[queue_[k]] & ~kInk);
    }
}

void PageBlocks::FindOutside() {
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            LONG i = Index(bx, by);
            if ((flags_[i] & (kEven | kInk)) != kEven)
                continue;
            int paper = paper_[Side(bx, by)];
            bool dark = Mean(i) + Darker(paper) <= paper;
            if (dark || (fillTold_ && (flags_[i] & kFill) != 0))
                flags_[i] |= kCandidate;
        }
    // Flood from the blocks at the image border (a light line of the
    // scanner's edge may lie beyond them).
    LONG head = 0, tail = 0;
    for (LONG by = 0; by < down_; ++by)
        for (LONG bx = 0; bx < across_; ++bx) {
            bool border = bx < kSeedDepth || by < kSeedDepth || bx >= across_ - kSeedDepth ||
                          by >= down_ - kSeedDepth;
            LONG i = Index(bx, by);
            if (border && (flags_[i] & kCandidate) != 0) {
                flags_[i] |= kOutside;
                ground_[i] = static_cast<BYTE>(Mean(i));
                queue_[tail++] = i;
            }
        }
    while (head < tail) {
        LONG i = queue_[head++];
        LONG bx = i % across_, by = i / across_;
        for (LONG dy = -1; dy <= 1; ++dy)
            for (LONG dx = -1; dx <= 1; ++dx) {
                LONG x = bx + dx, y = by + dy;
                if (x < 0 || y < 0 || x >= across_ || y >= down_)
                    continue;
                LONG j = Index(x, y);
                if ((flags_[j] & (kCandidate | kOutside)) != kCandidate)
                    continue;
                // A step between two blocks that are not fill is the page's
                // edge, and the level may not drift far from where the flood
                // entered: it goes on only where the level runs on.
                int level = Mean(j);
                if (((flags_[i] | flags_[j]) & kFill) == 0) {
                    int step = Mean(i) - level;
                    int drift = ground_[i] - level;
                    if (step > kStep || step < -kStep || drift > kDrift || drift < -kDrift)
                        continue;
                    ground_[j] = ground_[i];
                } else {
                    ground_[j] = static_cast<BYTE>(level);
                }
                flags_[j] |= kOutside;
                queue_[tail++] = j;
            }
    }
    KeepEvidentRegions();
    // The blocks beside them hold the page's edge.
    const LONG n = across_ * down_;
    for (LONG i = 0; i < n; ++i) {
        if ((flags_[i] & kOutside) == 0)
            continue;
        anyOutside_ = true;
        LONG bx = i % across_, by = i / across_;
        for (LONG dy = -1; dy <= 1; ++dy)
            for (LONG dx = -1; dx <= 1; ++dx) {
                LONG x = bx + dx, y = by + dy;
                if (x >= 0 && y >= 0 && x < across_ && y < down_)
                    flags_[Index(x, y)] |= kNear;
            }
    }
}

// A region of what is not paper is evident where it holds the rotation's
// white, or where it is no small spot and ends in a step up to the page over
// a quarter of its border: the page's edge. A dark part of a picture that
// fades into lighter parts is no surround, nor is a letter at the border.
void PageBlocks::KeepEvidentRegions() {
    const LONG n = across_ * down_;
    for (LONG i = 0; i < n; ++i)
        flags_[i] = static_cast<BYTE>(flags_[i] & ~kSeen);
    for (LONG start = 0; start < n; ++start) {
        if ((flags_[start] & (kOutside | kSeen)) != kOutside)
            continue;
        LONG head = 0, tail = 0;
        queue_[tail++] = start;
        flags_[start] |= kSeen;
        unsigned long fill = 0, border = 0, steps = 0;
        while (head < tail) {
            LONG i = queue_[head++];
            LONG bx = i % across_, by = i / across_;
            fill += (flags_[i] & kFill) != 0;
            const LONG dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k) {
                LONG x = bx + dx[k], y = by + dy[k];
                if (x < 0 || y < 0 || x >= across_ || y >= down_)
                    continue;
                LONG j = Index(x, y);
                if ((flags_[j] & kOutside) == 0) {
                    ++border;
                    steps += Mean(j) >= Mean(i) + kEdgeStep;
                } else if ((flags_[j] & kSeen) == 0) {
                    flags_[j] |= kSeen;
                    queue_[tail++] = j;
                }
            }
        }
        LONG least = (across_ < down_ ? across_ : down_) / kRegionShare;
        bool evident = fill * kEvidentShare >= static_cast<unsigned long>(tail) ||
                       (steps * kEvidentShare >= border && tail >= least && tail >= kRegionBlocks);
        if (!evident)
            for (LONG k = 0; k < tail; ++k)
                flags_[queue_[k]] = static_cast<BYTE>(flags_[queue_[k]] & ~kOutside);
        else if (fillKnown_ && fill != 0 && !ThickBeyondFill(tail))
            for (LONG k = 0; k < tail; ++k)
                if ((flags_[queue_[k]] & kFill) == 0)
                    flags_[queue_[k]] = static_cast<BYTE>(flags_[queue_[k]] & ~kOutside);
    }
}

// Whether some block of the region in queue_[0, count) that is no fill lies
// with its eight neighbours in what is not paper and no fill: the surround
// a turned crop leaves beside the fill widens somewhere, while a stroke of
// the page that the crop left at the picture's edge stays thin (a score's
// bracket, a rule) and stays.
bool PageBlocks::ThickBeyondFill(LONG count) const {
    for (LONG k = 0; k < count; ++k) {
        LONG i = queue_[k];
        if ((flags_[i] & kFill) != 0)
            continue;
        LONG bx = i % across_, by = i / across_;
        bool thick = bx > 0 && by > 0 && bx < across_ - 1 && by < down_ - 1;
        for (LONG dy = -1; dy <= 1 && thick; ++dy)
            for (LONG dx = -1; dx <= 1 && thick; ++dx)
                thick = (flags_[Index(bx + dx, by + dy)] & (kOutside | kFill)) == kOutside;
        if (thick)
            return true;
    }
    return false;
}

bool PageBlocks::Build(DibImage* image, const RotationFill* fill) {
    width_ = image->Width();
    height_ = image->Height();
    factor_ = BlockFactor(width_, height_, kMinimumBlock, kBlockShare, kMaxBlocks);
    across_ = (width_ + factor_ - 1) / factor_;
    down_ = (height_ + factor_ - 1) / factor_;
    const DWORD n = static_cast<DWORD>(across_ * down_);
    min_ = AllocWorkBuffer(minBlock_, kZeroFilled, n);
    max_ = AllocWorkBuffer(maxBlock_, kZeroFilled, n);
    sum_ = reinterpret_cast<DWORD*>(AllocWorkBuffer(sumBlock_, kZeroFilled, n * sizeof(DWORD)));
    white_ = reinterpret_cast<WORD*>(AllocWorkBuffer(whiteBlock_, kZeroFilled, n * sizeof(WORD)));
    flags_ = AllocWorkBuffer(flagBlock_, kZeroFilled, n);
    if (fill != nullptr && (turned_ = reinterpret_cast<WORD*>(AllocWorkBuffer(
                                turnedBlock_, kZeroFilled, n * sizeof(WORD)))) == nullptr)
        return false;
    ground_ = AllocWorkBuffer(groundBlock_, kZeroFilled, n);
    queue_ = reinterpret_cast<LONG*>(AllocWorkBuffer(queueBlock_, kZeroFilled, n * sizeof(LONG)));
    if (min_ == nullptr || max_ == nullptr || sum_ == nullptr || white_ == nullptr ||
        flags_ == nullptr || ground_ == nullptr || queue_ == nullptr || !Gather(image, fill))
        return false;
    fillKnown_ = fill != nullptr;
    FindPaperLevels();
    for (int level : paper_)
        if (level < 0)
            return false;
    if (fillKnown_) {
        TakeTheTurnsFill();
        for (int level : paper_)
            if (level < 0)
                return false;
    } else {
        fillTold_ = whiteIsFill_ = FillToldByLevel();
    }
    FindInk();
    ClearBandsAlongBorders();
    FindOutside();
    return true;
}

int PageBlocks::PaperLevel(LONG x, LONG y) const {
    return paper_[Side(x / factor_, y / factor_)];
}

bool PageBlocks::NearOutside(LONG x, LONG y) const {
    return (flags_[Index(x / factor_, y / factor_)] & kNear) != 0;
}

int PageBlocks::InkGround(LONG x, LONG y) const {
    LONG i = Index(x / factor_, y / factor_);
    return (flags_[i] & kInk) != 0 ? ground_[i] : 0;
}
