// Row bands on std::thread. With one band nothing is started and the pass
// runs on the calling thread alone. The threads belong to a pool: the call's
// (RowBandPool, made by the entry points and the hosts' road for the length
// of a call) or, outside one, the pass's own. A pool's threads are joined
// when it is destroyed, on the calling thread: a pool that outlived the call
// would have to be stopped while the module unloads, where waiting for a
// thread is not allowed on Windows.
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
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "framework/call_context.h"

namespace {

std::atomic<int> threadCount{1};
std::atomic<LONG> minimumRows{kRowBandMinimumRows};

// How long the calling thread waits for a band's news before it looks again.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// A band on another thread adds its rows to the shared count in runs of this
// many, so that the bands do not contend for the count at every row.
constexpr LONG kTallyRows = 16;
// How often a waiting thread looks for news (yielding the processor between
// looks) before it sleeps on a condition, and how often, while it looks, the
// calling thread passes steps on.
constexpr int kSpinLooks = 2000;
constexpr int kLooksPerStep = 64;

// The rows done by every band, the steps passed on for them, and the bands
// still at work. A band's end is told under the lock, so the calling thread
// never misses it; rows done in between are only counted, and the calling
// thread looks at them every kWaitStep while it waits.
class SharedTally {
public:
    SharedTally(LONG rows, LONG bands, const RowBandStep& beforeRow)
        : rows_(rows), bandsLeft_(bands), beforeRow_(beforeRow) {}

    void Add(LONG count) { done_.fetch_add(count, std::memory_order_relaxed); }

    // The last band wakes the calling thread if it sleeps. The tally lives
    // until the pool's threads have left the pass (Threads::Leave), so a
    // band may still wake it after the calling thread has seen the count.
    void BandDone() {
        if (bandsLeft_.fetch_sub(1) != 1)
            return;
        std::lock_guard<std::mutex> hold(mutex_);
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

    // Calling thread: waits until every band is done, passing steps on; it
    // looks for a while before it sleeps, as the pool's threads do.
    void WaitForAll() {
        for (int look = 0; look < kSpinLooks && bandsLeft_.load() != 0; ++look) {
            if (look % kLooksPerStep == 0)
                PassSteps();
            std::this_thread::yield();
        }
        for (;;) {
            PassSteps();
            std::unique_lock<std::mutex> lock(mutex_);
            if (bandsLeft_.load() == 0)
                break;
            wake_.wait_for(lock, kWaitStep);
        }
        PassSteps();
    }

private:
    LONG rows_;
    std::atomic<LONG> bandsLeft_;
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

// One pass handed to the pool: its bands are claimed one by one, by the
// pool's threads and by the calling thread alike.
struct BandJob {
    const RowBandWork& work;
    SharedTally& shared;
    LONG rows;
    LONG bands;
    std::atomic<LONG> next{1};

    // Claims and runs bands until none is left.
    void RunClaimed(bool onCaller) {
        for (;;) {
            LONG band = next.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands)
                return;
            RunBand(work, shared, onCaller, band, RowBandStart(rows, bands, band),
                    RowBandStart(rows, bands, band + 1));
        }
    }
};

} // namespace

// Threads that wait for passes and run their bands. They are started when a
// pass first wants them and stopped (joined) when the pool is destroyed.
//
// Between the passes of a call a thread first looks for the next pass for a
// while (kSpinLooks, yielding the processor between looks) and only then
// sleeps on the condition: where a wait and a wake are a round trip to
// another process (Wine's server), a pass that follows the last closely is
// taken up without either. A pass is posted under the mutex and the sleepers
// are woken only when there are any.
class RowBandPool::Threads {
public:
    ~Threads() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_.store(true);
            wake_.notify_all();
        }
        for (std::thread& thread : threads_)
            thread.join();
    }

    // Offers the job's bands 1 ... bands - 1 to the pool's threads; the
    // calling thread runs band 0 and claims what is left.
    void Run(BandJob& job) {
        Grow(static_cast<size_t>(job.bands - 1));
        std::lock_guard<std::mutex> hold(mutex_);
        job_.store(&job);
        generation_.fetch_add(1);
        if (sleepers_ > 0)
            wake_.notify_all();
    }

    // Withdraws the job; returns when no thread of the pool touches it.
    void Leave() {
        job_.store(nullptr);
        while (busy_.load() != 0)
            std::this_thread::yield();
    }

