/*
 * Passes one global block from page to page through a single static slot, which each taking
 * empties.
 */
#include "spare_block.h"

#include "platform/memory_budget.h"

namespace {

HGLOBAL spare = nullptr;

} // namespace

HGLOBAL TakeSpareBlock(unsigned long long bytes) {
    HGLOBAL block = spare;
    spare = nullptr;
    if (block != nullptr && GlobalSize(block) != bytes) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

void KeepSpareBlock(HGLOBAL block) {
    // Freed first, so that the assignment below cannot leak the earlier block.
    DropSpareBlock();
    if (block != nullptr && GlobalMemoryBudget() != 0)
        GlobalFree(block);
    else
        spare = block;
}

void DropSpareBlock() {
    if (spare != nullptr)
        GlobalFree(spare);
    spare = nullptr;
}
