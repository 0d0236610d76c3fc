// Moving a buffer's content between its memory chunks and a temporary file. A
// move that fails part way leaves the content where it was and no file behind.
#include "memory/buffer_registry.h"

namespace {

// Hands each chunk's share of the content to step, in order from file offset
// 0: chunk i holds min(remaining, 2 GiB) bytes.
template <typename Step>
void ForEachChunk(CFile& file, GlobalBlock* chunks, DWORD size, Step step) {
    file.Seek(0, CFile::begin);
    DWORD remaining = size;
    for (int i = 0; remaining > 0; ++i) {
        DWORD n = remaining < SwapBuffer::kChunkBytes ? remaining : SwapBuffer::kChunkBytes;
        step(chunks[i].data, n);
        remaining -= n;
    }
}

} // namespace

bool SwapOut(SwapBuffer* buffer) {
    if (buffer->size == 0 || (buffer->state & SwapBuffer::inFile))
        return true;
    // A lent block stays at its owner's handle: it cannot be moved.
    if (buffer->lent)
        return false;
    if (!CreateTempFile(buffer, buffer->size))
        return false;
    try {
        ForEachChunk(buffer->file, buffer->chunks, buffer->size,
                     [buffer](BYTE* data, DWORD n) { buffer->file.Write(data, n); });
    } catch (const CFileException&) {
        DeleteTempFile(buffer);
        buffer->state = SwapBuffer::inMemory;
        return false;
    }
    buffer->FreeChunks();
    return true;
}

bool SwapIn(SwapBuffer* buffer) {
    if (buffer->size == 0 || (buffer->state & SwapBuffer::inMemory))
        return true;
    if (!buffer->AllocateInMemory(buffer->size))
        return false;
    try {
        ForEachChunk(buffer->file, buffer->chunks, buffer->size,
                     [buffer](BYTE* data, DWORD n) { buffer->file.Read(data, n); });
    } catch (const CFileException&) {
        buffer->FreeChunks();
        buffer->state = SwapBuffer::inFile;
        return false;
    }
    DeleteTempFile(buffer);
    return true;
}
