// The balancing pass: from the available paging-file space and the sizes of
// all buffers it plans which buffers keep their content in memory, preferring
// the most recently used, and moves the others to temporary files.
#include <memory>
#include <new>

#include "memory/buffer_registry.h"

namespace {

// Bookkeeping bytes counted for every buffer besides its content.
constexpr long long kBufferOverhead = 5120;
constexpr int kPlanAttempts = 3;

long long ClampToLong32(long long value) {
    if (value > 0x7FFFFFFFll)
        return 0x7FFFFFFFll;
    if (value < -0x7FFFFFFFll - 1)
        return -0x7FFFFFFFll - 1;
    return value;
}

// The bytes that the kept contents may take: what is available plus what the
// buffers in memory already hold, less every buffer's overhead and the
// allocation in progress. Worked out in full width and held to the signed
// 32-bit range, so that large figures cannot wrap round into the opposite sign.
long long InitialBudget(SHORT count) {
    const BufferRegistry& registry = Registry();
    long long budget = static_cast<long long>(QueryFreeSpace(1));
    for (SwapBuffer* buffer = registry.first; buffer != nullptr; buffer = buffer->Next())
        if (buffer->State() & SwapBuffer::inMemory)
            budget += buffer->Size();
    budget -= kBufferOverhead * count;
    budget -= registry.pendingBytes;
    return ClampToLong32(budget);
}

// Fills plan (zeroed, one flag per buffer from the first end): 1 keeps a
// buffer in memory. Lent blocks cannot move, so they are kept first; then the
// walk goes from the most recently used buffer backwards while budget is left,
// keeping each buffer that fits and skipping those that do not.
void FillPlan(DWORD* plan, SHORT count, long long budget) {
    const BufferRegistry& registry = Registry();
    int k = 0;
    for (SwapBuffer* buffer = registry.first; buffer != nullptr; buffer = buffer->Next(), ++k) {
        if (buffer->IsLent()) {
            plan[k] = 1;
            budget -= buffer->Size() + kBufferOverhead;
        }
    }
    k = count - 1;
    for (SwapBuffer* buffer = registry.last; buffer != nullptr && budget > 0;
         buffer = buffer->Prev(), --k) {
        // With budget positive and below 2^31 this is the signed comparison;
        // a content of 2 GiB or more never fits.
        if (!buffer->IsLent() && buffer->Size() < budget) {
            plan[k] = 1;
            budget -= buffer->Size() + kBufferOverhead;
        }
    }
}

} // namespace

bool BalanceMemory(DWORD* moveOutFailure) {
    SHORT count = CountBuffers();
    // The plan lies on the process's own heap, not in the global memory that
    // the pass is to make room in: when that is exhausted the pass must still
    // run, or a little more memory could fail where a little less succeeds
    // (the plan taking the last bytes before a move that would free many).
    std::unique_ptr<DWORD[]> plan(new (std::nothrow) DWORD[count > 0 ? count : 1]());
    if (plan == nullptr)
        return false;
    FillPlan(plan.get(), count, InitialBudget(count));
    for (int attempt = 0; attempt < kPlanAttempts; ++attempt)
        if (ApplyPlan(plan.get(), moveOutFailure))
            return true;
    return false;
}

DWORD BalanceMemoryFor(DWORD bytes) {
    BufferRegistry& registry = Registry();
    registry.pendingBytes += bytes;
    // Why the pass could not move a buffer out to a file, if it could not:
    // then the disk, not memory, is what the allocation lacks.
    DWORD moveOutFailure = ERROR_SUCCESS;
    BalanceMemory(&moveOutFailure);
    registry.pendingBytes -= bytes;
    return moveOutFailure != ERROR_SUCCESS ? moveOutFailure : ERROR_NOT_ENOUGH_MEMORY;
}

bool ApplyPlan(const DWORD* plan, DWORD* moveOutFailure) {
    bool result = true;
    int k = 0;
    for (SwapBuffer* buffer = Registry().first; buffer != nullptr; buffer = buffer->Next(), ++k) {
        bool moved = plan[k] == 1 ? SwapIn(buffer) : SwapOut(buffer, moveOutFailure);
        if (!moved)
            result = false;
    }
    return result;
}
