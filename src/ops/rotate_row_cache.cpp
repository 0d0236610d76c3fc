/*
 * Hands the plain rotation pass one source row at a time. TakeWindow, called before the first Row,
 * tries for a ring of rows in which row y sits in slot y % windowRows_ and held_ names each slot's
 * row; otherwise Row slides a pair of adjacent rows in the caller's buffer. A returned pointer is
 * good only until a later Row call reuses its storage.
 */
#include "ops/rotate_row_cache.h"

#include <cstdlib>

#include "memory/work_buffer.h"
#include "ops/rotate_fixed_point.h"

namespace {

// Rows of the window beyond the strip one destination row samples: its
// partial rows at either end and the step to the next destination row.
constexpr LONG kWindowSpare = 3;

} // namespace

RotationRowCache::RotationRowCache(DibImage* source, BYTE* pair)
    : source_(source), height_(source->Height()),
      rowBytes_(source->RowByteCount()), pair_{pair, pair + source->RowByteCount()} {}

bool RotationRowCache::TakeWindow(LONG newWidth, LONG sinQ) {
    // For newWidth 1000 and sinQ 409: 409000 >> 12 is 99, plus 3 gives 102 rows.
    long long strip =
        (static_cast<long long>(newWidth) * std::abs(sinQ) >> kFractionBits) + kWindowSpare;
    LONG rows = static_cast<LONG>(strip < height_ ? strip : height_);
    unsigned long long bytes = static_cast<unsigned long long>(rows) * (rowBytes_ + sizeof(LONG));
    if (rows <= 2 || bytes > 0xFFFFFFFFull)
        return false;
    BYTE* base = AllocOptionalBuffer(windowBlock_, GMEM_MOVEABLE, static_cast<DWORD>(bytes));
    if (base == nullptr)
        return false;
    held_ = reinterpret_cast<LONG*>(base);
    window_ = base + static_cast<size_t>(rows) * sizeof(LONG);
    windowRows_ = rows;
    // The block is not zeroed, and 0 is a real row number, so -1 marks an empty slot.
    for (LONG k = 0; k < rows; ++k)
        held_[k] = -1;
    return true;
}

const BYTE* RotationRowCache::Row(LONG y) {
    if (window_ != nullptr) {
        LONG slot = y % windowRows_;
        BYTE* row = window_ + static_cast<size_t>(slot) * rowBytes_;
        if (held_[slot] != y) {
            source_->ReadRow(y, row);
            held_[slot] = y;
        }
        return row;
    }
    if (y != lo_ && y != lo_ + 1) {
        if (y == lo_ - 1) {
            // Row lo stays as the pair's second row.
            BYTE* kept = pair_[0];
            pair_[0] = pair_[1];
            pair_[1] = kept;
            source_->ReadRow(y, pair_[0]);
        } else {
            source_->ReadRow(y, pair_[0]);
            // The last row has no successor; pair_[1] then keeps stale bytes that no valid y
            // reaches.
            if (y + 1 < height_)
                source_->ReadRow(y + 1, pair_[1]);
        }
        lo_ = y;
    }
    return pair_[y - lo_];
}
