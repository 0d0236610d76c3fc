// The page mask in one sweep: grey levels, median, edge kernel and threshold
// run behind each other over stripes of sixteen mask rows, so that every row
// is brought into the cache once instead of once a step, and the mask gets
// each row only in its final state.
//
// A stripe's rows are converted into its own copies, the median runs there
// (median_stripe.h), and the edge kernel and threshold follow from the
// copies straight into the mask. The edge kernel of a row needs the medians
// of the row after it, so a stripe does its own rows but its last, and the
// row before it, the last of the stripe before: for that one it takes the
// medians of the two last rows of the stripe before, which that stripe leaves
// in a slot. The median of a stripe's first row needs the new values of the
// row before it: the stripe before publishes them column by column, so the
// stripes run as a wavefront, on several threads for an image in memory,
// each stripe a little behind the one before. Rows below the last full
// stripe, and every row when the stripes' memory cannot be had, go one pixel
// at a time.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "memory/work_buffer.h"
#include "ops/deskew/median_stripe.h"
#include "ops/deskew/page_mask.h"
#include "ops/deskew/page_mask_rows.h"
#include "ops/row_bands.h"

namespace {

constexpr LONG kStripeRows = kMedianStripeRows;
constexpr size_t kAlignment = 16;
constexpr int kKernelSize = 9;

// The grey levels of mask row r (image row height - 1 - r).
class GreyRows {
public:
    GreyRows(DibImage* image, BYTE* rowBuffer)
        : image_(image), rows_(image->RowsInMemory()), colour_(image->Type() == IT_RGB24),
          w_(static_cast<size_t>(image->Width())), height_(image->Height()), rowBuffer_(rowBuffer) {
    }

    bool InMemory() const { return static_cast<bool>(rows_); }

