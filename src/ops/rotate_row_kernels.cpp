// Along a destination row the source position moves by (cosQ, sinQ) a pixel:
// the source row stays the same for runs of pixels (about 4096 / |sinQ| of
// them) and the source column moves by 0 or 1 a pixel. The AVX2 kernel takes
// eight pixels at a time, four in each 128-bit lane: when the four of a lane
// share their source row, their eight source pixels lie within sixteen bytes
// of that row, which one load brings in and a byte shuffle pairs up as
// (p0, p1) per byte; a multiply-add of 16-bit pairs with (4096 - xf, xf)
// gives exactly the integer sums of the plain formula. Groups whose pixels
// cross a source row, and pixels near the right end of a source row (where
// sixteen bytes would reach past it), go one pixel at a time.
//
// The source rows along a destination row are new to the cache and hard for
// the processor to foresee; when the row changes, the position a few dozen
// pixels ahead is fetched into the cache.
#include "ops/rotate_row_kernels.h"

#include <climits>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMIVO_HAVE_AVX2_KERNELS 1
#endif

#include "ops/rotate_fixed_point.h"

namespace {

// How many destination pixels ahead the source is fetched into the cache.
constexpr LONG kPrefetchAhead = 64;

#define LUMIVO_KERNEL_BODY inline __attribute__((always_inline))

// Fetches the source at destination pixel ahead of the one at (fx, fy) into
// the cache; only a hint, an address outside the image is never read.
LUMIVO_KERNEL_BODY void FetchAhead(const MemoryRows& source, int bytesPerPixel, LONG fx, LONG fy,
                                   LONG cosQ, LONG sinQ) {
    long long row = (static_cast<long long>(fy) + static_cast<long long>(sinQ) * kPrefetchAhead) >>
                    kFractionBits;
    long long column =
        (static_cast<long long>(fx) + static_cast<long long>(cosQ) * kPrefetchAhead) >>
        kFractionBits;
    const uintptr_t top = reinterpret_cast<uintptr_t>(source.top);
    __builtin_prefetch(reinterpret_cast<const void*>(
        top + static_cast<uintptr_t>(static_cast<ptrdiff_t>(row) * source.step +
                                     static_cast<ptrdiff_t>(column) * bytesPerPixel)));
}

// One destination pixel.
template <int kBytes>
LUMIVO_KERNEL_BODY void RotatePixel(const MemoryRows& source, LONG fx, LONG fy, BYTE* out) {
    LONG xi = fx >> kFractionBits;
    LONG yi = fy >> kFractionBits;
    LONG xf = fx & kFractionMask;
    const BYTE* p0 = source.Row(yi) + static_cast<ptrdiff_t>(xi) * kBytes;
    const BYTE* p1 = p0 + kBytes;
    LONG w0 = kFixedOne - xf;
    for (int b = 0; b < kBytes; ++b)
        out[b] = static_cast<BYTE>((p0[b] * w0 + p1[b] * xf) >> kFractionBits);
}

template <int kBytes>
void RotateRunBaseline(const MemoryRows& source, LONG fx, LONG fy, LONG cosQ, LONG sinQ, LONG count,
                       BYTE* out) {
    LONG fetchedRow = INT32_MIN;
    for (LONG j = 0; j < count; ++j, fx += cosQ, fy += sinQ, out += kBytes) {
        LONG yi = fy >> kFractionBits;
        if (yi != fetchedRow) {
            FetchAhead(source, kBytes, fx, fy, cosQ, sinQ);
            fetchedRow = yi;
        }
        RotatePixel<kBytes>(source, fx, fy, out);
    }
}

#if defined(LUMIVO_HAVE_AVX2_KERNELS)

// Pixels of a vector step, and of each lane.
constexpr LONG kStep = 8;
constexpr LONG kLanePixels = 4;
// Bytes of a source row one load of a lane brings in.
constexpr LONG kLoadBytes = 16;
// A shuffle control dword (p0 byte, 0, p1 byte, 0) is index x 0x10001 plus
// this, for p1 d bytes after p0; zero bytes come from a set high bit.
constexpr uint32_t ShuffleBase(int d) {
    return 0x80008000u + (static_cast<uint32_t>(d) << 16);
}

// The pixels' source positions and weights of a step: lane k holds pixel k.
struct StepPositions {
    __m256i index;   // source column less that of the lane's first pixel
    __m256i weights; // (4096 - xf, xf) as two 16-bit values
};

__attribute__((target("avx2"))) inline StepPositions Positions(LONG fx, __m256i columnSteps) {
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(fx), columnSteps);
    __m256i xi = _mm256_srai_epi32(x, kFractionBits);
    // Lane 0 takes pixel 0's column, lane 1 pixel 4's.
    __m256i first = _mm256_shuffle_epi32(xi, 0);
    __m256i xf = _mm256_and_si256(x, _mm256_set1_epi32(kFractionMask));
    __m256i w0 = _mm256_sub_epi32(_mm256_set1_epi32(kFixedOne), xf);
    return {_mm256_sub_epi32(xi, first), _mm256_or_si256(w0, _mm256_slli_epi32(xf, 16))};
}

