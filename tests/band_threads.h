// Row bands on a given number of threads for the life of a scope, on pages
// of any size (a band of one row and more).
#pragma once

#include "ops/row_bands.h"

class BandThreads {
public:
    explicit BandThreads(int count) {
        SetRowBandThreads(count);
        SetRowBandMinimumRows(1);
    }
    ~BandThreads() {
        SetRowBandThreads(1);
        SetRowBandMinimumRows(kRowBandMinimumRows);
    }
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;
};

// The thread counts every banded pass is held to one thread on.
constexpr int kBandThreadCounts[] = {2, 3, 7};
