/*
 * Moves buffer content between global memory and a temporary file and checks after the moves that
 * bytes, state, file name and the temporary files on disk agree. Each test keeps the expected
 * bytes in a vector of its own and compares them through the buffer's read calls, whichever state
 * it is in. Injected file faults show that a failed move leaves the content where it was, and a
 * lent block and a memory budget cover the cases where ownership or room limits a move.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "swap_test_support.h"
#include "test_support.h"

namespace {

// Larger than 65536 and no multiple of 4096, so the positions probed around those sizes all lie
// inside the content and the last stretch is a partial one.
constexpr DWORD kBytes = 70001;

// Every way of reading the content gives the same bytes.
void ExpectContent(SwapBuffer& buffer, const std::vector<BYTE>& expected) {
    // The positions below index expected directly, so a wrong size must stop here. ASSERT_EQ
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(buffer.Size(), expected.size());
    EXPECT_EQ(BufferBytes(buffer), expected);
    const DWORD positions[] = {0, 1, 4095, 4096, 65536, kBytes - 1};
    for (DWORD pos : positions)
        EXPECT_EQ(buffer.GetByte(pos), expected[pos]) << "at " << pos;
    BYTE tail[16] = {0};
    // Starts at 69996 and asks for 16 bytes where 5 remain: the read is cut to those 5 and still
    // succeeds, while a read starting at the end itself is refused.
    EXPECT_TRUE(buffer.ReadBytes(kBytes - 5, sizeof tail, tail));
    EXPECT_EQ(std::vector<BYTE>(tail, tail + 5),
              std::vector<BYTE>(expected.end() - 5, expected.end()));
    EXPECT_FALSE(buffer.ReadBytes(kBytes, 1, tail));
}

} // namespace

using SwapInOut = SwapTest;

TEST_F(SwapInOut, RoundTripKeepsTheBytesInBothStates) {
    std::vector<BYTE> expected = Pattern(kBytes);
    SwapBuffer buffer;
    ASSERT_TRUE(FillBuffer(buffer, expected));
    ExpectContent(buffer, expected);

    ASSERT_TRUE(SwapOut(&buffer));
    EXPECT_EQ(buffer.State(), SwapBuffer::inFile);
    EXPECT_EQ(buffer.ChunkHandle(0), nullptr);
    // Exactly one file, and it is the one the buffer names.
    ASSERT_EQ(TempFileNames(), std::vector<std::string>{buffer.FileName()});
    EXPECT_EQ(std::filesystem::file_size(buffer.FileName()), kBytes);
    ExpectContent(buffer, expected);

    // Writes to the file land where reads find them after the way back.
    expected[10] = 0xA5;
    // Each write is made to expected as well, so the comparison after SwapIn shows that bytes 10
    // and 5000 to 5002 came back from the file.
    EXPECT_TRUE(buffer.PutByte(10, 0xA5));
    const BYTE run[3] = {1, 2, 3};
    std::copy(run, run + 3, expected.begin() + 5000);
    EXPECT_TRUE(buffer.WriteBytes(5000, 3, run));
    ExpectContent(buffer, expected);

    ASSERT_TRUE(SwapIn(&buffer));
    EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
    EXPECT_TRUE(buffer.FileName().empty());
    EXPECT_TRUE(TempFileNames().empty());
    ExpectContent(buffer, expected);
}

TEST_F(SwapInOut, MovesThatHaveNothingToDoSucceedAndChangeNothing) {
    SwapBuffer empty;
    EXPECT_TRUE(SwapOut(&empty));
    EXPECT_TRUE(SwapIn(&empty));
    EXPECT_EQ(empty.State(), SwapBuffer::inMemory);

    SwapBuffer buffer;
    ASSERT_TRUE(FillBuffer(buffer, Pattern(kBytes)));
    EXPECT_TRUE(SwapIn(&buffer));
    EXPECT_TRUE(TempFileNames().empty());
    ASSERT_TRUE(SwapOut(&buffer));
    // Kept to show that a second SwapOut reuses the file instead of making another.
    const std::string name = buffer.FileName();
    EXPECT_TRUE(SwapOut(&buffer));
    EXPECT_EQ(buffer.FileName(), name);
    EXPECT_EQ(TempFileNames(), std::vector<std::string>{name});
    ExpectContent(buffer, Pattern(kBytes));
}

TEST_F(SwapInOut, FileGoesWithTheBufferOnEveryWayOut) {
    // Released, destroyed, and handed out as a block.
    SwapBuffer released;
    ASSERT_TRUE(FillBuffer(released, Pattern(kBytes)));
    ASSERT_TRUE(SwapOut(&released));
    released.Release();
    EXPECT_TRUE(TempFileNames().empty());
    EXPECT_EQ(released.State(), SwapBuffer::inMemory);
    EXPECT_TRUE(released.FileName().empty());

    {
        SwapBuffer destroyed;
        // With allowFile alone the content starts in a file, so no SwapOut is needed before the
        // destructor is tested.
        ASSERT_TRUE(destroyed.Allocate(kBytes, SwapBuffer::allowFile));
        EXPECT_EQ(TempFileNames().size(), 1u);
    }
    EXPECT_TRUE(TempFileNames().empty());

    SwapBuffer detached;
    ASSERT_TRUE(FillBuffer(detached, Pattern(kBytes)));
    ASSERT_TRUE(SwapOut(&detached));
    // Detaching from the file state brings the content into a new global block and removes the
    // file; the caller then owns the block.
    HGLOBAL block = detached.DetachHandle();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(TempFileNames().empty());
    std::vector<BYTE> bytes = BlockBytes(block);
    // The block may be larger than the content, so the surplus is cut before comparing.
    bytes.resize(kBytes);
    EXPECT_EQ(bytes, Pattern(kBytes));
    GlobalFree(block);
}

// A temporary file that cannot be had in full: the content stays in memory,
// readable, and no file is left.
struct OutFault {
    const char* name;
    // The fault counter to set, as a member pointer, so that one test body serves the different
    // faults.
    int FileFaults::*count;
};

class SwapOutFault : public SwapTest, public ::testing::WithParamInterface<OutFault> {};

TEST_P(SwapOutFault, KeepsTheContentInMemory) {
    SwapBuffer buffer;
    ASSERT_TRUE(FillBuffer(buffer, Pattern(kBytes)));
    // Remembered to show that the content stays in the very same block after the failure, not in a
    // copy.
    HGLOBAL chunk = buffer.ChunkHandle(0);
    // A count of 1 fails one such call. Its return to 0 proves that SwapOut met this fault rather
    // than failing for another reason, and lets the retry below succeed.
    InjectedFileFaults().*(GetParam().count) = 1;
    EXPECT_FALSE(SwapOut(&buffer));
    EXPECT_EQ(InjectedFileFaults().*(GetParam().count), 0);
    EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
    EXPECT_EQ(buffer.ChunkHandle(0), chunk);
    EXPECT_TRUE(buffer.FileName().empty());
    EXPECT_FALSE(buffer.FileIsOpen());
    EXPECT_TRUE(TempFileNames().empty());
    ExpectContent(buffer, Pattern(kBytes));
    // With the disk back, the next try succeeds.
    ASSERT_TRUE(SwapOut(&buffer));
    ExpectContent(buffer, Pattern(kBytes));
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, SwapOutFault,
                         ::testing::Values(OutFault{"create", &FileFaults::failOpen},
                                           OutFault{"size", &FileFaults::failSetLength},
                                           OutFault{"write", &FileFaults::failWrite}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwapInOut, FailedReadKeepsTheContentInTheFile) {
    SwapBuffer buffer;
    ASSERT_TRUE(FillBuffer(buffer, Pattern(kBytes)));
    ASSERT_TRUE(SwapOut(&buffer));
    const std::string name = buffer.FileName();
    // SwapIn uses up this single fault, so the reads from the file in ExpectContent work again, as
    // does the second SwapIn.
    InjectedFileFaults().failRead = 1;
    EXPECT_FALSE(SwapIn(&buffer));
    EXPECT_EQ(buffer.State(), SwapBuffer::inFile);
    EXPECT_EQ(buffer.FileName(), name);
    EXPECT_EQ(buffer.ChunkHandle(0), nullptr);
    EXPECT_EQ(TempFileNames(), std::vector<std::string>{name});
    ExpectContent(buffer, Pattern(kBytes));
    ASSERT_TRUE(SwapIn(&buffer));
    ExpectContent(buffer, Pattern(kBytes));
}

TEST_F(SwapInOut, FailedCreationFailsAnAllocationThatNeedsAFile) {
    for (int FileFaults::*count : {&FileFaults::failOpen, &FileFaults::failSetLength}) {
        InjectedFileFaults().*count = 1;
        SwapBuffer buffer;
        // Only a file is allowed here, so failing to create or size it fails the allocation and
        // leaves the buffer empty, in its in-memory state.
        EXPECT_FALSE(buffer.Allocate(kBytes, SwapBuffer::allowFile));
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
        EXPECT_TRUE(TempFileNames().empty());
    }
}

TEST_F(SwapInOut, LentBlockStaysAtItsHandle) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kBytes);
    ASSERT_NE(block, nullptr);
    std::vector<BYTE> expected = Pattern(kBytes);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    std::copy(expected.begin(), expected.end(), bytes);
    GlobalUnlock(block);
    {
        SwapBuffer buffer;
        ASSERT_TRUE(buffer.AttachLentHandle(block));
        EXPECT_TRUE(buffer.IsLent());
        // The lender still holds this handle, so the content must not leave the block; the refusal
        // keeps both the state and the handle.
        EXPECT_FALSE(SwapOut(&buffer));
        EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
        EXPECT_EQ(buffer.ChunkHandle(0), block);
        EXPECT_TRUE(TempFileNames().empty());
        ExpectContent(buffer, expected);
        // Given back on the way out, not freed.
        EXPECT_EQ(buffer.DetachHandle(), block);
        EXPECT_FALSE(buffer.IsLent());
        // Lent a second time so that the destructor, not DetachHandle, has to give the block back.
        ASSERT_TRUE(buffer.AttachLentHandle(block));
    }
    // Unlocked, still allocated and holding the content.
    EXPECT_EQ(GlobalFlags(block) & 0xFFu, 0u);
    // Read only after the buffer is gone, which shows that the destructor left the lender's block
    // allocated.
    std::vector<BYTE> after = BlockBytes(block);
    after.resize(kBytes);
    EXPECT_EQ(after, expected);
    GlobalFree(block);
}

#ifndef _WIN32
TEST_F(SwapInOut, DetachMakesRoomForAContentInItsFile) {
    // An older buffer in memory, a newer one in its file, and memory for only
    // one of them: handing the newer one out moves the older one to a file.
    const DWORD n = 200000;
    // Two different patterns, so that a mix-up of the two contents would show.
    std::vector<BYTE> older = Pattern(n, 1);
    std::vector<BYTE> newer = Pattern(n, 2);
    SwapBuffer first;
    SwapBuffer second;
    // Filled first, which makes it the older buffer and the one expected to give way.
    ASSERT_TRUE(FillBuffer(first, older));
    ASSERT_TRUE(FillBuffer(second, newer));
    ASSERT_TRUE(SwapOut(&second));
    HGLOBAL block = nullptr;
    {
        // The budget is limited to the detach and ends with this scope, before the results are
        // checked.
        BudgetScope budget(n / 2);
        block = second.DetachHandle();
    }
    ASSERT_NE(block, nullptr);
    // Tested as a bit, so other bits in the state do not matter.
    EXPECT_TRUE(first.State() & SwapBuffer::inFile);
    EXPECT_EQ(BufferBytes(first), older);
    std::vector<BYTE> handed(n);
    // Copies exactly n bytes, since the block itself may be larger.
    std::memcpy(handed.data(), GlobalLock(block), n);
    GlobalUnlock(block);
    EXPECT_EQ(handed, newer);
    GlobalFree(block);
}
#endif
