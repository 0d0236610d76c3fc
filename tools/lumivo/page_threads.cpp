/*
 * Turns a requested or automatic thread count into one from 1 to kMaxRowBandThreads.
 */
#include "page_threads.h"

#include <algorithm>
#include <thread>

#include "ops/row_bands.h"

int PageThreads(long asked, size_t pagesAtOnce) {
    if (asked > 0)
        return static_cast<int>(std::min<long>(asked, kMaxRowBandThreads));
    // hardware_concurrency may return 0 when the count is unknown.
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // 8 cores for 3 pages give 2 each.
    size_t share = cores / std::max<size_t>(1, pagesAtOnce);
    return static_cast<int>(std::clamp<size_t>(share, 1, kMaxRowBandThreads));
}
