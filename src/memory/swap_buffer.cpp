// SwapBuffer: reserving, adopting and handing out the content, and the byte
// access that works the same on memory chunks and on a temporary file.
#include "memory/swap_buffer.h"

#include <cstring>

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

SwapBuffer::SwapBuffer() {
    RegisterBuffer(this);
}

SwapBuffer::~SwapBuffer() {
    Release();
    UnregisterBuffer(this);
}

void SwapBuffer::FreeChunks() {
    for (GlobalBlock& chunk : chunks)
        chunk.Free();
}

bool SwapBuffer::Allocate(DWORD bytes, WORD mode) {
    if (mode & allowMemory) {
        if (AllocateInMemory(bytes) || AllocateInMemory(bytes))
            return true;
        DWORD reason = BalanceMemoryFor(bytes);
        if (AllocateInMemory(bytes))
            return true;
        if (!(mode & allowFile)) {
            RecordStorageFailure(reason);
            return false;
        }
    }
    DWORD failure = ERROR_SUCCESS;
    if (CreateTempFile(this, bytes, &failure))
        return true;
    RecordStorageFailure(failure);
    return false;
}

bool SwapBuffer::AllocateInMemory(DWORD bytes) {
    if (bytes > 0) {
        DWORD remaining = bytes;
        for (int i = 0; remaining > 0; ++i) {
            DWORD n = remaining < kChunkBytes ? remaining : kChunkBytes;
            // Zero-filled, so that bytes nobody writes (the padding at the end
            // of each row) never carry old memory contents out to the host.
            if (i >= kChunkCount || chunks[i].Alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n) == nullptr) {
                FreeChunks();
                return false;
            }
            remaining -= n;
        }
    }
    state = inMemory;
    size = bytes;
    return true;
}

void SwapBuffer::Release() {
    // A lent block goes back to its owner, never to the heap.
    if (lent)
        chunks[0].Detach();
    lent = false;
    if (size != 0) {
        if (state & inMemory) {
            FreeChunks();
        } else if (file.IsOpen()) {
            DeleteTempFile(this);
        }
    }
    size = 0;
    state = inMemory;
    fileName.clear();
}

bool SwapBuffer::AttachHandle(HGLOBAL block) {
    Release();
    if (!chunks[0].Attach(block))
        return false;
    size = chunks[0].size;
    state = inMemory;
    return true;
}

bool SwapBuffer::AttachLentHandle(HGLOBAL block) {
    if (!AttachHandle(block))
        return false;
    lent = true;
    return true;
}

bool SwapBuffer::Shrink(DWORD bytes) {
    if (lent || !(state & inMemory) || chunks[1].handle != nullptr || !chunks[0].Shrink(bytes))
        return false;
    size = bytes;
    return true;
}

HGLOBAL SwapBuffer::DetachHandle() {
    if (size == 0)
        return nullptr;
    if ((state & inFile) && !SwapIn(this)) {
        // Short of memory for the content: one balancing pass, with this
        // buffer the most recent, moves older ones out to make room, as an
        // allocation would; then it must be back in memory.
        MarkRecent(this, Balancing::run);
        DWORD failure = ERROR_SUCCESS;
        if ((state & inFile) && !SwapIn(this, &failure)) {
            RecordStorageFailure(failure);
            return nullptr;
        }
    }
    HGLOBAL block = chunks[0].Detach();
    Release();
    return block;
}

// Byte access to a content in its temporary file. An error of the file, or a
// read that comes back short of a file whose length is the content's, is
// recorded as the call's failure and reported as false; the bytes concerned
// are then not to be trusted.
bool SwapBuffer::ReadFromFile(DWORD pos, DWORD len, BYTE* dst) {
    try {
        file.Seek(pos, CFile::begin);
        if (file.Read(dst, len) == len)
            return true;
    } catch (const CFileException&) {
    }
    RecordStorageFailure(ERROR_READ_FAULT);
    return false;
}

bool SwapBuffer::WriteToFile(DWORD pos, DWORD len, const BYTE* src) {
    try {
        file.Seek(pos, CFile::begin);
        file.Write(src, len);
        return true;
    } catch (const CFileException& error) {
        RecordStorageFailure(WriteFailureCode(error.m_cause));
    }
    return false;
}

BYTE* SwapBuffer::MemoryBytes(DWORD bytes) const {
    if (!(state & inMemory) || chunks[0].data == nullptr || chunks[0].size < bytes)
        return nullptr;
    return chunks[0].data;
}

BYTE SwapBuffer::GetByte(DWORD pos) {
    if (state & inMemory)
        return chunks[pos >> 31].data[pos & 0x7FFFFFFFu];
    BYTE value = 0;
    if (!ReadFromFile(pos, 1, &value))
        value = 0;
    return value;
}

bool SwapBuffer::PutByte(DWORD pos, BYTE value) {
    if (state & inMemory) {
        chunks[pos >> 31].data[pos & 0x7FFFFFFFu] = value;
        return true;
    }
    return WriteToFile(pos, 1, &value);
}

namespace {

// Copies between the content at pos and the caller's memory, chunk by chunk.
template <bool toContent>
void CopyPiecewise(GlobalBlock* chunks, DWORD pos, DWORD len, BYTE* caller) {
    DWORD k = pos >> 31;
    DWORD offset = pos & 0x7FFFFFFFu;
    while (len > 0) {
        DWORD n = SwapBuffer::kChunkBytes - offset;
        if (n > len)
            n = len;
        if (toContent)
            std::memmove(chunks[k].data + offset, caller, n);
        else
            std::memmove(caller, chunks[k].data + offset, n);
        caller += n;
        len -= n;
        ++k;
        offset = 0;
    }
}

} // namespace

bool SwapBuffer::ReadBytes(DWORD pos, DWORD len, BYTE* dst) {
    if (pos >= size)
        return false;
    if (len > size - pos)
        len = size - pos;
    if (state & inMemory) {
        if (size <= kChunkBytes)
            std::memmove(dst, chunks[0].data + pos, len);
        else
            CopyPiecewise<false>(chunks, pos, len, dst);
        return true;
    }
    return ReadFromFile(pos, len, dst);
}

bool SwapBuffer::WriteBytes(DWORD pos, DWORD len, const BYTE* src) {
    if (state & inMemory) {
        if (size <= kChunkBytes)
            std::memmove(chunks[0].data + pos, src, len);
        else
            CopyPiecewise<true>(chunks, pos, len, const_cast<BYTE*>(src));
        return true;
    }
    return WriteToFile(pos, len, src);
}
