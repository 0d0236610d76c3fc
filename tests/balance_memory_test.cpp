// The balancing pass against a memory budget: native build only, where the
// platform layer's budget sets the available paging-file figure exactly.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <vector>

#include "memory/work_buffer.h"
#include "platform/allocation_faults.h"
#include "swap_test_support.h"
#include "test_support.h"

namespace {

// Sets the paging-file figure the pass will see.
void MakeAvailable(BudgetScope& budget, DWORD available) {
    budget.Set(available);
}

struct BalanceCase {
    const char* name;
    DWORD available;
    DWORD firstBytes;
    DWORD lastBytes;
    bool startInFile;
    DWORD pendingBytes;
    bool firstKept;
    bool lastKept;
};

} // namespace

class BalanceExample : public SwapTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalanceExample, KeepsTheRecentBuffersThatFit) {
    const BalanceCase& c = GetParam();
    SwapBuffer first;
    SwapBuffer last;
    WORD mode = c.startInFile ? SwapBuffer::allowFile : SwapBuffer::allowMemory;
    ASSERT_TRUE(first.Allocate(c.firstBytes, mode));
    ASSERT_TRUE(last.Allocate(c.lastBytes, mode));
    first.WriteBytes(0, c.firstBytes, Pattern(c.firstBytes, 1).data());
    last.WriteBytes(0, c.lastBytes, Pattern(c.lastBytes, 2).data());
    ASSERT_EQ(CountBuffers(), 2) << "the registry holds buffers of other tests";

    BudgetScope budget(0);
    MakeAvailable(budget, c.available);
    ASSERT_EQ(QueryFreeSpace(1), c.available);
    Registry().pendingBytes = c.pendingBytes;
    bool balanced = BalanceMemory();
    Registry().pendingBytes = 0;
    EXPECT_TRUE(balanced);
    EXPECT_EQ(first.State(), c.firstKept ? SwapBuffer::inMemory : SwapBuffer::inFile);
    EXPECT_EQ(last.State(), c.lastKept ? SwapBuffer::inMemory : SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(first), Pattern(c.firstBytes, 1));
    EXPECT_EQ(BufferBytes(last), Pattern(c.lastBytes, 2));
}

