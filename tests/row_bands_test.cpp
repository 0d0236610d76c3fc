// Row bands: every row done once, by no more bands than threads, and the
// steps of the rows passed on the calling thread in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ops/row_bands.h"

namespace {

struct BandRun {
    std::vector<int> visits;
    std::vector<LONG> steps;
    size_t bands = 0;
    bool stepsOnCaller = true;
};

// Runs a pass of rows rows on threads threads. A band that reports rows
// tells the tally row by row, else not at all.
BandRun RunBands(int threads, LONG rows, bool reportRows, bool withSteps = true) {
    SetRowBandThreads(threads);
    BandRun run;
    run.visits.assign(static_cast<size_t>(rows), 0);
    std::mutex lock;
    std::set<std::thread::id> bandThreads;
    std::thread::id caller = std::this_thread::get_id();
    auto step = [&](LONG row) {
        run.steps.push_back(row);
        if (std::this_thread::get_id() != caller)
            run.stepsOnCaller = false;
    };
    ForEachRowBand(
        rows,
        [&](LONG first, LONG end, RowBandTally& tally) {
            {
                std::lock_guard<std::mutex> hold(lock);
                ++run.bands;
                bandThreads.insert(std::this_thread::get_id());
            }
            for (LONG y = first; y < end; ++y) {
                // Each row has its own element: no two bands share one.
                ++run.visits[static_cast<size_t>(y)];
                if (reportRows)
                    tally.RowsDone(1);
            }
        },
        withSteps ? RowBandStep(step) : RowBandStep());
    SetRowBandThreads(1);
    return run;
}

TEST(RowBands, EveryRowOnceAndEveryStepInOrderOnTheCaller) {
    for (int threads : {1, 2, 3, 7})
        for (LONG rows : {1, 2, 3, 6, 7, 8, 40, 1001})
            for (bool reportRows : {true, false}) {
                BandRun run = RunBands(threads, rows, reportRows);
                EXPECT_EQ(run.visits, std::vector<int>(static_cast<size_t>(rows), 1))
                    << threads << " threads, " << rows << " rows";
                std::vector<LONG> expected;
                for (LONG y = 0; y < rows; ++y)
                    expected.push_back(y);
                EXPECT_EQ(run.steps, expected) << threads << " threads, " << rows << " rows";
                EXPECT_TRUE(run.stepsOnCaller);
                EXPECT_EQ(run.bands, static_cast<size_t>(std::min<LONG>(threads, rows)));
            }
}

TEST(RowBands, WithoutStepsOneThreadIsOneBand) {
    BandRun run = RunBands(1, 50, false, false);
    EXPECT_EQ(run.bands, 1u);
    EXPECT_TRUE(run.steps.empty());
    EXPECT_EQ(run.visits, std::vector<int>(50, 1));
}

TEST(RowBands, ThreadCountIsClamped) {
    for (int asked : {-5, 0, 1, 4, kMaxRowBandThreads, kMaxRowBandThreads + 1, 100000}) {
        SetRowBandThreads(asked);
        int expected = asked < 1 ? 1 : (asked > kMaxRowBandThreads ? kMaxRowBandThreads : asked);
        EXPECT_EQ(RowBandThreads(), expected);
    }
    SetRowBandThreads(1);
    EXPECT_EQ(RowBandThreads(), 1);
}

} // namespace
