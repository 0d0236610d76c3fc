// Counting levels fast: a paper-coloured page gives long runs of one level,
// and increments of one counter wait for each other. Four sets of counters,
// taken in turn, keep four increments in flight; they are added up at the
// end, which gives the same sums.
#include "ops/level_counts.h"

#include <cstring>

namespace {

constexpr int kLevels = 256;
constexpr int kSets = 4;

void AddSets(const DWORD (*sets)[kLevels], DWORD* histogram) {
    for (int v = 0; v < kLevels; ++v) {
        DWORD sum = histogram[v];
        for (int s = 0; s < kSets; ++s)
            sum += sets[s][v];
        histogram[v] = sum;
    }
}

} // namespace

void CountLevelsInMemory(const MemoryRows& rows, DWORD pixelsPerRow, LONG height, bool colour,
                         DWORD* const* channels, DWORD* grey) {
    if (colour) {
        static DWORD sets[3][kSets][kLevels];
        std::memset(sets, 0, sizeof sets);
        for (LONG y = 0; y < height; ++y) {
            const BYTE* p = rows.Row(y);
            DWORD x = 0;
            for (; x + kSets <= pixelsPerRow; x += kSets, p += 3 * kSets)
                for (int s = 0; s < kSets; ++s) {
                    ++sets[0][s][p[3 * s]];
                    ++sets[1][s][p[3 * s + 1]];
                    ++sets[2][s][p[3 * s + 2]];
                }
            for (; x < pixelsPerRow; ++x, p += 3) {
                ++sets[0][0][p[0]];
                ++sets[1][0][p[1]];
                ++sets[2][0][p[2]];
            }
        }
        for (int c = 0; c < 3; ++c)
            AddSets(sets[c], channels[c]);
        return;
    }
    static DWORD sets[kSets][kLevels];
    std::memset(sets, 0, sizeof sets);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* p = rows.Row(y);
        DWORD x = 0;
        for (; x + kSets <= pixelsPerRow; x += kSets, p += kSets)
            for (int s = 0; s < kSets; ++s)
                ++sets[s][p[s]];
        for (; x < pixelsPerRow; ++x, ++p)
            ++sets[0][p[0]];
    }
    AddSets(sets, grey);
}

void MapLevels(BYTE* row, DWORD n, const BYTE* map) {
    for (DWORD k = 0; k < n; ++k)
        row[k] = map[row[k]];
}
