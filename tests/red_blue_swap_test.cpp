// The swap of a colour row's red and blue bytes gives, in every instruction
// set, each pixel's bytes reversed and nothing beyond the row, whatever the
// row's length and the alignment of its two ends.
#include <gtest/gtest.h>

#include <vector>

#include "pagefiles/red_blue_swap.h"
#include "sample_image.h"

TEST(RedBlueSwap, EveryInstructionSetReversesEachPixelAndWritesNoMore) {
    std::vector<size_t> lengths;
    for (size_t pixels = 0; pixels <= 200; ++pixels)
        lengths.push_back(pixels);
    lengths.push_back(2480);
    const size_t guard = 64;
    for (RowKernelSet set : kRowKernelSets) {
        if (!RowKernelsAvailable(set))
            continue;
        unsigned seed = 3;
        for (size_t pixels : lengths)
            for (size_t offset : {0u, 1u, 7u}) {
                const auto from = NoisyBytes(3 * pixels + offset, ++seed);
                std::vector<BYTE> to(3 * pixels + offset + guard, 0xA5);
                SwapRedBlue(from.data() + offset, to.data() + offset, pixels, set);
                std::vector<BYTE> expected(to.size(), 0xA5);
                for (size_t x = 0; x < pixels; ++x)
                    for (size_t c = 0; c < 3; ++c)
                        expected[offset + 3 * x + c] = from[offset + 3 * x + 2 - c];
                ASSERT_EQ(expected, to) << pixels << " pixels at offset " << offset << ", set "
                                        << static_cast<int>(set);
            }
    }
}
