// The page mask's in-place 3x3 median, fast. Each pixel's block already
// holds the new values of the row before it and of the pixel to its left, so
// a pixel waits for its left neighbour and for the row before.
//
// The median of nine is taken from the block's three columns, each sorted
// with min and max: it is the median of (the largest of the three lows, the
// median of the three middles, the smallest of the three highs), which is
// exactly the fifth smallest of the nine. Moving one pixel to the right, the
// middle column stays as it was and becomes the left one except for its
// centre, which was just replaced, so only that column is sorted again, by
// inserting the new centre into its sorted outer pair.
//
// Sixteen rows go at once in the sixteen byte lanes of an SSE2 register, in
// a wavefront: row k of a stripe runs two columns behind row k - 1, so that
// the three pixels of the row before that it needs are already new. The
// stripe is transposed into skewed columns (lane k of vector t holds row k
// at column t - 2k); the row before and the row after of a lane are then its
// neighbouring lanes of nearby vectors. Rows left over below the last full
// stripe go through the same method one pixel at a time.
#include "ops/deskew/median_stripe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/work_buffer.h"
#include "ops/deskew/page_mask.h"

namespace {

struct SortedColumn {
    int lo;
    int mid;
    int hi;
};

SortedColumn SortColumn(int a, int b, int c) {
    int lo = std::min(a, b);
    int hi = std::max(a, b);
    return {std::min(lo, c), std::max(lo, std::min(hi, c)), std::max(hi, c)};
}

int MedianOf3(int a, int b, int c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

int MedianOfColumns(const SortedColumn& l, const SortedColumn& m, const SortedColumn& r) {
    int lo = std::max(l.lo, std::max(m.lo, r.lo));
    int hi = std::min(l.hi, std::min(m.hi, r.hi));
    return MedianOf3(lo, MedianOf3(l.mid, m.mid, r.mid), hi);
}

constexpr int kLanes = kMedianStripeRows;
// Lane k runs kSkew columns behind lane k - 1.
constexpr int kSkew = 2;
constexpr int kLastLaneLag = kSkew * (kLanes - 1);
// Bytes before and after a stripe row's copy, so that every skewed read lies
// inside it.
constexpr size_t kPad = 48;
constexpr size_t kTail = 80;
// Vector t of the stripe sits at index t + kFirst, so that t may start at -3.
constexpr size_t kFirst = 4;
// The stripe publishes its last row's columns in runs of this many.
constexpr LONG kPublishColumns = 16;

static_assert(kMedianRowSlack >= kLastLaneLag + 2, "the row before is read this far");

size_t RowBytes(size_t w) {
    return (kPad + w + kTail + 15) / 16 * 16;
}

size_t VectorCount(size_t w) {
    return (w + kLastLaneLag + kFirst + 4 + 15) / 16 * 16;
}

#if defined(__SSE2__)

// Waits until the front has at least count final columns.
LONG WaitForColumns(const MedianFront& front, LONG count, LONG known) {
    for (int spins = 0; known < count; ++spins) {
        if (spins > 64)
            std::this_thread::yield();
        known = front.final->load(std::memory_order_acquire);
    }
    return known;
}

// Transposes 16 x 16 bytes: four rounds of interleaving vector i with vector
// i + 8, each of which rotates the bits of a byte's (vector, lane) address.
void Transpose16(__m128i v[kLanes]) {
    for (int round = 0; round < 4; ++round) {
        __m128i t[kLanes];
        for (int i = 0; i < kLanes / 2; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
        }
        for (int i = 0; i < kLanes; ++i)
            v[i] = t[i];
    }
}

struct VectorColumn {
    __m128i lo, mid, hi;
    // The sorted outer pair (row before, row after), kept for re-sorting
    // once the centre is replaced.
    __m128i outerLo, outerHi;
};

VectorColumn SortVectorColumn(__m128i before, __m128i centre, __m128i after) {
    VectorColumn c;
    c.outerLo = _mm_min_epu8(before, after);
    c.outerHi = _mm_max_epu8(before, after);
    c.lo = _mm_min_epu8(c.outerLo, centre);
    c.hi = _mm_max_epu8(c.outerHi, centre);
    c.mid = _mm_max_epu8(c.outerLo, _mm_min_epu8(c.outerHi, centre));
    return c;
}

VectorColumn ResortVectorColumn(const VectorColumn& old, __m128i centre) {
    VectorColumn c = old;
    c.lo = _mm_min_epu8(c.outerLo, centre);
    c.hi = _mm_max_epu8(c.outerHi, centre);
    c.mid = _mm_max_epu8(c.outerLo, _mm_min_epu8(c.outerHi, centre));
    return c;
}

__m128i VectorMedianOf3(__m128i a, __m128i b, __m128i c) {
    return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), c));
}

