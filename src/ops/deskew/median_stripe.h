// The page mask's 3x3 median over a stripe of sixteen consecutive mask rows
// at once, for the in-place median that sees the new values of the row before
// and of the pixel to the left (median_filter.cpp tells how).
//
// The stripe works on copies: its sixteen rows and the row after it are
// filled by the caller, the row before it is read where the caller keeps it.
// That row may still be in the making by the stripe before, on another
// thread: its columns are final from the left up to a count that the stripe
// before publishes as it goes (a wavefront), and the stripe waits for the
// columns it needs. In turn the stripe publishes its own last row, column by
// column, for the stripe after it.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/win32.h"

constexpr int kMedianStripeRows = 16;
// Bytes after the w bytes of the row before that the stripe reads (their
// values never reach a result).
constexpr size_t kMedianRowSlack = 32;

// A mask row that becomes final column by column from the left: the columns
// below final may be read.
struct MedianFront {
    BYTE* row = nullptr;
    std::atomic<LONG>* final = nullptr;
};

class MedianStripe {
public:
    // Whether this build has the stripe (SSE2); without it every row goes
    // through the one-pixel-at-a-time median.
    static bool Available();
    // Work memory of a stripe of rows of width bytes (width >= 3).
    static size_t WorkBytes(size_t width);

    // work: WorkBytes(width) bytes, kept by the caller while the stripe is used.
    MedianStripe(size_t width, BYTE* work);

    // Row k of the stripe (width bytes): the caller puts its values in before
    // Run; after Run it holds the row's medians.
    BYTE* Row(int k) const;
    // The row after the stripe: its values before the median.
    BYTE* After() const;

    // The median of the sixteen rows. before.row: the row before, already
    // median-filtered, with kMedianRowSlack readable bytes after it; when
    // before.final is set, Run waits for each column before reading it. When
    // last.row is set, the stripe's last row goes there column by column as
    // it is done, each published through last.final (width once all are).
    void Run(const MedianFront& before, const MedianFront& last);

private:
    size_t w_;
    size_t rowBytes_;
    size_t vectorCount_;
    BYTE* rows_;
    BYTE* after_;
    BYTE* vectors_;
};

// One pixel at a time: mask rows first ... last - 1 of a mask of rows of w
// bytes (w >= 3), each pixel from its block as the mask stands.
void MedianRows(BYTE* mask, size_t w, LONG first, LONG last);
