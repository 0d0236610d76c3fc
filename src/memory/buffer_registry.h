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

bool MakeTempFileName(char out[MAX_PATH]);
DWORD QueryFreeSpace(WORD mode);
bool CreateTempFile(SwapBuffer* buffer, DWORD size);
// Closes and deletes the buffer's open temporary file and empties fileName.
void DeleteTempFile(SwapBuffer* buffer);
bool SwapOut(SwapBuffer* buffer);
bool SwapIn(SwapBuffer* buffer);
bool BalanceMemory();
bool ApplyPlan(const DWORD* plan);