// Lane k takes lane k - 1 of v, lane 0 the given byte.
__m128i FromLaneBefore(__m128i v, BYTE first) {
    return _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(first));
}

// Lane k takes lane k + 1 of v, lane 15 the given byte.
__m128i FromLaneAfter(__m128i v, BYTE last) {
    return _mm_or_si128(_mm_srli_si128(v, 1), _mm_slli_si128(_mm_cvtsi32_si128(last), 15));
}

// The sweep over one stripe: lane k of vector t is row k at column t - 2k.
class StripeSweep {
public:
    StripeSweep(size_t w, BYTE* rows, size_t rowBytes, const BYTE* after, __m128i* vectors,
                size_t vectorCount)
        : w_(w), rows_(rows), rowBytes_(rowBytes), after_(after), vectors_(vectors),
          vectorCount_(vectorCount) {}

    // Between the row copies and the skewed vectors.
    void Skew(bool intoVectors) {
        for (size_t i0 = 0; i0 < vectorCount_; i0 += kLanes) {
            __m128i v[kLanes];
            if (intoVectors) {
                for (int k = 0; k < kLanes; ++k)
                    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source(k) + i0));
                Transpose16(v);
                for (int j = 0; j < kLanes; ++j)
                    vectors_[i0 + j] = v[j];
            } else {
                for (int j = 0; j < kLanes; ++j)
                    v[j] = vectors_[i0 + j];
                Transpose16(v);
                for (int k = 0; k < kLanes; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(Source(k) + i0), v[k]);
            }
        }
    }

    void Sweep(const MedianFront& before, const MedianFront& last) {
        const long w = static_cast<long>(w_);
        before_ = before.row;
        // Columns of the row before known to be final.
        LONG known = before.final != nullptr ? before.final->load(std::memory_order_acquire)
                                             : static_cast<LONG>(w);
        auto need = [&](long column) {
            LONG count = static_cast<LONG>(std::min(column + 1, w));
            if (known < count)
                known = WaitForColumns(before, count, known);
        };
        if (last.row != nullptr) {
            // The last border column keeps its value.
            last.row[w - 1] = Source(kLanes - 1)[kFirst + kLastLaneLag + w - 1];
        }
        need(1);
        VectorColumn left = Column(0);
        VectorColumn middle = Column(1);
        for (long t = 1; t <= w - 2 + kLastLaneLag; ++t) {
            need(t + 1);
            VectorColumn right = Column(t + 1);
            __m128i lo = _mm_max_epu8(left.lo, _mm_max_epu8(middle.lo, right.lo));
            __m128i hi = _mm_min_epu8(left.hi, _mm_min_epu8(middle.hi, right.hi));
            __m128i mid = VectorMedianOf3(left.mid, middle.mid, right.mid);
            __m128i value = VectorMedianOf3(lo, mid, hi);
            if (t <= kLastLaneLag || t > w - 2) {
                __m128i keep = LaneMask(t);
                value = _mm_or_si128(_mm_and_si128(keep, value), _mm_andnot_si128(keep, V(t)));
            }
            V(t) = value;
            long c = t - kLastLaneLag;
            if (last.row != nullptr && c >= 0) {
                last.row[c] = static_cast<BYTE>(_mm_extract_epi16(value, 7) >> 8);
                if (last.final != nullptr && (c + 1) % kPublishColumns == 0)
                    last.final->store(static_cast<LONG>(c + 1), std::memory_order_release);
            }
            left = ResortVectorColumn(middle, value);
            middle = right;
        }
        if (last.final != nullptr)
            last.final->store(static_cast<LONG>(w), std::memory_order_release);
    }

