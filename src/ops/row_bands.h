// Row bands: a pass whose rows are independent of each other, split into
// bands of consecutive rows that run on threads of their own. The number of
// threads is one for the whole process and 1 until a host sets it (or asks
// for a count for one call), so a module loaded by a host that owns its
// threads never starts one.
//
// A pass only goes to bands where its bytes do not depend on how the rows are
// split (rows written from the source alone, counts that add up to the same
// sums) and where it neither allocates nor touches a temporary file: every
// call made on a band's thread is a read or write of memory the pass owns.
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/win32.h"

// The most threads a pass uses.
constexpr int kMaxRowBandThreads = 64;

// The threads each banded pass uses, 1 to kMaxRowBandThreads: the call's
// count where the call has one (its nRowBandThreads, framework/call_context.h),
// else the process's.
int RowBandThreads();
// Sets the process's threads of every later pass, clamped to 1 ...
// kMaxRowBandThreads.
void SetRowBandThreads(int count);

// A band's link to the pass: which band it is (0 for the first), and where
// it tells the calling thread how many of its rows are done.
class RowBandTally {
public:
    explicit RowBandTally(LONG band) : band_(band) {}
    LONG Band() const { return band_; }
    virtual void RowsDone(LONG count) = 0;

protected:
    ~RowBandTally() = default;

private:
    LONG band_;
};

// A call of a function object that the caller keeps alive for as long as it
// is used (a lambda passed straight to ForEachRowBand lives through the
// call), or of nothing; taking one allocates nothing, so a pass neither
// fails nor throws for want of memory before its bands start.
template <typename... Args> class RowBandCall {
public:
    RowBandCall() = default;
    RowBandCall(std::nullptr_t) {}
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RowBandCall>>>
    RowBandCall(F&& f)
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* object, Args... args) {
              (*static_cast<std::remove_reference_t<F>*>(object))(args...);
          }) {}
    explicit operator bool() const { return call_ != nullptr; }
    void operator()(Args... args) const { call_(object_, args...); }

private:
    void* object_ = nullptr;
    void (*call_)(void*, Args...) = nullptr;
};

// Rows first ... end - 1 of the pass; tells the tally as rows are done. Runs
// on any thread, several bands at once, and throws nothing.
using RowBandWork = RowBandCall<LONG, LONG, RowBandTally&>;
// Called on the calling thread for each row in order, as the rows are done,
// in the place of a progress call made before each row of a plain loop; may
// be empty.
using RowBandStep = RowBandCall<LONG>;

// The least rows a band is given by RowBandCount: a smaller page runs on
// fewer threads, as its bands would not pay for the threads' start (most of
// all under Wine, where starting one takes about a millisecond).
constexpr LONG kRowBandMinimumRows = 256;
// The least rows of a band from now on (the tests band small pages), at least 1.
void SetRowBandMinimumRows(LONG rows);

// The bands a pass of rows rows is split into: RowBandThreads(), fewer where
// a band would have less than the least rows of a band, at least 1.
LONG RowBandCount(LONG rows);
// The first row of band band of bands over rows rows; band == bands gives
// rows. Bands differ by at most one row.
LONG RowBandStart(LONG rows, LONG bands, LONG band);

// Runs work over rows 0 ... rows - 1 in up to RowBandThreads() bands, the
// first on the calling thread, and returns when every band is done; work is
// called once for each band. With one thread the one band runs on the
// calling thread, and bands whose thread cannot be started run there after
// the first. beforeRow sees every row in order: a band that tells its tally
// of each row as it is done gets each step just before the row, as in a
// plain loop, on one thread.
void ForEachRowBand(LONG rows, const RowBandWork& work, const RowBandStep& beforeRow);
// The same in the given number of bands (at most rows), for a pass that
// prepares each band's edges beforehand from RowBandStart.
void ForEachRowBand(LONG rows, LONG bands, const RowBandWork& work, const RowBandStep& beforeRow);

// One pool of band threads for the length of a call: while it lives, every
// banded pass runs on its threads, which are started when a pass first wants
// them and stopped when the pool is destroyed, so a call starts its threads
// once rather than for every pass. With one thread it starts none. Pools do
// not nest: a pool made while another lives does nothing. Its threads are
// always joined by its destructor, on the thread of the call, never while a
// module unloads.
class RowBandPool {
public:
    RowBandPool();
    ~RowBandPool();
    RowBandPool(const RowBandPool&) = delete;
    RowBandPool& operator=(const RowBandPool&) = delete;

    class Threads;
    // The pool's threads (none yet started), or null without memory for them.
    Threads* TakeThreads();

    // One pass's hold of a pool: a pool serves one pass at a time.
    class Lease {
    public:
        explicit Lease(RowBandPool* pool)
            : pool_(pool != nullptr && !pool->leased_.exchange(true) ? pool : nullptr) {}
        ~Lease() {
            if (pool_ != nullptr)
                pool_->leased_.store(false);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        bool Held() const { return pool_ != nullptr; }

    private:
        RowBandPool* pool_;
    };

private:
    bool owner_ = false;
    std::atomic<bool> leased_{false};
    Threads* threads_ = nullptr;
};