// The sixteen source bytes of each lane: from the first pixel's row and
// column on.
__attribute__((target("avx2"))) inline __m256i LaneBytes(const BYTE* lane0, const BYTE* lane1) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane0));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The interpolated values of the pairs the controls pick, as 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Interpolate(__m256i bytes, __m256i controls,
                                                           __m256i weights) {
    __m256i pairs = _mm256_shuffle_epi8(bytes, controls);
    return _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights), kFractionBits);
}

// Whether the step's two lanes each keep one source row and read within it,
// with their source rows and columns.
struct StepRows {
    LONG row0, column0, row1, column1;
};
inline bool StepFits(LONG fx, LONG fy, LONG cosQ, LONG sinQ, LONG width, int bytesPerPixel,
                     StepRows& rows) {
    rows.row0 = fy >> kFractionBits;
    rows.row1 = (fy + kLanePixels * sinQ) >> kFractionBits;
    if (((fy + (kLanePixels - 1) * sinQ) >> kFractionBits) != rows.row0 ||
        ((fy + (kStep - 1) * sinQ) >> kFractionBits) != rows.row1)
        return false;
    rows.column0 = fx >> kFractionBits;
    rows.column1 = (fx + kLanePixels * cosQ) >> kFractionBits;
    LONG rowBytes = width * bytesPerPixel;
    return rows.column0 * bytesPerPixel + kLoadBytes <= rowBytes &&
           rows.column1 * bytesPerPixel + kLoadBytes <= rowBytes;
}

// The eight grey values of a step: (p0, 0, p1, 0) per pixel from its lane's
// bytes.
__attribute__((target("avx2"))) inline void GreyStep(__m256i bytes, const StepPositions& p,
                                                     BYTE* out) {
    const __m256i base = _mm256_set1_epi32(static_cast<int>(ShuffleBase(1)));
    __m256i controls =
        _mm256_add_epi32(_mm256_add_epi32(p.index, _mm256_slli_epi32(p.index, 16)), base);
    __m256i values = Interpolate(bytes, controls, p.weights);
    __m256i words = _mm256_packs_epi32(values, values);
    __m256i packed = _mm256_packus_epi16(words, words);
    __m128i eight =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), eight);
}