private:
    BYTE* Source(int k) const {
        return rows_ + static_cast<size_t>(k) * rowBytes_ + kPad - kFirst -
               static_cast<size_t>(kSkew * k);
    }

    __m128i& V(long t) { return vectors_[static_cast<size_t>(t + static_cast<long>(kFirst))]; }
    BYTE Before(long c) const { return before_[static_cast<size_t>(c)]; }
    BYTE After(long c) const { return after_[static_cast<size_t>(static_cast<long>(kPad) + c)]; }

    // Column c of lane 0 at step t = c: the column one step to the right of
    // the current one holds the row before from the vector just finished.
    VectorColumn Column(long t) {
        __m128i before = FromLaneBefore(V(t - 2), Before(t));
        __m128i after = FromLaneAfter(V(t + 2), After(t - kLastLaneLag));
        return SortVectorColumn(before, V(t), after);
    }

    // Lane k at step t works on column t - 2k, when that is an interior
    // column of the mask.
    __m128i LaneMask(long t) const {
        alignas(16) BYTE m[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            long c = t - kSkew * k;
            m[k] = c >= 1 && c + 1 < static_cast<long>(w_) ? 0xFF : 0;
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }

    size_t w_;
    BYTE* rows_;
    size_t rowBytes_;
    const BYTE* after_;
    __m128i* vectors_;
    size_t vectorCount_;
    const BYTE* before_ = nullptr;
};

#endif

} // namespace

void MedianRows(BYTE* mask, size_t w, LONG first, LONG last) {
    for (LONG r = first; r < last; ++r) {
        const BYTE* before = mask + static_cast<size_t>(r - 1) * w;
        BYTE* row = mask + static_cast<size_t>(r) * w;
        const BYTE* after = row + w;
        SortedColumn left = SortColumn(before[0], row[0], after[0]);
        SortedColumn middle = SortColumn(before[1], row[1], after[1]);
        for (size_t c = 1; c + 1 < w; ++c) {
            SortedColumn right = SortColumn(before[c + 1], row[c + 1], after[c + 1]);
            int value = MedianOfColumns(left, middle, right);
            row[c] = static_cast<BYTE>(value);
            left = SortColumn(before[c], value, after[c]);
            middle = right;
        }
    }
}

bool MedianStripe::Available() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

size_t MedianStripe::WorkBytes(size_t width) {
    return (kLanes + 1) * RowBytes(width) + 16 * VectorCount(width) + 16;
}

MedianStripe::MedianStripe(size_t width, BYTE* work)
    : w_(width), rowBytes_(RowBytes(width)), vectorCount_(VectorCount(width)), rows_(work),
      after_(work + kLanes * RowBytes(width)) {
    BYTE* vectors = after_ + rowBytes_;
    vectors += (16 - reinterpret_cast<uintptr_t>(vectors) % 16) % 16;
    vectors_ = vectors;
}

BYTE* MedianStripe::Row(int k) const {
    return rows_ + static_cast<size_t>(k) * rowBytes_ + kPad;
}

BYTE* MedianStripe::After() const {
    return after_ + kPad;
}

void MedianStripe::Run(const MedianFront& before, const MedianFront& last) {
#if defined(__SSE2__)
    StripeSweep sweep(w_, rows_, rowBytes_, after_, reinterpret_cast<__m128i*>(vectors_),
                      vectorCount_);
    sweep.Skew(true);
    sweep.Sweep(before, last);
    sweep.Skew(false);
#else
    (void)before;
    (void)last;
#endif
}

void MedianFilter3x3(BYTE* mask, LONG width, LONG height) {
    if (width < 3 || height < 3)
        return;
    size_t w = static_cast<size_t>(width);
    LONG r = 1;
    GlobalBlock block;
    BYTE* work = nullptr;
    size_t bytes = MedianStripe::WorkBytes(w);
    if (MedianStripe::Available() && height - 2 >= kLanes && bytes <= 0xFFFFFFFFu)
        work = AllocOptionalBuffer(block, GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes));
    if (work != nullptr) {
        // Full stripes of sixteen rows from mask row 1 on, each after the
        // one before it; the row before a stripe is read in the mask.
        MedianStripe stripe(w, work);
        for (; r + kLanes - 1 <= height - 2; r += kLanes) {
            BYTE* first = mask + static_cast<size_t>(r) * w;
            for (int k = 0; k < kLanes; ++k)
                std::memcpy(stripe.Row(k), first + static_cast<size_t>(k) * w, w);
            std::memcpy(stripe.After(), first + kLanes * w, w);
            stripe.Run({first - w, nullptr}, {});
            for (int k = 0; k < kLanes; ++k)
                std::memcpy(first + static_cast<size_t>(k) * w, stripe.Row(k), w);
        }
    }
    MedianRows(mask, w, r, height - 1);
}
