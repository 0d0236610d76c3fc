// The row kernels of descreen, unsharp mask and rotation give the same bytes
// whichever instruction set runs them; the operations' tests compare the
// chosen set with the plain sweeps.
#include <gtest/gtest.h>

#include <vector>

#include "ops/level_counts.h"
#include "ops/rotate_fixed_point.h"
#include "ops/rotate_row_kernels.h"
#include "ops/row_kernels.h"
#include "sample_image.h"

namespace {

// The instruction sets beyond the baseline that this processor has; on one
// without them the tests compare the baseline with itself.
std::vector<RowKernelSet> AvailableWideSets() {
    std::vector<RowKernelSet> sets;
    for (RowKernelSet set : kRowKernelSets)
        if (set != RowKernelSet::baseline && RowKernelsAvailable(set))
            sets.push_back(set);
    return sets;
}

TEST(RowKernels, EveryInstructionSetGivesTheBaselineBytes) {
    const BYTE* table = nullptr;
    std::vector<BYTE> weights(512);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = static_cast<BYTE>((i * 37 + 11) % 256);
    table = weights.data();
    unsigned seed = 7;
    for (DWORD g : {1u, 3u})
        for (DWORD pixels : {1u, 2u, 5u, 17u, 40u, 171u, 1000u, 2480u}) {
            DWORD w = pixels * g;
            // Two pixels of real data on each side, so that a kernel can look left and right of
            // the row's ends. For 17 colour pixels w is 51 and the margin 6, making 63 bytes a
            // row.
            DWORD margin = 2 * g;
            std::vector<std::vector<BYTE>> rows;
            const BYTE* window[5];
            for (int r = 0; r < 5; ++r) {
                rows.push_back(NoisyBytes(w + 2 * margin, ++seed));
                // Points past the left margin, at the first pixel. The pointer stays good while
                // rows grows, because moving a vector keeps its heap block.
                window[r] = rows.back().data() + margin;
            }
            std::vector<BYTE> baseline(w), wide(w);
            DescreenRowFast(window, table, w, g, baseline.data(), RowKernelSet::baseline);
            for (RowKernelSet set : AvailableWideSets()) {
                DescreenRowFast(window, table, w, g, wide.data(), set);
                ASSERT_EQ(baseline, wide)
                    << "descreen " << g << " x " << pixels << " set " << static_cast<int>(set);
            }
            // Ordinary amounts of both signs, then extreme ones that push the arithmetic far
            // beyond the range of a byte.
            for (int amount : {200, 75, -90, 1000000, -1000000}) {
                // Built once for each amount and handed to every set, so a difference in the
                // output comes from the kernels and not from their tables.
                UnsharpQuotients quotients(amount);
                UnsharpRowFast(window[1], window[2], w, g, quotients, baseline.data(),
                               RowKernelSet::baseline);
                for (RowKernelSet set : AvailableWideSets()) {
                    UnsharpRowFast(window[1], window[2], w, g, quotients, wide.data(), set);
                    ASSERT_EQ(baseline, wide) << "unsharp " << amount << " " << g << " x " << pixels
                                              << " set " << static_cast<int>(set);
                }
            }
        }
}

// Every destination row of turns by many angles, over sources of several
// sizes in both depths: the columns that sample inside the source, through
// the kernel of each instruction set.
TEST(RowKernels, RotationRunsGiveTheBaselineBytes) {
    struct Source {
        LONG width, height;
    };
    unsigned seed = 70;
    for (int bytes : {1, 3})
        for (Source size :
             {Source{5, 7}, Source{17, 40}, Source{40, 17}, Source{301, 200}, Source{1001, 33}})
            for (double angle : {-45.0, -15.0, -2.5, 1.0, 2.5, 7.0, 30.0, 60.0, 89.0}) {
                size_t rowBytes = static_cast<size_t>(size.width) * static_cast<size_t>(bytes);
                SampleBytes pixels =
                    NoisyBytes(rowBytes * static_cast<size_t>(size.height), ++seed);
                // The source rows are packed without padding, so the step from one to the next is
                // just the row's byte count.
                MemoryRows source{pixels.data(), static_cast<ptrdiff_t>(rowBytes)};
                // Width plus height is enough for any angle, as width * |cos| + height * |sin|
                // cannot exceed it; a 5 x 7 source gets 12 x 12.
                LONG newWidth = size.width + size.height;
                LONG newHeight = size.width + size.height;
                RotationSteps steps(angle, size.width, size.height, newWidth, newHeight);
                // Tells whether a fixed-point position can go to the kernel. For a 5 x 7 source x
                // runs from 0 to just under 4 and y from 0 to 6.5 inclusive. The sums are 64-bit
                // because columns far outside the source are tested as well.
                auto inside = [&](long long fx, long long fy) {
                    return fx >= 0 && fx < static_cast<long long>(size.width - 1) * kFixedOne &&
                           fy >= 0 &&
                           fy <= static_cast<long long>(size.height - 1) * kFixedOne + kFixedHalf;
                };
                for (LONG i = 0; i < newHeight; ++i) {
                    LONG fx = steps.RowStartX(i);
                    LONG fy = steps.RowStartY(i);
                    LONG first = 0;
                    while (first < newWidth &&
                           !inside(fx + static_cast<long long>(first) * steps.cosQ,
                                   fy + static_cast<long long>(first) * steps.sinQ))
                        ++first;
                    // Starts one before first so that the loop can count first itself. If no
                    // column was inside, first equals newWidth, the loop ends at once and last <
                    // first skips the row.
                    LONG last = first - 1;
                    while (last + 1 < newWidth &&
                           inside(fx + static_cast<long long>(last + 1) * steps.cosQ,
                                  fy + static_cast<long long>(last + 1) * steps.sinQ))
                        ++last;
                    if (last < first)
                        continue;
                    size_t outBytes =
                        static_cast<size_t>(last - first + 1) * static_cast<size_t>(bytes);
                    // One byte more than the run needs: it keeps its 0xA5 in both buffers unless a
                    // kernel writes past the end, and the comparison covers it.
                    std::vector<BYTE> baseline(outBytes + 1, 0xA5);
                    for (RowKernelSet set : kRowKernelSets) {
                        if (!RowKernelsAvailable(set))
                            continue;
                        std::vector<BYTE> out(outBytes + 1, 0xA5);
                        // The start is moved on by first steps, so the kernel begins at the run's
                        // first inside column and writes it to out[0].
                        RotateInsideRun(source, size.width, bytes, fx + first * steps.cosQ,
                                        fy + first * steps.sinQ, steps.cosQ, steps.sinQ,
                                        last - first + 1, out.data(), set);
                        // The baseline has to come first in kRowKernelSets: a set run before it
                        // would be compared with the filler bytes.
                        if (set == RowKernelSet::baseline)
                            baseline = out;
                        ASSERT_EQ(out, baseline)
                            << bytes << " bytes, " << size.width << " x " << size.height << " at "
                            << angle << ", row " << i << ", set " << static_cast<int>(set);
                    }
                }
            }
}

// Level maps on every instruction set, on rows of every length around the
// 64 bytes of a vector.
TEST(RowKernels, LevelMapsGiveTheBaselineBytes) {
    BYTE map[256];
    // 181 is odd, so the map is a permutation of the 256 levels and no two inputs share an output.
    for (int v = 0; v < 256; ++v)
        map[v] = static_cast<BYTE>((v * 181 + 7) % 256);
    for (DWORD n : {0u, 1u, 63u, 64u, 65u, 200u, 7440u}) {
        SampleBytes row = NoisyBytes(n, n + 1);
        SampleBytes baseline = row;
        // The expected bytes come from a plain lookup loop, not from a kernel, so the baseline set
        // is put to the test here as well.
        for (BYTE& b : baseline)
            b = map[b];
        for (RowKernelSet set : kRowKernelSets) {
            if (!RowKernelsAvailable(set))
                continue;
            // MapLevels works in place, so each set needs a fresh copy of the row; otherwise the
            // second would map levels already mapped.
            SampleBytes mapped = row;
            MapLevels(mapped.data(), n, map, set);
            ASSERT_EQ(mapped, baseline) << n << " bytes, set " << static_cast<int>(set);
        }
    }
}

// Counting levels in 16-bit sets added up before they overflow: pages of
// one level but for a few pixels, and rows longer than a set can count.
TEST(RowKernels, LevelCountsOfFlatPagesMatchSingleIncrements) {
    struct Page {
        DWORD width;
        LONG height;
        bool colour;
    };
    // A 16-bit count ends at 65535. The first two pages pass it over many rows, the last two
    // within a single row: 600000 grey pixels, or 530000 in each colour channel.
    for (Page page : {Page{2000, 700, false}, Page{1500, 400, true}, Page{600000, 2, false},
                      Page{530000, 2, true}}) {
        size_t rowBytes = page.width * (page.colour ? 3u : 1u);
        SampleBytes bytes(rowBytes * static_cast<size_t>(page.height), 200);
        // 997 leaves 1 when divided by 3, so on colour pages the odd bytes fall on the three
        // channels in turn. The first two are levels 0 and 997 % 251 = 244.
        for (size_t k = 0; k < bytes.size(); k += 997)
            bytes[k] = static_cast<BYTE>(k % 251);
        MemoryRows rows{bytes.data(), static_cast<ptrdiff_t>(rowBytes)};
        DWORD expected[3][256] = {};
        // k % 3 names the channel on every row, since a packed colour row is a multiple of three
        // bytes long.
        for (size_t k = 0; k < bytes.size(); ++k)
            ++expected[page.colour ? k % 3 : 0][bytes[k]];
        DWORD counted[3][256] = {};
        DWORD* channels[3] = {counted[0], counted[1], counted[2]};
        // A grey page passes no channel array and is checked through counted[0] alone. The counts
        // start at zero, as the kernel's totals are compared directly with the single increments.
        CountLevelsInMemory(rows, page.width, page.height, page.colour,
                            page.colour ? channels : nullptr, counted[0]);
        for (int c = 0; c < (page.colour ? 3 : 1); ++c)
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(counted[c][v], expected[c][v])
                    << page.width << " x " << page.height << " channel " << c << " level " << v;
    }
}

} // namespace
