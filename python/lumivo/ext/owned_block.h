// A global block that is freed when it goes out of scope unless released.
#pragma once

#include "platform/win32.h"

class OwnedBlock {
public:
    explicit OwnedBlock(HGLOBAL block = nullptr) : block_(block) {}
    ~OwnedBlock() { Reset(nullptr); }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    HGLOBAL Get() const { return block_; }
    void Reset(HGLOBAL block) {
        if (block_ != nullptr)
            GlobalFree(block_);
        block_ = block;
    }
    HGLOBAL Release() {
        HGLOBAL block = block_;
        block_ = nullptr;
        return block;
    }

private:
    HGLOBAL block_;
};
