// The row kernels of descreen, unsharp mask and rotation give the same bytes
// whichever instruction set runs them; the operations' tests compare the
// chosen set with the plain sweeps.
#include <gtest/gtest.h>

#include <vector>

#include "ops/rotate_fixed_point.h"
#include "ops/rotate_row_kernels.h"
#include "ops/row_kernels.h"
#include "sample_image.h"

namespace {

TEST(RowKernels, EveryInstructionSetGivesTheBaselineBytes) {
    if (!RowKernelsAvailable(RowKernelSet::avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
    const BYTE* table = nullptr;
    std::vector<BYTE> weights(512);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = static_cast<BYTE>((i * 37 + 11) % 256);
    table = weights.data();
    unsigned seed = 7;
    for (DWORD g : {1u, 3u})
        for (DWORD pixels : {1u, 2u, 5u, 17u, 40u, 171u, 1000u}) {
            DWORD w = pixels * g;
            DWORD margin = 2 * g;
            std::vector<std::vector<BYTE>> rows;
            const BYTE* window[5];
            for (int r = 0; r < 5; ++r) {
                rows.push_back(NoisyBytes(w + 2 * margin, ++seed));
                window[r] = rows.back().data() + margin;
            }
            std::vector<BYTE> baseline(w), wide(w);
            DescreenRowFast(window, table, w, g, baseline.data(), RowKernelSet::baseline);
            DescreenRowFast(window, table, w, g, wide.data(), RowKernelSet::avx2);
            ASSERT_EQ(baseline, wide) << "descreen " << g << " x " << pixels;
            for (int amount : {200, 75, -90, 1000000, -1000000}) {
                UnsharpQuotients quotients(amount);
                UnsharpRowFast(window[1], window[2], w, g, quotients, baseline.data(),
                               RowKernelSet::baseline);
                UnsharpRowFast(window[1], window[2], w, g, quotients, wide.data(),
                               RowKernelSet::avx2);
                ASSERT_EQ(baseline, wide) << "unsharp " << amount << " " << g << " x " << pixels;
            }
        }
}

// Every destination row of turns by many angles, over sources of several
// sizes in both depths: the columns that sample inside the source, through
// the kernel of each instruction set.
TEST(RowKernels, RotationRunsGiveTheBaselineBytes) {
    if (!RowKernelsAvailable(RowKernelSet::avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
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
                MemoryRows source{pixels.data(), static_cast<ptrdiff_t>(rowBytes)};
                LONG newWidth = size.width + size.height;
                LONG newHeight = size.width + size.height;
                RotationSteps steps(angle, size.width, size.height, newWidth, newHeight);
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
                    LONG last = first - 1;
                    while (last + 1 < newWidth &&
                           inside(fx + static_cast<long long>(last + 1) * steps.cosQ,
                                  fy + static_cast<long long>(last + 1) * steps.sinQ))
                        ++last;
                    if (last < first)
                        continue;
                    size_t outBytes =
                        static_cast<size_t>(last - first + 1) * static_cast<size_t>(bytes);
                    std::vector<BYTE> baseline(outBytes + 1, 0xA5), wide(outBytes + 1, 0xA5);
                    for (auto [set, out] : {std::pair{RowKernelSet::baseline, &baseline},
                                            std::pair{RowKernelSet::avx2, &wide}})
                        RotateInsideRun(source, size.width, bytes, fx + first * steps.cosQ,
                                        fy + first * steps.sinQ, steps.cosQ, steps.sinQ,
                                        last - first + 1, out->data(), set);
                    ASSERT_EQ(baseline, wide) << bytes << " bytes, " << size.width << " x "
                                              << size.height << " at " << angle << ", row " << i;
                }
            }
}

} // namespace