private:
    // Starts threads until there are wanted of them, or none can be had.
    void Grow(size_t wanted) {
        try {
            while (threads_.size() < wanted) {
                threads_.reserve(wanted);
                threads_.emplace_back([this] { Serve(); });
            }
        } catch (...) {
            // No more threads to be had: the calling thread claims the rest.
        }
    }

    // Waits until a pass is posted after seen (true) or the pool stops.
    bool AwaitPass(unsigned long long seen) {
        for (int look = 0; look < kSpinLooks; ++look) {
            if (stop_.load())
                return false;
            if (generation_.load() != seen)
                return true;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleepers_;
        wake_.wait(lock, [&] { return stop_.load() || generation_.load() != seen; });
        --sleepers_;
        return !stop_.load();
    }

    void Serve() {
        unsigned long long seen = 0;
        while (AwaitPass(seen)) {
            seen = generation_.load();
            // Counted busy before the job is read: Leave, which withdraws
            // the job before it looks at the count, either waits for this
            // thread or this thread finds no job.
            busy_.fetch_add(1);
            if (BandJob* job = job_.load())
                job->RunClaimed(false);
            busy_.fetch_sub(1);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    std::atomic<BandJob*> job_{nullptr};
    std::atomic<unsigned long long> generation_{0};
    std::atomic<int> busy_{0};
    std::atomic<bool> stop_{false};
    int sleepers_ = 0; // under mutex_
};

namespace {

// The pool of the call under way, if any.
std::atomic<RowBandPool*> activePool{nullptr};

} // namespace

RowBandPool::RowBandPool() {
    RowBandPool* none = nullptr;
    owner_ = activePool.compare_exchange_strong(none, this);
}

RowBandPool::~RowBandPool() {
    if (owner_)
        activePool.store(nullptr);
    delete threads_;
}

RowBandPool::Threads* RowBandPool::TakeThreads() {
    if (threads_ == nullptr)
        threads_ = new (std::nothrow) Threads;
    return threads_;
}

int RowBandThreads() {
    const int call = CurrentCall().nRowBandThreads;
    if (call > 0)
        return std::clamp(call, 1, kMaxRowBandThreads);
    return threadCount.load(std::memory_order_relaxed);
}

void SetRowBandThreads(int count) {
    threadCount.store(std::clamp(count, 1, kMaxRowBandThreads), std::memory_order_relaxed);
}

void SetRowBandMinimumRows(LONG rows) {
    minimumRows.store(std::max<LONG>(1, rows), std::memory_order_relaxed);
}

LONG RowBandCount(LONG rows) {
    return std::max<LONG>(
        1, std::min<LONG>(RowBandThreads(), rows / minimumRows.load(std::memory_order_relaxed)));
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
    SharedTally shared(rows, bands, beforeRow);
    BandJob job{work, shared, rows, bands};
    if (bands == 1) {
        shared.PassSteps();
        job.next.store(bands);
        RunBand(work, shared, true, 0, 0, rows);
        shared.WaitForAll();
        return;
    }
    // Outside a call's pool, or while another thread's pass holds it, the
    // pass has a pool of its own.
    std::optional<RowBandPool> ownPool;
    RowBandPool* pool = activePool.load();
    RowBandPool::Lease lease(pool);
    if (!lease.Held())
        pool = &ownPool.emplace();
    RowBandPool::Threads* threads = pool->TakeThreads();
    if (threads != nullptr)
        threads->Run(job);
    try {
        shared.PassSteps();
        RunBand(work, shared, true, 0, RowBandStart(rows, bands, 0), RowBandStart(rows, bands, 1));
        job.RunClaimed(true);
        shared.WaitForAll();
    } catch (...) {
        // A step of the calling thread that throws (a run the user stops)
        // leaves only when the other bands are done with the pass's memory:
        // the bands nobody claimed run here, without steps.
        job.RunClaimed(false);
        if (threads != nullptr)
            threads->Leave();
        throw;
    }
    if (threads != nullptr)
        threads->Leave();
}
