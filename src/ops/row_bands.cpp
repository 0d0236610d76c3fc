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

// The rows done by every band, and the steps passed on for them.
class SharedTally {
public:
    SharedTally(LONG rows, const RowBandStep& beforeRow) : rows_(rows), beforeRow_(beforeRow) {}

    void Add(LONG count) {
        done_.fetch_add(count, std::memory_order_relaxed);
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

    // Calling thread: waits until all rows are done, passing steps on.
    void WaitForAll() {
        while (done_.load(std::memory_order_relaxed) < rows_) {
            PassSteps();
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, kWaitStep);
        }
        PassSteps();
    }

private:
    LONG rows_;
    const RowBandStep& beforeRow_;
    std::atomic<LONG> done_{0};
    LONG stepped_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// A band's tally: what its rows add to the shared count, and on the calling
// thread the steps passed on. Whatever rows the band did not report are
// added when it returns, so that the wait for all rows always ends.
class BandTally : public RowBandTally {
public:
    BandTally(LONG band, SharedTally& shared, bool onCaller, LONG rows)
        : RowBandTally(band), shared_(shared), onCaller_(onCaller), left_(rows) {}
    void RowsDone(LONG count) override {
        count = std::min(count, left_);
        left_ -= count;
        shared_.Add(count);
        if (onCaller_)
            shared_.PassSteps();
    }
    void Finish() { RowsDone(left_); }

private:
    SharedTally& shared_;
    bool onCaller_;
    LONG left_;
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

    SharedTally shared(rows, beforeRow);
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
    shared.PassSteps();
    RunBand(work, shared, true, 0, bandStart(0), bandStart(1));
    for (LONG band = started; band < bands; ++band)
        RunBand(work, shared, true, band, bandStart(band), bandStart(band + 1));
    shared.WaitForAll();
    for (std::thread& thread : threads)
        thread.join();
}
