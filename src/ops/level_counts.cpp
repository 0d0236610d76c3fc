// Counting levels fast: a paper-coloured page gives long runs of one level,
// and increments of one counter wait for each other. Eight sets of counters,
// taken in turn, keep eight increments in flight; they are 16 bits wide, so
// that all of them stay in the first-level cache, and are added up into the
// histograms before any could overflow, which gives the same sums. Bands of
// rows count on threads of their own in the same way. Mapping levels with
// AVX-512 looks the map up 64 bytes at a time with byte permutes.
#include "ops/level_counts.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ops/grey_level.h"
#include "ops/row_bands.h"

namespace {

constexpr int kLevels = 256;
constexpr int kSets = 8;
// The most a 16-bit counter of a set takes before the sets are added up.
constexpr DWORD kMostPerCounter = 0xFFFF;

// Sets of 16-bit counters for kChannels bytes a pixel, pixel x counted in
// set x % kSets, added to the 32-bit histograms before any counter could
// overflow: in the worst case every pixel of a set has one level.
template <int kChannels> class LevelSets {
public:
    explicit LevelSets(DWORD* const* histograms) : histograms_(histograms) { Clear(); }

    // Pixels pixels at p.
    void Count(const BYTE* p, DWORD pixels) {
        // A run of at most this many pixels adds at most kMostPerCounter to
        // any counter.
        const DWORD most = kMostPerCounter * kSets;
        while (pixels > 0) {
            DWORD n = pixels < most ? pixels : most;
            DWORD perCounter = (n + kSets - 1) / kSets;
            if (taken_ + perCounter > kMostPerCounter)
                Flush();
            taken_ += perCounter;
            CountRun(p, n);
            p += static_cast<size_t>(n) * kChannels;
            pixels -= n;
        }
    }

    void Flush() {
        for (int c = 0; c < kChannels; ++c) {
            DWORD* histogram = histograms_[c];
            for (int v = 0; v < kLevels; ++v) {
                DWORD sum = histogram[v];
                for (int s = 0; s < kSets; ++s)
                    sum += sets_[c][s][v];
                histogram[v] = sum;
            }
        }
        Clear();
    }

private:
    void Clear() {
        std::memset(sets_, 0, sizeof sets_);
        taken_ = 0;
    }

    void CountRun(const BYTE* p, DWORD n) {
        DWORD x = 0;
        for (; x + kSets <= n; x += kSets, p += kChannels * kSets)
            for (int s = 0; s < kSets; ++s)
                for (int c = 0; c < kChannels; ++c)
                    ++sets_[c][s][p[kChannels * s + c]];
        for (int s = 0; x < n; ++x, ++s, p += kChannels)
            for (int c = 0; c < kChannels; ++c)
                ++sets_[c][s][p[c]];
    }

    DWORD* const* histograms_;
    uint16_t sets_[kChannels][kSets][kLevels];
    DWORD taken_;
};

// Adds the levels of rows first ... end - 1 to the histograms.
template <int kChannels>
void CountRows(const MemoryRows& rows, LONG first, LONG end, DWORD pixelsPerRow,
               DWORD* const* histograms) {
    LevelSets<kChannels> sets(histograms);
    for (LONG y = first; y < end; ++y)
        sets.Count(rows.Row(y), pixelsPerRow);
    sets.Flush();
}

// Adds the grey levels of the 24-bit rows first ... end - 1 to grey, a piece
// of each row at a time through a buffer of kGreyPiece levels.
constexpr DWORD kGreyPiece = 1024;

void CountGreyRows(const MemoryRows& rows, LONG first, LONG end, DWORD pixelsPerRow, DWORD* grey) {
    DWORD* histograms[1] = {grey};
    LevelSets<1> sets(histograms);
    BYTE levels[kGreyPiece];
    for (LONG y = first; y < end; ++y) {
        const BYTE* row = rows.Row(y);
        for (DWORD x = 0; x < pixelsPerRow; x += kGreyPiece) {
            DWORD n = pixelsPerRow - x < kGreyPiece ? pixelsPerRow - x : kGreyPiece;
            GreyLevelRow(row + 3 * static_cast<size_t>(x), n, levels);
            sets.Count(levels, n);
        }
    }
    sets.Flush();
}

} // namespace

void CountGreyLevelsInMemory(const MemoryRows& rows, DWORD pixelsPerRow, LONG height, DWORD* grey) {
    std::mutex sumsLock;
    ForEachRowBand(
        height,
        [&](LONG first, LONG end, RowBandTally&) {
            DWORD band[kLevels] = {};
            CountGreyRows(rows, first, end, pixelsPerRow, band);
            std::lock_guard<std::mutex> hold(sumsLock);
            for (int v = 0; v < kLevels; ++v)
                grey[v] += band[v];
        },
        nullptr);
}

void CountLevelsInMemory(const MemoryRows& rows, DWORD pixelsPerRow, LONG height, bool colour,
                         DWORD* const* channels, DWORD* grey) {
    // Each band counts into histograms of its own, added to the sums under
    // a lock: additions modulo 2^32 in any order give the same sums.
    std::mutex sumsLock;
    ForEachRowBand(
        height,
        [&](LONG first, LONG end, RowBandTally&) {
            DWORD band[3][kLevels] = {};
            DWORD* bandChannels[3] = {band[0], band[1], band[2]};
            if (colour)
                CountRows<3>(rows, first, end, pixelsPerRow, bandChannels);
            else
                CountRows<1>(rows, first, end, pixelsPerRow, bandChannels);
            std::lock_guard<std::mutex> hold(sumsLock);
            for (int c = 0; c < (colour ? 3 : 1); ++c) {
                DWORD* sums = colour ? channels[c] : grey;
                for (int v = 0; v < kLevels; ++v)
                    sums[v] += band[c][v];
            }
        },
        nullptr);
}

namespace {

void MapLevelsBaseline(BYTE* row, DWORD n, const BYTE* map) {
    for (DWORD k = 0; k < n; ++k)
        row[k] = map[row[k]];
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_AVX512_MAP 1

// 64 bytes at a time: the map in four vectors of 64 entries, a two-vector
// byte permute for each half of 128 entries (indexed by the low seven bits),
// and the half chosen by bit 7.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapLevelsAvx512(BYTE* row, DWORD n,
                                                                            const BYTE* map) {
    const __m512i m0 = _mm512_loadu_si512(map);
    const __m512i m1 = _mm512_loadu_si512(map + 64);
    const __m512i m2 = _mm512_loadu_si512(map + 128);
    const __m512i m3 = _mm512_loadu_si512(map + 192);
    DWORD k = 0;
    for (; k + 64 <= n; k += 64) {
        __m512i v = _mm512_loadu_si512(row + k);
        __m512i low = _mm512_permutex2var_epi8(m0, v, m1);
        __m512i high = _mm512_permutex2var_epi8(m2, v, m3);
        _mm512_storeu_si512(row + k, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    MapLevelsBaseline(row + k, n - k, map);
}
#endif

} // namespace

void MapLevels(BYTE* row, DWORD n, const BYTE* map, RowKernelSet set) {
#if defined(LUMIVO_HAVE_AVX512_MAP)
    if (set == RowKernelSet::avx512) {
        MapLevelsAvx512(row, n, map);
        return;
    }
#endif
    (void)set;
    MapLevelsBaseline(row, n, map);
}
