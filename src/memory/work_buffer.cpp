#include "memory/work_buffer.h"

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

BYTE* AllocWorkBuffer(GlobalBlock& block, DWORD flags, DWORD bytes) {
    if (BYTE* data = block.Alloc(flags, bytes))
        return data;
    BalanceMemoryFor(bytes);
    BYTE* data = block.Alloc(flags, bytes);
    if (data == nullptr)
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
    return data;
}
