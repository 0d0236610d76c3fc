// Movable global memory: a handle names a block whose bytes are reached by
// locking it. Handles are checked against the set of live blocks, so a stale
// or foreign handle fails instead of being followed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <unordered_set>

#include "platform/allocation_faults.h"
#include "platform/memory_budget.h"
#include "platform/win32.h"

namespace {

// A handle is the address of this record, not of the bytes, so GlobalReAlloc can move the bytes
// while the handle stays the same. data is null for as long as the block has zero bytes.
struct Block {
    size_t size;
    UINT lockCount;
    BYTE* data;
};

// The mutex guards every other field. inUse is the sum of the sizes of the blocks in live, and a
// budget of 0 means no limit.
struct GlobalHeap {
    std::mutex mutex;
    std::unordered_set<Block*> live;
    unsigned long long budget = 0;
    unsigned long long inUse = 0;
    unsigned long long peak = 0;
    // The injected fault of the test build: 0 for none, else the call that is
    // to fail.
    unsigned long long failAt = 0;
    bool failPersists = false;
    unsigned long long calls = 0;
    unsigned long long faultsTaken = 0;
};

GlobalHeap& Heap() {
    // Made on first use and never destroyed, so code running during static initialisation or at
    // exit still finds a whole heap.
    static GlobalHeap* heap = new GlobalHeap;
    return *heap;
}

// A fork waits until no thread is inside a heap call, so that the child's
// heap is whole and its lock free. Registered as the library loads, before
// the handlers of the programs that load it, so that theirs (which may wait
// for a call to end) run first.
void HoldHeapForFork() {
    Heap().mutex.lock();
}

void ReleaseHeapAfterFork() {
    // Runs in the parent and in the child alike, each of which comes out of the fork with the
    // mutex held.
    Heap().mutex.unlock();
}

struct ForkHandlers {
    // Prepare handlers run in reverse order of registration, the other two in order, so an early
    // registration takes this lock last and releases it first.
    ForkHandlers() { pthread_atfork(HoldHeapForFork, ReleaseHeapAfterFork, ReleaseHeapAfterFork); }
} forkHandlers;

Block* Find(GlobalHeap& heap, HGLOBAL handle) {
    // The caller holds the mutex. The handle is only compared as an address here, and is
    // dereferenced only after it is found in live.
    Block* block = static_cast<Block*>(handle);
    return heap.live.count(block) != 0 ? block : nullptr;
}

// One figure of the heap, read under its lock.
unsigned long long Figure(unsigned long long GlobalHeap::*field) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    return heap.*field;
}

#ifdef LUMIVO_TEST_SEAMS
// True, counting the call, when the injected fault refuses it.
bool TakeAllocFault(GlobalHeap& heap) {
    ++heap.calls;
    // With failAt 3, calls 1 and 2 pass and call 3 is refused; call 4 passes unless failPersists
    // is set.
    if (heap.failAt == 0 || heap.calls < heap.failAt ||
        (heap.calls > heap.failAt && !heap.failPersists))
        return false;
    ++heap.faultsTaken;
    return true;
}
#else
// The shipped platform layer refuses no allocation of its own accord.
bool TakeAllocFault(GlobalHeap&) {
    return false;
}
#endif

} // namespace

#ifdef LUMIVO_TEST_SEAMS

void FailGlobalAllocFrom(unsigned long long n, bool persist) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    heap.failAt = n;
    heap.failPersists = persist;
    heap.calls = 0;
    heap.faultsTaken = 0;
}

void ClearGlobalAllocFaults() {
    FailGlobalAllocFrom(0, false);
}

unsigned long long GlobalAllocCalls() {
    return Figure(&GlobalHeap::calls);
}

unsigned long long GlobalAllocFaultsTaken() {
    return Figure(&GlobalHeap::faultsTaken);
}
#endif

size_t GlobalBlocksLive() {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    return heap.live.size();
}

void SetGlobalMemoryBudget(unsigned long long bytes) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    // A budget below inUse frees nothing; it only refuses new blocks and growth until enough has
    // been freed.
    heap.budget = bytes;
}

unsigned long long GlobalMemoryBudget() {
    return Figure(&GlobalHeap::budget);
}

unsigned long long GlobalMemoryInUse() {
    return Figure(&GlobalHeap::inUse);
}

unsigned long long GlobalMemoryPeak() {
    return Figure(&GlobalHeap::peak);
}

