// Row bands on std::thread. With one band nothing is started and the pass
// runs on the calling thread alone. The threads live for one pass: a pool that
// outlived the call would have to be stopped while the module unloads, where
// waiting for a thread is not allowed on Windows.
//
// The calling thread runs the first band and, between its rows, passes the
// steps of the rows done so far by all bands to beforeRow (the step of row y
// once y rows are done); once its own band
// is done it waits for the others and passes the rest. The host's progress
// function is so called from the calling thread only, with the values of the
// plain loop, in their order.
#include "ops/row_bands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> threadCount{1};

// How long the calling thread waits for a band's news before it looks again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// A band on another thread adds its rows to the shared count in runs of this
// many, so that the bands do not contend for the count at every row.
constexpr LONG kTallyRows = 16;

// The rows done by every band, the steps passed on for them, and the bands
// still at work. A band's end is told under the lock, so the calling thread
// never misses it; rows done in between are only counted, and the calling
// thread looks at them every kWaitStep while it waits.
class SharedTally {
public:
    SharedTally(LONG rows, LONG bands, const RowBandStep& beforeRow)
        : rows_(rows), bandsLeft_(bands), beforeRow_(beforeRow) {}

    void Add(LONG count) { done_.fetch_add(count, std::memory_order_relaxed); }

    void BandDone() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            --bandsLeft_;
        }
        wake_.notify_one();
    }

    // Calling thread: passes on the step of every row up to the next one
    // still to be done.
    void PassSteps() {
        if (!beforeRow_)
            return;
        LONG reached = std::min(done_.load(std::memory_order_relaxed), rows_ - 1);
        for (; stepped_ <= reached; ++stepped_)
            beforeRow_(stepped_);
    }

    // Calling thread: waits until every band is done, passing steps on.
    void WaitForAll() {
        for (;;) {
            PassSteps();
            std::unique_lock<std::mutex> lock(mutex_);
            if (bandsLeft_ == 0)
                break;
            wake_.wait_for(lock, kWaitStep);
        }
        PassSteps();
    }

private:
    LONG rows_;
    LONG bandsLeft_;
    const RowBandStep& beforeRow_;
    std::atomic<LONG> done_{0};
    LONG stepped_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// A band's tally: what its rows add to the shared count, and on the calling
// thread the steps passed on. Whatever rows the band did not report are
// added when it returns.
class BandTally : public RowBandTally {
public:
    BandTally(LONG band, SharedTally& shared, bool onCaller, LONG rows)
        : RowBandTally(band), shared_(shared), onCaller_(onCaller), left_(rows) {}
    void RowsDone(LONG count) override {
        count = std::min(count, left_);
        left_ -= count;
        pending_ += count;
        if (onCaller_ || pending_ >= kTallyRows)
            Flush();
    }
    void Finish() {
        RowsDone(left_);
        Flush();
        shared_.BandDone();
    }

private:
    void Flush() {
        shared_.Add(pending_);
        pending_ = 0;
        if (onCaller_)
            shared_.PassSteps();
    }

    SharedTally& shared_;
    bool onCaller_;
    LONG left_;
    LONG pending_ = 0;
};

// Runs one band and accounts for all of its rows.
void RunBand(const RowBandWork& work, SharedTally& shared, bool onCaller, LONG band, LONG first,
             LONG end) {
    BandTally tally(band, shared, onCaller, end - first);
    work(first, end, tally);
    tally.Finish();
}

} // namespace

int RowBandThreads() {
    return threadCount.load(std::memory_order_relaxed);
}

void SetRowBandThreads(int count) {
    threadCount.store(std::clamp(count, 1, kMaxRowBandThreads), std::memory_order_relaxed);
}

LONG RowBandCount(LONG rows) {
    return std::max<LONG>(1, std::min<LONG>(RowBandThreads(), rows));
}

LONG RowBandStart(LONG rows, LONG bands, LONG band) {
    return static_cast<LONG>(static_cast<long long>(rows) * band / bands);
}

void ForEachRowBand(LONG rows, const RowBandWork& work, const RowBandStep& beforeRow) {
    ForEachRowBand(rows, RowBandCount(rows), work, beforeRow);
}

void ForEachRowBand(LONG rows, LONG bands, const RowBandWork& work, const RowBandStep& beforeRow) {
    if (rows <= 0)
        return;
    bands = std::max<LONG>(1, std::min(bands, rows));
    auto bandStart = [rows, bands](LONG band) { return RowBandStart(rows, bands, band); };

    SharedTally shared(rows, bands, beforeRow);
    std::vector<std::thread> threads;
    LONG started = 1;
    try {
        threads.reserve(static_cast<size_t>(bands - 1));
        for (; started < bands; ++started) {
            LONG first = bandStart(started);
            LONG end = bandStart(started + 1);
            threads.emplace_back([&work, &shared, started, first, end] {
                RunBand(work, shared, false, started, first, end);
            });
        }
    } catch (...) {
        // No more threads to be had: the bands not started run here.
    }
    try {
        shared.PassSteps();
        RunBand(work, shared, true, 0, bandStart(0), bandStart(1));
        for (LONG band = started; band < bands; ++band)
            RunBand(work, shared, true, band, bandStart(band), bandStart(band + 1));
        shared.WaitForAll();
    } catch (...) {
        // A step of the calling thread that throws (a run the user stops)
        // leaves only when the other bands are done with the pass's memory.
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    for (std::thread& thread : threads)
        thread.join();
}
