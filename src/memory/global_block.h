// GlobalBlock owns one movable global memory block and keeps it locked for as
// long as it holds it. handle, data and size are set together or cleared
// together.
#pragma once

#include "framework/cobject.h"
#include "platform/win32.h"

class GlobalBlock : public CObject {
public:
    ~GlobalBlock() override;

    // Frees any held block, then allocates and locks a new one. Returns the
    // locked bytes, or null with the object empty.
    BYTE* Alloc(DWORD flags, DWORD bytes);
    // Unlocks and frees the held block; harmless when empty.
    void Free();
    // Adopts and locks a block someone else allocated. False for a null handle
    // or a block that cannot be locked; the object then keeps what it held.
    bool Attach(HGLOBAL block);
    // Gives the block away unlocked and unfreed; null when empty.
    HGLOBAL Detach();
    // Makes the held block smaller, keeping its first bytes (it may move).
    // False, the block as it was, when it cannot be had smaller.
    bool Shrink(DWORD bytes);

    HGLOBAL handle = nullptr;
    BYTE* data = nullptr;
    DWORD size = 0;
};
