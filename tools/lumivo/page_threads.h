// The threads of each page's passes over rows: what --threads asks, else the
// cores shared among the pages that run at once.
#pragma once

#include <cstddef>

// asked: --threads N, or 0 when not given; pagesAtOnce: the pages that run
// side by side (1, or a batch's workers). 1 to kMaxRowBandThreads.
int PageThreads(long asked, size_t pagesAtOnce);
