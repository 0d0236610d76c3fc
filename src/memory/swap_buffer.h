// SwapBuffer: a flat store of content bytes addressed by 32-bit positions. The
// bytes live in up to eight memory chunks of at most 2 GiB each, or in one
// temporary file, and can move between the two while positions stay valid.
// Every buffer is registered from construction to destruction, ordered from
// least to most recently used.
#pragma once

#include <string>

#include "framework/cfile.h"
#include "framework/cobject.h"
#include "memory/global_block.h"

class SwapBuffer : public CObject {
public:
    enum : WORD { inMemory = 1, inFile = 2 };
    enum : WORD { allowMemory = 1, allowFile = 2 };
    static constexpr DWORD kChunkBytes = 0x80000000u;
    static constexpr int kChunkCount = 8;

    SwapBuffer();
    ~SwapBuffer() override;

    // Reserves storage for size content bytes in an empty buffer; mode bit 0
    // allows memory chunks, bit 1 a temporary file. The content is undefined.
    // A refusal is recorded as the call's storage failure.
    bool Allocate(DWORD size, WORD mode);
    // Reserves the content as memory chunks only.
    bool AllocateInMemory(DWORD size);
    // Gives up the storage: chunks are freed, the temporary file is deleted.
    void Release();
    // Adopts a caller's movable block as the whole content; the buffer owns it
    // from then on and frees it on Release.
    bool AttachHandle(HGLOBAL block);
    // Adopts a block that is only lent, such as the host's own image: it stays
    // at its handle in memory for as long as the buffer holds it (SwapOut and
    // the balancing pass leave it alone), and Release lets go of it unfreed.
    bool AttachLentHandle(HGLOBAL block);
    // Gives up the content's bytes from size on, where the content is a block
    // of its own in memory (not lent, one chunk); the bytes before stay. False,
    // the content as it was, otherwise or when the block cannot be made smaller.
    bool Shrink(DWORD size);
    // Hands the content out as one movable block that the caller then owns;
    // null for an empty buffer or a content that cannot be brought back (a
    // storage failure, recorded).
    HGLOBAL DetachHandle();

    // Byte access. A failure of the temporary file is recorded as the call's
    // storage failure (memory/storage_failure.h): ReadBytes, WriteBytes and
    // PutByte then give false, GetByte gives 0.
    BYTE GetByte(DWORD pos);
    bool PutByte(DWORD pos, BYTE value);
    bool ReadBytes(DWORD pos, DWORD len, BYTE* dst);
    bool WriteBytes(DWORD pos, DWORD len, const BYTE* src);

    void FreeChunks();

    // Content bytes.
    DWORD Size() const { return size; }
    // inMemory or inFile.
    WORD State() const { return state; }
    // The content is a lent block (AttachLentHandle).
    bool IsLent() const { return lent; }
    // The temporary file's name while the content lies in it; empty otherwise.
    const std::string& FileName() const { return fileName; }
    bool FileIsOpen() const { return file.IsOpen(); }
    // The memory block of chunk i (0 to kChunkCount - 1); null when unused.
    HGLOBAL ChunkHandle(int i) const { return chunks[i].handle; }
    // The first bytes of the content as one piece of memory: null unless the
    // content is in memory and chunk 0 holds at least that many bytes.
    BYTE* MemoryBytes(DWORD bytes) const;
    // Neighbours in the registry: towards the least and the most recently used.
    SwapBuffer* Prev() const { return prev; }
    SwapBuffer* Next() const { return next; }

private:
    // The registry links buffers; the temporary files and the moves between
    // memory and file work on the storage itself.
    friend void RegisterBuffer(SwapBuffer* buffer);
    friend void UnregisterBuffer(SwapBuffer* buffer);
    friend bool CreateTempFile(SwapBuffer* buffer, DWORD size, DWORD* failure);
    friend void DeleteTempFile(SwapBuffer* buffer);
    friend bool SwapOut(SwapBuffer* buffer, DWORD* failure);
    friend bool SwapIn(SwapBuffer* buffer, DWORD* failure);

    DWORD size = 0;
    GlobalBlock chunks[kChunkCount];
    CFile file;
    std::string fileName;
    WORD state = inMemory;
    bool lent = false;
    SwapBuffer* next = nullptr;
    SwapBuffer* prev = nullptr;

    bool ReadFromFile(DWORD pos, DWORD len, BYTE* dst);
    bool WriteToFile(DWORD pos, DWORD len, const BYTE* src);
};