    void Fill(LONG r, BYTE* out) const {
        LONG y = height_ - 1 - r;
        if (rows_) {
            if (colour_)
                GreyRow(rows_.Row(y), w_, out);
            else
                std::memcpy(out, rows_.Row(y), w_);
        } else if (colour_) {
            image_->ReadRow(y, rowBuffer_);
            GreyRow(rowBuffer_, w_, out);
        } else {
            image_->ReadRow(y, out);
        }
    }

private:
    DibImage* image_;
    MemoryRows rows_;
    bool colour_;
    size_t w_;
    LONG height_;
    BYTE* rowBuffer_;
};

// What a stripe leaves for the stripe after it: the medians of its last row
// (published column by column) and of the row before that.
struct StripeSlot {
    BYTE* last;
    BYTE* beforeLast;
};

// The news of each stripe, published to the others.
struct StripeNews {
    // Columns of its last row that are final.
    std::atomic<LONG> final{0};
    // Its slot holds the row before its last.
    std::atomic<LONG> slotFilled{0};
    // The stripe after it has done with its slot.
    std::atomic<LONG> slotFreed{0};
};

void WaitFor(const std::atomic<LONG>& flag) {
    for (int spins = 0; flag.load(std::memory_order_acquire) == 0; ++spins)
        if (spins > 64)
            std::this_thread::yield();
}

size_t Aligned(size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

class PageMaskSweep {
public:
    PageMaskSweep(const GreyRows& grey, BYTE* mask, size_t w, LONG height, const int16_t* kernel,
                  int level)
        : grey_(grey), mask_(mask), w_(w), height_(height), kernel_(kernel), level_(level) {}

    // The stripes' memory for the given number of workers; false when it
    // cannot be had, and then there are no stripes.
    bool TakeStripes(LONG workers) {
        stripes_ = (height_ - 2) / kStripeRows;
        if (stripes_ == 0 || !MedianStripe::Available())
            return NoStripes();
        workers_ = std::max<LONG>(1, std::min(workers, stripes_));
        slots_ = workers_ + 2;
        rowBytes_ = Aligned(w_ + kMedianRowSlack);
        stripeBytes_ = Aligned(MedianStripe::WorkBytes(w_));
        unsigned long long bytes = static_cast<unsigned long long>(stripes_) * sizeof(StripeNews) +
                                   kAlignment +
                                   static_cast<unsigned long long>(2 * slots_ + 1) * rowBytes_ +
                                   static_cast<unsigned long long>(workers_) * stripeBytes_;
        if (bytes > 0xFFFFFFFFull)
            return NoStripes();
        BYTE* base =
            AllocOptionalBuffer(block_, GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes));
        if (base == nullptr)
            return NoStripes();
        news_ = reinterpret_cast<StripeNews*>(base);
        for (LONG s = 0; s < stripes_; ++s)
            new (&news_[s]) StripeNews;
        BYTE* rows = base + Aligned(static_cast<size_t>(stripes_) * sizeof(StripeNews));
        rows += (kAlignment - reinterpret_cast<uintptr_t>(rows) % kAlignment) % kAlignment;
        slotRows_ = rows;
        rowZero_ = rows + static_cast<size_t>(2 * slots_) * rowBytes_;
        stripeMemory_ = rowZero_ + rowBytes_;
        return true;
    }

    // The stripes on the given number of threads' worth of workers, then the
    // rows below them; rolling: two rows of w bytes.
    void Run(BYTE* rolling) {
        if (stripes_ > 0) {
            // The row before the first stripe is a border row: its grey levels.
            grey_.Fill(0, rowZero_);
            std::atomic<LONG> next{0};
            ForEachRowBand(
                workers_, workers_,
                [&](LONG worker, LONG, RowBandTally&) {
                    MedianStripe stripe(w_,
                                        stripeMemory_ + static_cast<size_t>(worker) * stripeBytes_);
                    LONG previous = -1;
                    for (LONG s = next.fetch_add(1); s < stripes_; s = next.fetch_add(1)) {
                        RunStripe(s, stripe, s > 0 && previous == s - 1);
                        previous = s;
                    }
                },
                nullptr);
        }
        RunRowsBelow(rolling);
        block_.Free();
    }

private:
    bool NoStripes() {
        stripes_ = 0;
        return false;
    }

    BYTE* MaskRow(LONG r) const { return mask_ + static_cast<size_t>(r) * w_; }

    StripeSlot Slot(LONG s) const {
        BYTE* rows = slotRows_ + static_cast<size_t>(2 * (s % slots_)) * rowBytes_;
        return {rows, rows + rowBytes_};
    }

    // afterKept: the stripe's row after still holds the grey levels of
    // this stripe's first row, from the stripe before.
    void RunStripe(LONG s, MedianStripe& stripe, bool afterKept) {
        LONG first = 1 + s * kStripeRows;
        // The slot was last used by the stripe slots_ before this one.
        if (s >= slots_)
            WaitFor(news_[s - slots_].slotFreed);
        StripeSlot slot = Slot(s);
        if (afterKept)
            std::memcpy(stripe.Row(0), stripe.After(), w_);
        else
            grey_.Fill(first, stripe.Row(0));
        for (int k = 1; k < kStripeRows; ++k)
            grey_.Fill(first + k, stripe.Row(k));
        grey_.Fill(first + kStripeRows, stripe.After());

        MedianFront before = s == 0 ? MedianFront{rowZero_, nullptr}
                                    : MedianFront{Slot(s - 1).last, &news_[s - 1].final};
        stripe.Run(before, {slot.last, &news_[s].final});

        // Its own rows but the last; Run has waited for the whole row before.
        for (int k = 0; k + 1 < kStripeRows; ++k)
            ConvolveThresholdRow(k == 0 ? before.row : stripe.Row(k - 1), stripe.Row(k),
                                 stripe.Row(k + 1), kernel_, w_, level_, MaskRow(first + k));
        std::memcpy(slot.beforeLast, stripe.Row(kStripeRows - 2), w_);
        news_[s].slotFilled.store(1, std::memory_order_release);

        // The row before it.
        if (s == 0) {
            ThresholdRow(rowZero_, w_, level_, MaskRow(0));
            return;
        }
        WaitFor(news_[s - 1].slotFilled);
        StripeSlot previous = Slot(s - 1);
        ConvolveThresholdRow(previous.beforeLast, previous.last, stripe.Row(0), kernel_, w_, level_,
                             MaskRow(first - 1));
        news_[s - 1].slotFreed.store(1, std::memory_order_release);
    }

    // The rows from the last full stripe's last row on, in the mask itself.
    void RunRowsBelow(BYTE* rolling) {
        LONG below = 1 + stripes_ * kStripeRows;
        BYTE* above = rolling;
        BYTE* current = rolling + w_;
        if (stripes_ == 0) {
            grey_.Fill(0, MaskRow(0));
            std::memcpy(above, MaskRow(0), w_);
        } else {
            StripeSlot last = Slot(stripes_ - 1);
            std::memcpy(MaskRow(below - 1), last.last, w_);
            std::memcpy(above, last.beforeLast, w_);
        }
        for (LONG r = below; r < height_; ++r)
            grey_.Fill(r, MaskRow(r));
        MedianRows(mask_, w_, below, height_ - 1);
        for (LONG r = stripes_ == 0 ? 1 : below - 1; r + 1 < height_; ++r) {
            std::memcpy(current, MaskRow(r), w_);
            ConvolveThresholdRow(above, current, MaskRow(r + 1), kernel_, w_, level_, MaskRow(r));
            std::swap(above, current);
        }
        // The border rows keep their grey levels through the median and the
        // edge step.
        if (stripes_ == 0)
            ThresholdRow(MaskRow(0), w_, level_, MaskRow(0));
        ThresholdRow(MaskRow(height_ - 1), w_, level_, MaskRow(height_ - 1));
    }

    const GreyRows& grey_;
    BYTE* mask_;
    size_t w_;
    LONG height_;
    const int16_t* kernel_;
    int level_;

    GlobalBlock block_;
    LONG stripes_ = 0;
    LONG workers_ = 1;
    LONG slots_ = 2;
    size_t rowBytes_ = 0;
    size_t stripeBytes_ = 0;
    StripeNews* news_ = nullptr;
    BYTE* slotRows_ = nullptr;
    BYTE* rowZero_ = nullptr;
    BYTE* stripeMemory_ = nullptr;
};

} // namespace

