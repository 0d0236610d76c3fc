// Row bands on a given number of threads for the life of a scope.
#pragma once

#include "ops/row_bands.h"

class BandThreads {
public:
    explicit BandThreads(int count) { SetRowBandThreads(count); }
    ~BandThreads() { SetRowBandThreads(1); }
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;
};

// The thread counts every banded pass is held to one thread on.
constexpr int kBandThreadCounts[] = {2, 3, 7};