// The twenty-four colour values of a step, in three vectors of four per lane:
// pixels 0 0 0 1, 1 1 2 2, 2 3 3 3 with channels 0 1 2 0, 1 2 0 1, 2 0 1 2.
// Each lane stores sixteen bytes, four beyond its twelve.
__attribute__((target("avx2"))) inline void ColourStep(__m256i bytes, const StepPositions& p,
                                                       BYTE* out) {
    constexpr int kPick0 = _MM_SHUFFLE(1, 0, 0, 0);
    constexpr int kPick1 = _MM_SHUFFLE(2, 2, 1, 1);
    constexpr int kPick2 = _MM_SHUFFLE(3, 3, 3, 2);
    const int c1 = 0x10001, c2 = 0x20002;
    const __m256i channels0 = _mm256_setr_epi32(0, c1, c2, 0, 0, c1, c2, 0);
    const __m256i channels1 = _mm256_setr_epi32(c1, c2, 0, c1, c1, c2, 0, c1);
    const __m256i channels2 = _mm256_setr_epi32(c2, 0, c1, c2, c2, 0, c1, c2);
    const __m256i base = _mm256_set1_epi32(static_cast<int>(ShuffleBase(3)));
    __m256i index3 = _mm256_add_epi32(p.index, _mm256_add_epi32(p.index, p.index));
    __m256i controls =
        _mm256_add_epi32(_mm256_add_epi32(index3, _mm256_slli_epi32(index3, 16)), base);
    __m256i v0 =
        Interpolate(bytes, _mm256_add_epi32(_mm256_shuffle_epi32(controls, kPick0), channels0),
                    _mm256_shuffle_epi32(p.weights, kPick0));
    __m256i v1 =
        Interpolate(bytes, _mm256_add_epi32(_mm256_shuffle_epi32(controls, kPick1), channels1),
                    _mm256_shuffle_epi32(p.weights, kPick1));
    __m256i v2 =
        Interpolate(bytes, _mm256_add_epi32(_mm256_shuffle_epi32(controls, kPick2), channels2),
                    _mm256_shuffle_epi32(p.weights, kPick2));
    __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(v0, v1), _mm256_packs_epi32(v2, v2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * kLanePixels),
                     _mm256_extracti128_si256(packed, 1));
}

template <int kBytes>
__attribute__((target("avx2"))) void RotateRunAvx2(const MemoryRows& source, LONG width, LONG fx,
                                                   LONG fy, LONG cosQ, LONG sinQ, LONG count,
                                                   BYTE* out) {
    const __m256i columnSteps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(cosQ));
    // A colour step writes into the two pixels after it, which the run
    // writes later.
    const LONG stepReach = kBytes == 3 ? kStep + 2 : kStep;
    LONG fetchedRow = INT32_MIN;
    LONG j = 0;
    while (j < count) {
        StepRows rows;
        bool step = j + stepReach <= count && StepFits(fx, fy, cosQ, sinQ, width, kBytes, rows);
        LONG row = step ? rows.row1 : fy >> kFractionBits;
        if (row != fetchedRow) {
            FetchAhead(source, kBytes, fx, fy, cosQ, sinQ);
            fetchedRow = row;
        }
        if (!step) {
            RotatePixel<kBytes>(source, fx, fy, out + kBytes * j);
            ++j;
            fx += cosQ;
            fy += sinQ;
            continue;
        }
        StepPositions p = Positions(fx, columnSteps);
        __m256i bytes = LaneBytes(source.Row(rows.row0) + kBytes * rows.column0,
                                  source.Row(rows.row1) + kBytes * rows.column1);
        if (kBytes == 3)
            ColourStep(bytes, p, out + kBytes * j);
        else
            GreyStep(bytes, p, out + kBytes * j);
        j += kStep;
        fx += kStep * cosQ;
        fy += kStep * sinQ;
    }
}

#endif

} // namespace

void RotateInsideRun(const MemoryRows& source, LONG width, int bytesPerPixel, LONG fx, LONG fy,
                     LONG cosQ, LONG sinQ, LONG count, BYTE* out, RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (HasAvx2(set)) {
        if (bytesPerPixel == 3)
            RotateRunAvx2<3>(source, width, fx, fy, cosQ, sinQ, count, out);
        else
            RotateRunAvx2<1>(source, width, fx, fy, cosQ, sinQ, count, out);
        return;
    }
#endif
    (void)width;
    (void)set;
    if (bytesPerPixel == 3)
        RotateRunBaseline<3>(source, fx, fy, cosQ, sinQ, count, out);
    else
        RotateRunBaseline<1>(source, fx, fy, cosQ, sinQ, count, out);
}
