// Temporary files and memory balancing arrive with the swapping work; until
// then storage is served from memory only.
#include "memory/buffer_registry.h"

bool MakeTempFileName(char*) {
    return false;
}
DWORD QueryFreeSpace(WORD) {
    return 0;
}
bool CreateTempFile(SwapBuffer*, DWORD) {
    return false;
}
bool SwapOut(SwapBuffer* buffer) {
    return buffer->size == 0 || (buffer->state & SwapBuffer::inFile);
}
bool SwapIn(SwapBuffer* buffer) {
    return buffer->size == 0 || (buffer->state & SwapBuffer::inMemory);
}
bool BalanceMemory() {
    return false;
}
bool ApplyPlan(const DWORD*) {
    return false;
}
