/*
 * Computes single rows of byte samples for two filters. One sharpens by adding a scaled difference
 * between a sample and its neighbours; the other blends a sample with the mean of twelve
 * neighbours, by a weight looked up from the local gradient. CopyPaddedRow gives a row the side
 * margins that both read past its ends. The filter bodies are written once and inlined into
 * baseline, AVX2 and AVX-512 functions, and every set yields the same bytes. A caller takes a set
 * from ChosenRowKernels, or tests one with RowKernelsAvailable, and passes it to the Fast
 * functions. These write only to out and their own locals, so rows with separate outputs can run
 * on several threads.
 */
#include "ops/row_kernels.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Samples per block: the intermediate arrays stay in the first-level cache.
constexpr ptrdiff_t kBlock = 512;
constexpr int kAmountDivisor = 400;
// A step of 256 already takes any byte sample to 0 or 255, so capping here changes no output and
// keeps the table's entries within int16_t.
constexpr int kQuotientLimit = 256;
constexpr uint16_t kNeighbourCount = 12;
constexpr uint16_t kWeightOne = 256;
constexpr int kWeightBits = 8;

// Subtracts the smaller from the larger, so the result is 0 to 255 in either order and needs no
// signed lane: 10 and 200 give 190 both ways.
uint16_t Distance(BYTE a, BYTE b) {
    return static_cast<uint16_t>(a > b ? a - b : b - a);
}

} // namespace

// Repeats the first and the last pixel p times beside the row, so that a filter can look sideways
// without edge cases. The buffer must hold w + 2 * p * g bytes and not overlap row, and w must be
// at least g. With g = 3, p = 2 and w = 9 the margin is 6: row[0..2] goes twice in front and
// row[6..8] twice behind.
void CopyPaddedRow(const BYTE* row, DWORD w, DWORD g, int p, BYTE* buffer) {
    DWORD margin = static_cast<DWORD>(p) * g;
    BYTE* pixels = buffer + margin;
    std::memcpy(pixels, row, w);
    for (DWORD k = 0; k < margin; ++k) {
        buffer[k] = row[k % g];
        pixels[w + k] = row[w - g + k % g];
    }
}

UnsharpQuotients::UnsharpQuotients(int amount) {
    // Held to 102400 either way so that the dividing kernels can multiply in 32 bits: with a
    // difference of at most 1020 the product stays near 104 million. The output is unaffected, as
    // beyond that limit a difference of only 1 already gives a step of 256, which saturates every
    // sample.
    heldAmount = amount > kAmountDivisor * kQuotientLimit    ? kAmountDivisor * kQuotientLimit
                 : amount < -kAmountDivisor * kQuotientLimit ? -kAmountDivisor * kQuotientLimit
                                                             : amount;
    for (int h = -kLargestHighPass; h <= kLargestHighPass; ++h) {
        // Uses the amount as given, not the held one, hence the 64-bit product. The division
        // truncates toward zero, as the one in UnsharpRowDividing does; both must round alike for
        // the kernel sets to agree.
        long long q = static_cast<long long>(amount) * h / kAmountDivisor;
        q = q > kQuotientLimit ? kQuotientLimit : (q < -kQuotientLimit ? -kQuotientLimit : q);
        values[h + kLargestHighPass] = static_cast<int16_t>(q);
    }
}

