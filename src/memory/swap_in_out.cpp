// Moving a buffer's content between its memory chunks and a temporary file. A
// move that fails part way leaves the content where it was and no file behind.
#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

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

bool SwapOut(SwapBuffer* buffer, DWORD* failure) {
    if (buffer->size == 0 || (buffer->state & SwapBuffer::inFile))
        return true;
    // A lent block stays at its owner's handle: it cannot be moved.
    if (buffer->lent)
        return false;
    if (!CreateTempFile(buffer, buffer->size, failure))
        return false;
    try {
        ForEachChunk(buffer->file, buffer->chunks, buffer->size,
                     [buffer](BYTE* data, DWORD n) { buffer->file.Write(data, n); });
    } catch (const CFileException& error) {
        DeleteTempFile(buffer);
        buffer->state = SwapBuffer::inMemory;
        if (failure != nullptr)
            *failure = WriteFailureCode(error.m_cause);
        return false;
    }
    buffer->FreeChunks();
    return true;
}

bool SwapIn(SwapBuffer* buffer, DWORD* failure) {
    if (buffer->size == 0 || (buffer->state & SwapBuffer::inMemory))
        return true;
    if (!buffer->AllocateInMemory(buffer->size)) {
        if (failure != nullptr)
            *failure = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    try {
        // The file is as long as the content: a short read is a read error.
        ForEachChunk(buffer->file, buffer->chunks, buffer->size, [buffer](BYTE* data, DWORD n) {
            if (buffer->file.Read(data, n) != n)
                throw CFileException(CFileException::endOfFile);
        });
    } catch (const CFileException&) {
        buffer->FreeChunks();
        buffer->state = SwapBuffer::inFile;
        if (failure != nullptr)
            *failure = ERROR_READ_FAULT;
        return false;
    }
    DeleteTempFile(buffer);
    return true;
}