void ResetGlobalMemoryPeak() {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    // Blocks still live count towards the new peak, so it starts from inUse and not from 0.
    heap.peak = heap.inUse;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    if (TakeAllocFault(heap))
        return nullptr;
    // Testing bytes against the budget first keeps the unsigned subtraction from wrapping. With a
    // budget of 100 and 70 in use, 30 bytes pass (70 > 70 is false) and 31 are refused (70 > 69).
    if (heap.budget != 0 && (bytes > heap.budget || heap.inUse > heap.budget - bytes))
        return nullptr;
    Block* block = new (std::nothrow) Block{bytes, 0, nullptr};
    if (block == nullptr)
        return nullptr;
    // A request for zero bytes still gets a live handle; GlobalLock gives null for it until
    // GlobalReAlloc gives it bytes.
    if (bytes > 0) {
        void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
        if (data == nullptr) {
            // The record is not yet in live nor counted in inUse, so deleting it undoes
            // everything.
            delete block;
            return nullptr;
        }
        block->data = static_cast<BYTE*>(data);
    }
    heap.live.insert(block);
    heap.inUse += bytes;
    if (heap.inUse > heap.peak)
        heap.peak = heap.inUse;
    return block;
}

LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    if (block == nullptr || block->data == nullptr)
        return nullptr;
    ++block->lockCount;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    if (block == nullptr || block->lockCount == 0)
        return FALSE;
    --block->lockCount;
    // FALSE comes back both when the last lock is released and when the call fails, so it does not
    // tell the two apart.
    return block->lockCount != 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    // Success is null and failure is the handle itself; a null handle therefore gives null as
    // well.
    if (block == nullptr)
        return handle;
    heap.live.erase(block);
    heap.inUse -= block->size;
    std::free(block->data);
    delete block;
    return nullptr;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL handle, size_t bytes, UINT flags) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    // Resizing may move the bytes, which would leave pointers from GlobalLock dangling, so a
    // locked block is refused.
    if (block == nullptr || block->lockCount != 0 || bytes == 0)
        return nullptr;
    const size_t old = block->size;
    // Only the growth is held against the budget, so shrinking works even when inUse is above it.
    // With a budget of 100 and 80 in use, growing a block from 20 to 40 passes and to 50 is
    // refused.
    if (bytes > old && heap.budget != 0 &&
        (bytes - old > heap.budget || heap.inUse > heap.budget - (bytes - old)))
        return nullptr;
    // When realloc fails the old bytes stay where they were, and the block remains valid at its
    // old size.
    void* data = std::realloc(block->data, bytes);
    if (data == nullptr)
        return nullptr;
    block->data = static_cast<BYTE*>(data);
    if (bytes > old && (flags & GMEM_ZEROINIT))
        std::memset(block->data + old, 0, bytes - old);
    block->size = bytes;
    heap.inUse = heap.inUse - old + bytes;
    if (heap.inUse > heap.peak)
        heap.peak = heap.inUse;
    return block;
}

size_t WINAPI GlobalSize(HGLOBAL handle) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    // 0 means either an unknown handle or a live block of zero bytes.
    return block != nullptr ? block->size : 0;
}

UINT WINAPI GlobalFlags(HGLOBAL handle) {
    GlobalHeap& heap = Heap();
    std::lock_guard<std::mutex> hold(heap.mutex);
    Block* block = Find(heap, handle);
    // The lock count fills only the low 8 bits, so the value for an unknown handle cannot be
    // mistaken for a count.
    return block != nullptr ? (block->lockCount & 0xFF) : 0x8000u;
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    struct sysinfo info;
    unsigned long long total = 0;
    unsigned long long avail = 0;
    if (sysinfo(&info) == 0) {
        total = static_cast<unsigned long long>(info.totalram + info.totalswap) * info.mem_unit;
        avail = static_cast<unsigned long long>(info.freeram + info.freeswap + info.bufferram) *
                info.mem_unit;
    }
    GlobalHeap& heap = Heap();
    {
        std::lock_guard<std::mutex> hold(heap.mutex);
        if (heap.budget != 0) {
            total = heap.budget;
            // inUse can exceed a budget that was lowered later; the remainder is then 0 instead of
            // wrapping.
            unsigned long long left = heap.budget > heap.inUse ? heap.budget - heap.inUse : 0;
            // An avail of 0, as after a failed sysinfo, gives way to what the budget leaves.
            if (left < avail || avail == 0)
                avail = left;
        }
    }
    status->dwTotalPhys = static_cast<size_t>(total);
    status->dwAvailPhys = static_cast<size_t>(avail);
    status->dwTotalPageFile = static_cast<size_t>(total);
    status->dwAvailPageFile = static_cast<size_t>(avail);
    status->dwTotalVirtual = static_cast<size_t>(total);
    status->dwAvailVirtual = static_cast<size_t>(avail);
    // The division rounds down, so the load rounds up: 100 available of 300 gives 100 - 33 = 67. A
    // total of 0 gives a load of 0.
    status->dwMemoryLoad = total != 0 ? static_cast<DWORD>(100 - (avail * 100) / total) : 0;
}

BOOL WINAPI IsBadHugeReadPtr(const void* p, UINT_PTR) {
    // Only null counts as bad; the memory is not touched and the size plays no part.
    return p == nullptr;
}

BOOL WINAPI IsBadHugeWritePtr(void* p, UINT_PTR) {
    return p == nullptr;
}
