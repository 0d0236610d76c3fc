// The row kernels of descreen and unsharp mask give the same bytes whichever
// instruction set runs them; the operations' tests compare the chosen set
// with the plain sweeps.
#include <gtest/gtest.h>

#include <vector>

#include "ops/row_kernels.h"
#include "sample_image.h"

namespace {

TEST(RowKernels, EveryInstructionSetGivesTheBaselineBytes) {
    // The AVX2 kernels cannot run without processor support, so there is nothing to compare.
    if (!RowKernelsAvailable(RowKernelSet::avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
    const BYTE* table = nullptr;
    // 37 is odd, so the 512 entries pass through all 256 byte values exactly twice.
    std::vector<BYTE> weights(512);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = static_cast<BYTE>((i * 37 + 11) % 256);
    table = weights.data();
    unsigned seed = 7;
    for (DWORD g : {1u, 3u})
        for (DWORD pixels : {1u, 2u, 5u, 17u, 40u, 171u, 1000u}) {
            DWORD w = pixels * g;
            // Two pixels of real data on either side of the row, so neighbours that far out can be
            // read at both ends.
            DWORD margin = 2 * g;
            std::vector<std::vector<BYTE>> rows;
            const BYTE* window[5];
            for (int r = 0; r < 5; ++r) {
                rows.push_back(NoisyBytes(w + 2 * margin, ++seed));
                // These pointers stay valid while rows grows: the inner vectors are moved and keep
                // their buffers.
                window[r] = rows.back().data() + margin;
            }
            std::vector<BYTE> baseline(w), wide(w);
            DescreenRowFast(window, table, w, g, baseline.data(), RowKernelSet::baseline);
            DescreenRowFast(window, table, w, g, wide.data(), RowKernelSet::avx2);
            ASSERT_EQ(baseline, wide) << "descreen " << g << " x " << pixels;
            // Both sets share the same quotients, so a difference can only come from the kernels.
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

} // namespace
