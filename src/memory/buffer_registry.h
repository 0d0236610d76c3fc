// The registry of all swap buffers, ordered from least (first) to most (last)
// recently used, and the operations that move contents between memory and
// temporary files under memory pressure.
#pragma once

#include "memory/swap_buffer.h"

struct BufferRegistry {
    SwapBuffer* first = nullptr;
    SwapBuffer* last = nullptr;
    // Bytes that an allocation in progress is about to take.
    DWORD pendingBytes = 0;
};

BufferRegistry& Registry();

// Appends at the most recently used end; unlinks.
void RegisterBuffer(SwapBuffer* buffer);
void UnregisterBuffer(SwapBuffer* buffer);

SHORT CountBuffers();
// Whether MarkRecent runs a balancing pass once the buffer is the most recent.
enum class Balancing { skip, run };
// Moves the buffer to the most recently used end, then balances if asked.
void MarkRecent(SwapBuffer* buffer, Balancing balancing);

// The next name of this process's temporary files that no file has; false
// when all 65536 of them exist.
bool MakeTempFileName(char out[MAX_PATH]);
// Mode bit 1: the free bytes of the file system that holds the temporary
// files (that of the current directory); bit 0: the available paging-file
// bytes; both: the larger. Held at the largest 32-bit figure.
DWORD QueryFreeSpace(WORD mode);
// Gives the buffer a new temporary file of size bytes. On failure, *failure
// (when given) says why: ERROR_DISK_FULL or ERROR_WRITE_FAULT.
bool CreateTempFile(SwapBuffer* buffer, DWORD size, DWORD* failure = nullptr);
// Closes and deletes the buffer's open temporary file and empties fileName.
void DeleteTempFile(SwapBuffer* buffer);
// Moves a content out to a new temporary file. On failure, with the content
// still in memory, *failure (when given) says why a file could not take it:
// ERROR_DISK_FULL or ERROR_WRITE_FAULT (a lent block is left unset: it never
// moves).
bool SwapOut(SwapBuffer* buffer, DWORD* failure = nullptr);
// Brings a content back from its file. On failure, with the content still in
// the file, *failure (when given) says why: ERROR_NOT_ENOUGH_MEMORY or
// ERROR_READ_FAULT.
bool SwapIn(SwapBuffer* buffer, DWORD* failure = nullptr);
// The balancing pass; *moveOutFailure (when given) receives why a buffer
// could not be moved out to a file, if one could not.
bool BalanceMemory(DWORD* moveOutFailure = nullptr);
// The balancing pass on behalf of an allocation of bytes that memory refused:
// they count as taken while the pass plans, so that it makes room for them.
// Returns the reason to record should memory still refuse them: why a buffer
// could not be moved out (ERROR_DISK_FULL, ERROR_WRITE_FAULT), else
// ERROR_NOT_ENOUGH_MEMORY.
DWORD BalanceMemoryFor(DWORD bytes);
bool ApplyPlan(const DWORD* plan, DWORD* moveOutFailure = nullptr);
