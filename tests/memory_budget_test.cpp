// The platform layer's memory budget: native build only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "platform/memory_budget.h"
#include "platform/win32.h"

// The budget is an absolute total, so it is set from the bytes already held, which leaves this
// test exactly 1000 whatever the process allocated before.
TEST(MemoryBudget, AllocationFailsAndStatusShrinksAsOnAFullMachine) {
    const unsigned long long held = GlobalMemoryInUse();
    SetGlobalMemoryBudget(held + 1000);
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 1000u);
    EXPECT_EQ(status.dwAvailPhys, 1000u);

    HGLOBAL most = GlobalAlloc(GMEM_MOVEABLE, 600);
    ASSERT_NE(most, nullptr);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 400u);
    // One byte over the 400 left is refused, and the refusal costs nothing: the next request for
    // 400 still fits.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 401), nullptr);
    HGLOBAL rest = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 400);
    ASSERT_NE(rest, nullptr);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    // At least, not equal: the peak may come from earlier use in the same process.
    EXPECT_GE(GlobalMemoryPeak(), held + 1000);

    GlobalFree(most);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 600u);
    GlobalFree(rest);
    SetGlobalMemoryBudget(0);
    EXPECT_EQ(GlobalMemoryInUse(), held);
}

// A block made smaller keeps its first bytes and gives the rest back to the
// budget; one that grows is held to the budget and cleared as asked; a
// locked block stays as it is.
TEST(MemoryBudget, ReAllocationKeepsTheBytesAndTheAccount) {
    const unsigned long long held = GlobalMemoryInUse();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1000);
    ASSERT_NE(block, nullptr);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    // Multiples of 7 cut to a byte differ between neighbours, so shifted bytes would show.
    for (int i = 0; i < 1000; ++i)
        bytes[i] = static_cast<BYTE>(i * 7);
    EXPECT_EQ(GlobalReAlloc(block, 400, GMEM_MOVEABLE), nullptr); // locked
    EXPECT_EQ(GlobalSize(block), 1000u);
    GlobalUnlock(block);

    block = GlobalReAlloc(block, 400, GMEM_MOVEABLE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 400u);
    EXPECT_EQ(GlobalMemoryInUse(), held + 400);
    // Locked afresh, as reallocating a moveable block may move it and leave the old pointer stale.
    bytes = static_cast<BYTE*>(GlobalLock(block));
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(bytes[i], static_cast<BYTE>(i * 7)) << i;
    GlobalUnlock(block);

    SetGlobalMemoryBudget(held + 600);
    // The block holds 400 of the 600, so growth to 601 needs 201 where 200 are left. The result is
    // not stored in block, whose handle stays valid after the refusal.
    EXPECT_EQ(GlobalReAlloc(block, 601, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block), 400u);
    block = GlobalReAlloc(block, 600, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(block, nullptr);
    bytes = static_cast<BYTE*>(GlobalLock(block));
    // The last byte kept is 2793 mod 256 = 233, so clearing that began too early would show.
    EXPECT_EQ(bytes[399], static_cast<BYTE>(399 * 7));
    for (int i = 400; i < 600; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    GlobalUnlock(block);
    SetGlobalMemoryBudget(0);
    GlobalFree(block);
    EXPECT_EQ(GlobalMemoryInUse(), held);
}

#endif
