#include <gtest/gtest.h>

#include "memory/swap_buffer.h"

TEST(SwapBuffer, AllocateZeroHoldsNoChunk) {
    SwapBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(0, 3));
    EXPECT_EQ(buffer.chunks[0].handle, nullptr);
    EXPECT_EQ(buffer.DetachHandle(), nullptr);
}