int SweepPageMask(DibImage* image, BYTE* mask, const LONG* coefficients, int level) {
    if (image->Type() != IT_RGB24 && image->Type() != IT_GRAY256)
        return 0;
    if (!FitsSixteenBitSums(coefficients))
        return 0;
    size_t w = static_cast<size_t>(image->Width());
    LONG height = image->Height();
    // The row a colour image is read into, and two rows of the edge step's
    // copies.
    unsigned long long bytes =
        (image->Type() == IT_RGB24 ? 3ull * w : 0ull) + 2ull * static_cast<unsigned long long>(w);
    GlobalBlock rowsBlock;
    BYTE* rows = AllocMaskBuffer(rowsBlock, bytes);
    if (rows == nullptr)
        return 0;
    BYTE* rolling = rows;
    BYTE* rowBuffer = rows + 2 * w;

    int16_t kernel[kKernelSize];
    for (int i = 0; i < kKernelSize; ++i)
        kernel[i] = static_cast<int16_t>(coefficients[i]);
    // Taken after the row buffers, whose allocation may have moved the image out.
    GreyRows grey(image, rowBuffer);
    if (w < 3 || height < 3) {
        // No interior: the grey levels through the threshold.
        for (LONG r = 0; r < height; ++r) {
            BYTE* row = mask + static_cast<size_t>(r) * w;
            grey.Fill(r, row);
            ThresholdRow(row, w, level, row);
        }
        return 1;
    }
    PageMaskSweep sweep(grey, mask, w, height, kernel, level);
    // Rows read through the image's file go on the calling thread only; a
    // small page takes as few workers as it takes bands.
    sweep.TakeStripes(grey.InMemory() ? RowBandCount(height) : 1);
    sweep.Run(rolling);
    return 1;
}
