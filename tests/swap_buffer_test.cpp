/*
 * Exercises the ownership and boundary rules of GlobalBlock and SwapBuffer with small blocks and
 * no injected faults. Attaching takes a block over, detaching hands it back and leaves the object
 * empty, and the tests then free what they got back. Reads at and across the end, empty buffers
 * and null handles cover the edges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory/buffer_registry.h"
#include "memory/global_block.h"
#include "memory/swap_buffer.h"

TEST(GlobalBlock, AllocAttachAndDetach) {
    GlobalBlock block;
    BYTE* data = block.Alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(block.size, 64u);
    EXPECT_EQ(data[63], 0);
    HGLOBAL handle = block.handle;
    EXPECT_TRUE(block.Attach(handle)); // the block already held: nothing done
    EXPECT_EQ(block.data, data);
    // A null handle is refused and the held block stays, unlike SwapBuffer::AttachHandle, which
    // drops its content first.
    EXPECT_FALSE(block.Attach(nullptr));
    EXPECT_EQ(block.handle, handle);
    EXPECT_EQ(block.Detach(), handle);
    EXPECT_EQ(block.handle, nullptr);
    EXPECT_EQ(block.size, 0u);
    EXPECT_EQ(block.Detach(), nullptr);
    EXPECT_EQ(GlobalFree(handle), nullptr); // detached, not freed
}

TEST(SwapBuffer, AllocateZeroHoldsNoChunk) {
    SwapBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(0, 3));
    EXPECT_EQ(buffer.ChunkHandle(0), nullptr);
    EXPECT_EQ(buffer.DetachHandle(), nullptr);
}

TEST(SwapBuffer, ReadBytesRefusesTheEndAndCutsWhatRunsPastIt) {
    SwapBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(10, 3));
    const BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(buffer.WriteBytes(0, 10, bytes));
    BYTE out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(buffer.ReadBytes(10, 1, out));
    EXPECT_EQ(out[0], 0xEE);
    // Eight bytes are asked for at 7 but only 7, 8 and 9 exist, so three are copied, out[3] keeps
    // its 0xEE fill and the call still succeeds.
    EXPECT_TRUE(buffer.ReadBytes(7, 8, out));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(buffer.GetByte(4), 4);
    EXPECT_TRUE(buffer.PutByte(4, 44));
    EXPECT_EQ(buffer.GetByte(4), 44);
}

TEST(SwapBuffer, AttachHandleAdoptsTheWholeBlockAndDetachGivesItBack) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    SwapBuffer buffer;
    ASSERT_TRUE(buffer.AttachHandle(block));
    // Compared with GlobalSize, not 100, because a global block may be larger than requested.
    EXPECT_EQ(buffer.Size(), GlobalSize(block));
    EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
    EXPECT_EQ(buffer.DetachHandle(), block);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);

    ASSERT_TRUE(buffer.Allocate(16, 3));
    EXPECT_FALSE(buffer.AttachHandle(nullptr));
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.ChunkHandle(0), nullptr);
}

TEST(SwapBuffer, ReleaseOfAnEmptyBufferResetsItsState) {
    // A temporary file of no bytes leaves the buffer empty but in the file.
    std::string name;
    {
        SwapBuffer buffer;
        ASSERT_TRUE(CreateTempFile(&buffer, 0));
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_EQ(buffer.State(), SwapBuffer::inFile);
        // Copied now because Release clears the buffer's file name, which the removal at the end
        // still needs.
        name = buffer.FileName();
        EXPECT_FALSE(name.empty());
        buffer.Release();
        EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
        EXPECT_TRUE(buffer.FileName().empty());
    }
    CFile::Remove(name.c_str());
}
