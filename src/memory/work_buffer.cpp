// Work buffers of the operations: a second try after a balancing pass has
// made room, as the storage of an image gets.
#include "memory/work_buffer.h"

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

BYTE* AllocWorkBuffer(GlobalBlock& block, DWORD flags, DWORD bytes) {
    if (BYTE* data = block.Alloc(flags, bytes))
        return data;
    DWORD reason = BalanceMemoryFor(bytes);
    BYTE* data = block.Alloc(flags, bytes);
    if (data == nullptr)
        RecordStorageFailure(reason);
    return data;
}

BYTE* AllocOptionalBuffer(GlobalBlock& block, DWORD flags, DWORD bytes) {
    return block.Alloc(flags, bytes);
}