// budget = available + bytes in memory - 5120 per buffer - pending; the walk
// from the last buffer keeps a buffer whose size is below what is left and
// then takes its size and 5120 more.
INSTANTIATE_TEST_SUITE_P(
    Budgets, BalanceExample,
    ::testing::Values(
        // 1,000,000 - 10,240 = 989,760: the last fits (484,640 left), the first too.
        BalanceCase{"BothSwappedIn", 1000000, 300000, 500000, true, 0, true, true},
        // 200,000 + 800,000 - 10,240 - 389,760 = 600,000; 94,880 left after the last.
        BalanceCase{"FirstMovedOut", 200000, 300000, 500000, false, 389760, false, true},
        BalanceCase{"FirstJustFits", 200000, 94879, 500000, false, 184639, true, true},
        BalanceCase{"FirstJustMisses", 200000, 94880, 500000, false, 184640, false, true},
        // 300,000 left: the last is skipped, the older, smaller first is kept.
        BalanceCase{"LargeLastSkipped", 200000, 50000, 500000, false, 439760, true, false},
        // Nothing left at all: both go out.
        BalanceCase{"NothingLeft", 0, 50000, 60000, false, 200000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

using Balance = SwapTest;

TEST_F(Balance, LentBlockStaysInMemoryAndCountsAgainstTheBudget) {
    HGLOBAL host = GlobalAlloc(GMEM_MOVEABLE, 400000);
    ASSERT_NE(host, nullptr);
    std::vector<BYTE> hostBytes = Pattern(400000, 7);
    std::copy(hostBytes.begin(), hostBytes.end(), static_cast<BYTE*>(GlobalLock(host)));
    GlobalUnlock(host);
    {
        SwapBuffer lent;
        ASSERT_TRUE(lent.AttachLentHandle(host));
        SwapBuffer recent;
        ASSERT_TRUE(FillBuffer(recent, Pattern(300000)));
        BudgetScope budget(0);
        MakeAvailable(budget, 100000);
        // 100,000 + 700,000 - 10,240 - 400,000 = 389,760 would keep the recent
        // buffer and leave no room for the lent block, which cannot move: it is
        // kept first (-405,120), and the recent buffer has to go.
        Registry().pendingBytes = 400000;
        bool movedOut = BalanceMemory();
        Registry().pendingBytes = 0;
        EXPECT_TRUE(movedOut);
        EXPECT_EQ(lent.State(), SwapBuffer::inMemory);
        EXPECT_EQ(lent.ChunkHandle(0), host);
        EXPECT_EQ(recent.State(), SwapBuffer::inFile);
        EXPECT_EQ(BufferBytes(lent), hostBytes);
        EXPECT_EQ(BufferBytes(recent), Pattern(300000));
        // However short memory is, the lent block never moves.
        Registry().pendingBytes = 0xFFFFFFFFu;
        bool balanced = BalanceMemory();
        Registry().pendingBytes = 0;
        EXPECT_TRUE(balanced);
        EXPECT_EQ(lent.ChunkHandle(0), host);
    }
    EXPECT_EQ(BlockBytes(host), hostBytes);
    GlobalFree(host);
}

TEST_F(Balance, FailedMovesLoseNothingAndLeaveNoFile) {
    for (int FileFaults::*count :
         {&FileFaults::failOpen, &FileFaults::failSetLength, &FileFaults::failWrite}) {
        SwapBuffer first;
        SwapBuffer last;
        ASSERT_TRUE(FillBuffer(first, Pattern(50000, 1)));
        ASSERT_TRUE(FillBuffer(last, Pattern(60000, 2)));
        BudgetScope budget(0);
        MakeAvailable(budget, 0);
        InjectedFileFaults().*count = 100;
        Registry().pendingBytes = 200000;
        bool balanced = BalanceMemory();
        Registry().pendingBytes = 0;
        // Three attempts, each failing to move both buffers.
        EXPECT_FALSE(balanced);
        EXPECT_EQ(InjectedFileFaults().*count, 100 - 6);
        InjectedFileFaults() = FileFaults();
        EXPECT_EQ(first.State(), SwapBuffer::inMemory);
        EXPECT_EQ(last.State(), SwapBuffer::inMemory);
        EXPECT_EQ(BufferBytes(first), Pattern(50000, 1));
        EXPECT_EQ(BufferBytes(last), Pattern(60000, 2));
        EXPECT_TRUE(TempFileNames().empty());
    }
}

// The pass takes nothing from the global memory it balances: with every
// global allocation refused it still plans and moves buffers out.
TEST_F(Balance, RunsWithoutGlobalMemory) {
    SwapBuffer first;
    SwapBuffer last;
    ASSERT_TRUE(FillBuffer(first, Pattern(50000, 1)));
    ASSERT_TRUE(FillBuffer(last, Pattern(60000, 2)));
    BudgetScope budget(0);
    FailGlobalAllocFrom(1, true);
    Registry().pendingBytes = 70000;
    bool balanced = BalanceMemory();
    Registry().pendingBytes = 0;
    EXPECT_EQ(GlobalAllocCalls(), 0u);
    ClearGlobalAllocFaults();
    EXPECT_TRUE(balanced);
    EXPECT_EQ(first.State(), SwapBuffer::inFile);
    EXPECT_EQ(last.State(), SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(first), Pattern(50000, 1));
    EXPECT_EQ(BufferBytes(last), Pattern(60000, 2));
}

TEST_F(Balance, FiguresBeyond31BitsDoNotWrap) {
    // More than 2 GiB available: in 32-bit arithmetic the budget would turn
    // negative and send every buffer out.
    SwapBuffer first;
    SwapBuffer last;
    ASSERT_TRUE(FillBuffer(first, Pattern(50000, 1)));
    ASSERT_TRUE(FillBuffer(last, Pattern(60000, 2)));
    {
        BudgetScope budget(3ull << 30);
        if (QueryFreeSpace(1) < 0x80000000u)
            GTEST_SKIP() << "less than 2 GiB of memory available";
        EXPECT_TRUE(BalanceMemory());
        EXPECT_EQ(first.State(), SwapBuffer::inMemory);
        EXPECT_EQ(last.State(), SwapBuffer::inMemory);
    }
    // A content of 2 GiB, negative as a signed size, never fits a budget.
    SwapBuffer huge;
    ASSERT_TRUE(huge.Allocate(0x80000000u, SwapBuffer::allowFile));
    BudgetScope budget(1u << 30);
    EXPECT_TRUE(BalanceMemory());
    EXPECT_EQ(huge.State(), SwapBuffer::inFile);
    EXPECT_EQ(first.State(), SwapBuffer::inMemory);
    EXPECT_EQ(last.State(), SwapBuffer::inMemory);
}

TEST_F(Balance, AllocateMovesOlderBuffersOutToStayInMemory) {
    SwapBuffer older;
    ASSERT_TRUE(FillBuffer(older, Pattern(300000)));
    BudgetScope budget(200000);
    SwapBuffer newer;
    ASSERT_TRUE(newer.Allocate(300000, 3));
    EXPECT_EQ(newer.State(), SwapBuffer::inMemory);
    EXPECT_EQ(older.State(), SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(older), Pattern(300000));
}

TEST_F(Balance, AllocateFallsBackToAFileOfItsOwn) {
    SwapBuffer older;
    ASSERT_TRUE(FillBuffer(older, Pattern(50000)));
    BudgetScope budget(100000);
    SwapBuffer newer;
    ASSERT_TRUE(FillBuffer(newer, Pattern(300000, 3)));
    EXPECT_EQ(newer.State(), SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(newer), Pattern(300000, 3));
    EXPECT_EQ(BufferBytes(older), Pattern(50000));
}

TEST_F(Balance, AllocateWithoutMemoryOrNamesFailsCleanly) {
    SwapBuffer older;
    ASSERT_TRUE(FillBuffer(older, Pattern(50000)));
    // No temporary file can be created.
    InjectedFileFaults().failOpen = 1000;
    BudgetScope budget(100000);
    SwapBuffer newer;
    EXPECT_FALSE(newer.Allocate(300000, 3));
    EXPECT_EQ(newer.Size(), 0u);
    EXPECT_EQ(older.State(), SwapBuffer::inMemory);
    EXPECT_EQ(BufferBytes(older), Pattern(50000));
}

TEST_F(Balance, WorkBufferGetsOneBalancingPass) {
    SwapBuffer image;
    ASSERT_TRUE(FillBuffer(image, Pattern(300000)));
    BudgetScope budget(200000);
    GlobalBlock work;
    BYTE* bytes = AllocWorkBuffer(work, GMEM_MOVEABLE | GMEM_ZEROINIT, 300000);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(work.size, 300000u);
    EXPECT_EQ(image.State(), SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(image), Pattern(300000));
    // Beyond all memory the work buffer fails and the block stays empty.
    GlobalBlock tooLarge;
    EXPECT_EQ(AllocWorkBuffer(tooLarge, GMEM_MOVEABLE, 10000000), nullptr);
    EXPECT_EQ(tooLarge.handle, nullptr);
}

#endif
