#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "memory/buffer_registry.h"

namespace {

// The registry from the first (least recently used) end, checked against the
// backward links on the way.
std::vector<SwapBuffer*> RegistryOrder() {
    std::vector<SwapBuffer*> order;
    SwapBuffer* previous = nullptr;
    for (SwapBuffer* buffer = Registry().first; buffer != nullptr; buffer = buffer->Next()) {
        EXPECT_EQ(buffer->Prev(), previous);
        order.push_back(buffer);
        previous = buffer;
    }
    EXPECT_EQ(Registry().last, previous);
    return order;
}

// The order before a test's own buffers, followed by them.
std::vector<SwapBuffer*> After(std::vector<SwapBuffer*> earlier,
                               std::initializer_list<SwapBuffer*> buffers) {
    earlier.insert(earlier.end(), buffers);
    return earlier;
}

} // namespace

TEST(BufferRegistry, OrderFollowsConstructionUseAndDestruction) {
    const std::vector<SwapBuffer*> earlier = RegistryOrder();
    const SHORT count = CountBuffers();
    auto x = std::make_unique<SwapBuffer>();
    auto y = std::make_unique<SwapBuffer>();
    auto z = std::make_unique<SwapBuffer>();
    EXPECT_EQ(RegistryOrder(), After(earlier, {x.get(), y.get(), z.get()}));
    EXPECT_EQ(CountBuffers(), count + 3);

    MarkRecent(x.get(), Balancing::skip);
    EXPECT_EQ(RegistryOrder(), After(earlier, {y.get(), z.get(), x.get()}));
    // The most recent buffer stays where it is.
    MarkRecent(x.get(), Balancing::skip);
    EXPECT_EQ(RegistryOrder(), After(earlier, {y.get(), z.get(), x.get()}));

    z.reset();
    EXPECT_EQ(RegistryOrder(), After(earlier, {y.get(), x.get()}));
    y.reset();
    x.reset();
    EXPECT_EQ(RegistryOrder(), earlier);
    EXPECT_EQ(CountBuffers(), count);
}
