// GlobalBlock: one movable global memory block, locked while it is held.
#include "memory/global_block.h"

GlobalBlock::~GlobalBlock() {
    Free();
}

// The held block is released first, so a failed call leaves the object empty.
BYTE* GlobalBlock::Alloc(DWORD flags, DWORD bytes) {
    Free();
    HGLOBAL block = GlobalAlloc(flags, bytes);
    if (block == nullptr)
        return nullptr;
    BYTE* locked = static_cast<BYTE*>(GlobalLock(block));
    if (locked == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    handle = block;
    data = locked;
    size = bytes;
    return locked;
}

void GlobalBlock::Free() {
    // Unlocking precedes freeing, and the cleared fields make a repeated call harmless.
    if (data != nullptr)
        GlobalUnlock(handle);
    if (handle != nullptr)
        GlobalFree(handle);
    handle = nullptr;
    data = nullptr;
    size = 0;
}

// On success the object owns the block and will free it; on failure it keeps the one it had.
bool GlobalBlock::Attach(HGLOBAL block) {
    if (block == nullptr)
        return false;
    // Going on with the same handle would free the very block being attached.
    if (block == handle)
        return true;
    size_t blockSize = GlobalSize(block);
    BYTE* locked = static_cast<BYTE*>(GlobalLock(block));
    if (locked == nullptr)
        return false;
    Free();
    handle = block;
    data = locked;
    // A chunk addresses at most 32 bits of content.
    size = blockSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(blockSize);
    return true;
}

// Ownership passes to the caller, who gets the block with this object's lock released.
HGLOBAL GlobalBlock::Detach() {
    if (handle == nullptr)
        return nullptr;
    HGLOBAL block = handle;
    GlobalUnlock(block);
    handle = nullptr;
    data = nullptr;
    size = 0;
    return block;
}

bool GlobalBlock::Shrink(DWORD bytes) {
    if (handle == nullptr || bytes == 0 || bytes >= size)
        return false;
    // The lock is dropped so that the block can move; data may therefore change, and earlier
    // pointers into it must be fetched again.
    GlobalUnlock(handle);
    HGLOBAL smaller = GlobalReAlloc(handle, bytes, GMEM_MOVEABLE);
    // A failed GlobalReAlloc leaves the old block valid, so that one is locked again and size
    // stays as it was.
    BYTE* locked = static_cast<BYTE*>(GlobalLock(smaller != nullptr ? smaller : handle));
    if (smaller != nullptr) {
        handle = smaller;
        size = bytes;
    }
    data = locked;
    return smaller != nullptr;
}
