// The platform layer's memory budget: native build only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "platform/memory_budget.h"
#include "platform/win32.h"

TEST(MemoryBudget, AllocationFailsAndStatusShrinksAsOnAFullMachine) {
    // Other blocks may already be held in the process, so every figure is relative to this amount,
    // and the budget leaves exactly 1000 bytes.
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
    // One byte more than the 400 left is refused, and the refusal takes nothing: the next call
    // still gets its 400.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 401), nullptr);
    HGLOBAL rest = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 400);
    ASSERT_NE(rest, nullptr);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    EXPECT_GE(GlobalMemoryPeak(), held + 1000);

    GlobalFree(most);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPageFile, 600u);
    GlobalFree(rest);
    // A budget of 0 means none; left in place, it would go on limiting the tests that run after
    // this one.
    SetGlobalMemoryBudget(0);
    EXPECT_EQ(GlobalMemoryInUse(), held);
}

#endif