namespace {

// The kernels' bodies, compiled once for the SSE2 baseline and once for
// AVX2, which the processor is asked for at run time.
#define LUMIVO_KERNEL_BODY inline __attribute__((always_inline))

// Works in three loops for each block: differences, table steps, then the clamped sum. middle must
// be readable g samples before its start and g past w, while up is read only from 0 to w - 1. out
// must not overlap middle, because a later block still reads samples g back, in the block before
// it.
LUMIVO_KERNEL_BODY void UnsharpRowBody(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                                       const UnsharpQuotients& quotients, BYTE* out) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    const int16_t* quotient = quotients.At();
    int16_t high[kBlock];
    int16_t step[kBlock];
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* u = up + k0;
        const BYTE* m = middle + k0;
        BYTE* o = out + k0;
        for (ptrdiff_t k = 0; k < n; ++k)
            high[k] = static_cast<int16_t>(4 * m[k] - 2 * m[k + d] - m[k - d] - u[k]);
        // The difference runs from -1020 to 1020, so the index can be negative and At() has to
        // point at the entry for 0.
        for (ptrdiff_t k = 0; k < n; ++k)
            step[k] = quotient[high[k]];
        for (ptrdiff_t k = 0; k < n; ++k) {
            // Between -256 and 511 before the clamp, so 16 bits are enough.
            int16_t v = static_cast<int16_t>(m[k] + step[k]);
            o[k] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

// The same row with the quotient worked out in 32-bit lanes instead of
// looked up, for instruction sets that multiply and divide 32-bit lanes.
LUMIVO_KERNEL_BODY void UnsharpRowDividing(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                                           const UnsharpQuotients& quotients, BYTE* out) {
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    const int32_t amount = quotients.heldAmount;
    BYTE sharpened[kBlock];
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* u = up + k0;
        const BYTE* m = middle + k0;
        for (ptrdiff_t k = 0; k < n; ++k) {
            int32_t h = 4 * m[k] - 2 * m[k + d] - m[k - d] - u[k];
            // With amount 200, a sample of 100, 120 to its right, 100 to its left and 90 above, h
            // is -30, the step -15 and the result 85. No cap on the step is needed here, since the
            // clamp below gives the same byte.
            int32_t v = m[k] + amount * h / kAmountDivisor;
            sharpened[k] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        // The loop stores to a local array that cannot overlap its inputs, which leaves the
        // compiler free to vectorise it; the finished block is then copied out.
        std::memcpy(out + k0, sharpened, static_cast<size_t>(n));
    }
}

// The weight of each gradient, one table look-up at a time.
struct TableLookUp {
    const BYTE* table;
    LUMIVO_KERNEL_BODY void operator()(const uint16_t* gradient, ptrdiff_t n,
                                       uint16_t* weight) const {
        for (ptrdiff_t k = 0; k < n; ++k)
            weight[k] = table[gradient[k]];
    }
};

// One row of the descreen filter, block by block: the gradients, their
// weights, then the blend, written straight to out.
template <typename LookUp>
LUMIVO_KERNEL_BODY void DescreenRowBody(const BYTE* const rows[5], DWORD w, DWORD g,
                                        BYTE* __restrict out, const LookUp& lookUp) {
    // Sideways reach differs by row: rows[2] is read 2 * g samples beyond both ends, rows[1] and
    // rows[3] g samples, rows[0] and rows[4] not at all. out is restrict, so it must not overlap
    // any of the samples read.
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    uint16_t gradient[kBlock];
    uint16_t weight[kBlock];
    for (ptrdiff_t k0 = 0; k0 < static_cast<ptrdiff_t>(w); k0 += kBlock) {
        ptrdiff_t n =
            static_cast<ptrdiff_t>(w) - k0 < kBlock ? static_cast<ptrdiff_t>(w) - k0 : kBlock;
        const BYTE* above2 = rows[0] + k0;
        const BYTE* above = rows[1] + k0;
        const BYTE* row = rows[2] + k0;
        const BYTE* below = rows[3] + k0;
        const BYTE* below2 = rows[4] + k0;
        BYTE* __restrict o = out + k0;
        // At most 255 + 255 = 510, which bounds the index into the weight table.
        for (ptrdiff_t k = 0; k < n; ++k)
            gradient[k] = static_cast<uint16_t>(Distance(above[k], below[k]) +
                                                Distance(row[k - d], row[k + d]));
        lookUp(gradient, n, weight);
        for (ptrdiff_t k = 0; k < n; ++k) {
            // Twelve neighbours without the sample itself, at most 3060 in all.
            uint16_t sum = static_cast<uint16_t>(
                above2[k] + above[k - d] + above[k] + above[k + d] + row[k - 2 * d] + row[k - d] +
                row[k + d] + row[k + 2 * d] + below[k - d] + below[k] + below[k + d] + below2[k]);
            uint16_t wt = weight[k];
            // sum x wt / 12 in 16 bits: sum = 12 a + b gives a x wt + b x wt / 12.
            uint16_t a = static_cast<uint16_t>(sum / kNeighbourCount);
            uint16_t b = static_cast<uint16_t>(sum - kNeighbourCount * a);
            // For sum = 1000 and wt = 128, a is 83 and b is 4: 10624 + 512 / 12 = 10666, the same
            // as 1000 * 128 / 12 rounded down. The direct product, 128000, would not fit in 16
            // bits.
            uint16_t blend =
                static_cast<uint16_t>(a * wt + static_cast<uint16_t>(b * wt) / kNeighbourCount);
            // The two weights add up to 256, so the total is at most 255 * 256 = 65280 and cannot
            // wrap. Continuing the example with row[k] = 90: 10666 + 90 * 128 = 22186, and the
            // shift gives 86.
            uint16_t mixed = static_cast<uint16_t>(blend + row[k] * (kWeightOne - wt));
            o[k] = static_cast<BYTE>(mixed >> kWeightBits);
        }
    }
}

void UnsharpRowBaseline(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                        const UnsharpQuotients& quotients, BYTE* out) {
    // SSE2 has no packed multiply that keeps the low 32 bits of each lane, so the baseline takes
    // its steps from the table.
    UnsharpRowBody(up, middle, w, g, quotients, out);
}

void DescreenRowBaseline(const BYTE* const rows[5], const BYTE* table, DWORD w, DWORD g,
                         BYTE* out) {
    DescreenRowBody(rows, w, g, out, TableLookUp{table});
}

#if defined(__x86_64__) || defined(__i386__)
// Tested by the Fast functions for both wider sets; where it is not defined they run the baseline
// whatever set is asked for.
#define LUMIVO_HAVE_AVX2_KERNELS 1

__attribute__((target("avx2"))) void UnsharpRowAvx2(const BYTE* up, const BYTE* middle, DWORD w,
                                                    DWORD g, const UnsharpQuotients& quotients,
                                                    BYTE* out) {
    // The always-inline body is compiled with this function's target, which is how the same source
    // becomes AVX2 code.
    UnsharpRowDividing(up, middle, w, g, quotients, out);
}

__attribute__((target("avx2"))) void DescreenRowAvx2(const BYTE* const rows[5], const BYTE* table,
                                                     DWORD w, DWORD g, BYTE* out) {
    DescreenRowBody(rows, w, g, out, TableLookUp{table});
}

// gcc keeps 256-bit vectors for auto-vectorised loops unless told otherwise;
// clang takes no vector-width preference in the target attribute.
#if defined(__clang__)
#define LUMIVO_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#else
#define LUMIVO_AVX512_TARGET                                                                       \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi,prefer-vector-width=512")))
#endif

// The weights of 64 gradients at a time: the table in eight vectors of 64
// bytes, a two-vector byte permute for each quarter of 128 entries (indexed
// by the gradient's low seven bits), and the quarter chosen by bits 7 and 8.
struct PermuteLookUp {
    __m512i quarters[4][2];
    // Byte permutes that take the low bytes of 64 words from two vectors,
    // and that widen 32 bytes of a vector (the first or the last) to words.
    __m512i lowBytes;
    __m512i widenFirst;
    __m512i widenLast;

    LUMIVO_AVX512_TARGET explicit PermuteLookUp(const BYTE* table) {
        // Reads 512 bytes, so the table must be that long even though no gradient exceeds 510.
        for (int q = 0; q < 4; ++q)
            for (int h = 0; h < 2; ++h)
                quarters[q][h] = _mm512_loadu_si512(table + 128 * q + 64 * h);
        alignas(64) BYTE low[64];
        alignas(64) BYTE first[64];
        alignas(64) BYTE last[64];
        for (int i = 0; i < 32; ++i) {
            // Even bytes are the low halves of little-endian words; adding 64 selects from the
            // second source vector.
            low[i] = static_cast<BYTE>(2 * i);
            low[32 + i] = static_cast<BYTE>(64 + 2 * i);
            // Index 64 picks a byte of the zero vector.
            first[2 * i] = static_cast<BYTE>(i);
            first[2 * i + 1] = 64;
            last[2 * i] = static_cast<BYTE>(32 + i);
            last[2 * i + 1] = 64;
        }
        lowBytes = _mm512_load_si512(low);
        widenFirst = _mm512_load_si512(first);
        widenLast = _mm512_load_si512(last);
    }

    LUMIVO_AVX512_TARGET void operator()(const uint16_t* gradient, ptrdiff_t n,
                                         uint16_t* weight) const {
        const __m512i highest = _mm512_set1_epi16(255);
        const __m512i zero = _mm512_setzero_si512();
        ptrdiff_t k = 0;
        for (; k + 64 <= n; k += 64) {
            __m512i g0 = _mm512_loadu_si512(gradient + k);
            __m512i g1 = _mm512_loadu_si512(gradient + k + 32);
            __m512i low = _mm512_permutex2var_epi8(g0, lowBytes, g1);
            // The mask of g1 goes into the upper 32 bits, matching low, where the bytes of g1
            // follow those of g0.
            __mmask64 bit8 = _mm512_kunpackd(_mm512_cmpgt_epu16_mask(g1, highest),
                                             _mm512_cmpgt_epu16_mask(g0, highest));
            __mmask64 bit7 = _mm512_movepi8_mask(low);
            // The permute ignores bit 7 of each index, so all four quarters are looked up and the
            // blends keep one. Gradient 300 has low byte 44, bit 7 clear and bit 8 set, which
            // picks entry 44 of quarter 2, table[256 + 44].
            __m512i q0 = _mm512_permutex2var_epi8(quarters[0][0], low, quarters[0][1]);
            __m512i q1 = _mm512_permutex2var_epi8(quarters[1][0], low, quarters[1][1]);
            __m512i q2 = _mm512_permutex2var_epi8(quarters[2][0], low, quarters[2][1]);
            __m512i q3 = _mm512_permutex2var_epi8(quarters[3][0], low, quarters[3][1]);
            __m512i first = _mm512_mask_blend_epi8(bit7, q0, q1);
            __m512i second = _mm512_mask_blend_epi8(bit7, q2, q3);
            __m512i w = _mm512_mask_blend_epi8(bit8, first, second);
            _mm512_storeu_si512(weight + k, _mm512_permutex2var_epi8(w, widenFirst, zero));
            _mm512_storeu_si512(weight + k + 32, _mm512_permutex2var_epi8(w, widenLast, zero));
        }
        // The quarters lie one after another in table order, so they serve as the flat table for
        // the rest. Full blocks of 512 leave nothing over; only a row's last block can get here.
        const BYTE* table = reinterpret_cast<const BYTE*>(quarters);
        for (; k < n; ++k)
            weight[k] = table[gradient[k]];
    }
};

LUMIVO_AVX512_TARGET void UnsharpRowAvx512(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                                           const UnsharpQuotients& quotients, BYTE* out) {
    UnsharpRowDividing(up, middle, w, g, quotients, out);
}

LUMIVO_AVX512_TARGET void DescreenRowAvx512(const BYTE* const rows[5], const BYTE* table, DWORD w,
                                            DWORD g, BYTE* out) {
    // The vectors are loaded anew for each row and live until the call returns.
    DescreenRowBody(rows, w, g, out, PermuteLookUp(table));
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool ProcessorHasAvx512() {
    __builtin_cpu_init();
    // All three AVX-512 extensions named in the target are required, as the compiler may use any
    // of them in these functions; the byte permutes need VBMI.
    return ProcessorHasAvx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
#else
bool ProcessorHasAvx2() {
    return false;
}

bool ProcessorHasAvx512() {
    return false;
}
#endif

} // namespace

RowKernelSet ChosenRowKernels() {
    // Asked once, widest set first; initialisation of a local static is safe when several threads
    // arrive together.
    static const RowKernelSet chosen = ProcessorHasAvx512() ? RowKernelSet::avx512
                                       : ProcessorHasAvx2() ? RowKernelSet::avx2
                                                            : RowKernelSet::baseline;
    return chosen;
}

bool RowKernelsAvailable(RowKernelSet set) {
    switch (set) {
    case RowKernelSet::baseline:
        return true;
    case RowKernelSet::avx2:
        return ProcessorHasAvx2();
    case RowKernelSet::avx512:
        return ProcessorHasAvx512();
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

// Does not check the processor: a set for which RowKernelsAvailable is false would run
// instructions it lacks. middle needs a margin of one pixel on both sides, as CopyPaddedRow makes
// with p = 1 or more.
void UnsharpRowFast(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                    const UnsharpQuotients& quotients, BYTE* out, RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (set == RowKernelSet::avx512) {
        UnsharpRowAvx512(up, middle, w, g, quotients, out);
        return;
    }
    if (set == RowKernelSet::avx2) {
        UnsharpRowAvx2(up, middle, w, g, quotients, out);
        return;
    }
#endif
    UnsharpRowBaseline(up, middle, w, g, quotients, out);
}

// The same demand on set holds here. The middle row needs two pixels of margin and its direct
// neighbours one, so rows padded with p = 2 fit every position.
void DescreenRowFast(const BYTE* const rows[5], const BYTE* table, DWORD w, DWORD g, BYTE* out,
                     RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX2_KERNELS)
    if (set == RowKernelSet::avx512) {
        DescreenRowAvx512(rows, table, w, g, out);
        return;
    }
    if (set == RowKernelSet::avx2) {
        DescreenRowAvx2(rows, table, w, g, out);
        return;
    }
#endif
    DescreenRowBaseline(rows, table, w, g, out);
}
