// Row bands: every row done once, by no more bands than threads, and the
// steps of the rows passed on the calling thread in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "band_threads.h"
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
    BandThreads bands(threads);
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

// A call's pool starts its threads once: every pass of its life runs on the
// same few, and a pass outside it or a nested pool still does every row once.
TEST(RowBands, APoolServesEveryPassOfItsLife) {
    std::set<std::thread::id> seen;
    {
        RowBandPool pool;
        RowBandPool nested;
        BandThreads bands(4);
        for (int pass = 0; pass < 6; ++pass) {
            std::mutex lock;
            std::vector<int> visits(100, 0);
            ForEachRowBand(
                100,
                [&](LONG first, LONG end, RowBandTally& tally) {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        seen.insert(std::this_thread::get_id());
                    }
                    for (LONG y = first; y < end; ++y)
                        ++visits[static_cast<size_t>(y)];
                    tally.RowsDone(end - first);
                },
                nullptr);
            EXPECT_EQ(visits, std::vector<int>(100, 1)) << "pass " << pass;
        }
    }
    EXPECT_LE(seen.size(), 4u);
    EXPECT_GE(seen.size(), 1u);
    for (int threads : {2, 7}) {
        BandRun run = RunBands(threads, 40, true);
        EXPECT_EQ(run.visits, std::vector<int>(40, 1)) << threads << " threads after the pool";
    }
}

// A step that throws on the calling thread (a run the user stops) leaves
// only once every band is done, and the pool serves the next pass.
TEST(RowBands, AThrowingStepWaitsForTheBands) {
    RowBandPool pool;
    BandThreads bands(3);
    std::atomic<LONG> rowsDone{0};
    auto work = [&](LONG first, LONG end, RowBandTally& tally) {
        for (LONG y = first; y < end; ++y) {
            if (y >= RowBandStart(300, 3, 1))
                rowsDone.fetch_add(1);
            tally.RowsDone(1);
        }
    };
    auto step = [](LONG row) {
        if (row == 5)
            throw 1;
    };
    // The calling thread's own band stops at the step; the others end.
    EXPECT_THROW(ForEachRowBand(300, work, RowBandStep(step)), int);
    EXPECT_EQ(rowsDone.load(), 200);
    rowsDone = 0;
    ForEachRowBand(300, work, nullptr);
    EXPECT_EQ(rowsDone.load(), 200);
}

// A page of fewer rows than a band's least runs on fewer threads.
TEST(RowBands, SmallPagesTakeFewerBands) {
    SetRowBandThreads(8);
    const LONG m = kRowBandMinimumRows;
    const std::pair<LONG, LONG> cases[] = {{1, 1},         {m - 1, 1}, {m, 1},     {2 * m, 2},
                                           {3 * m - 1, 2}, {8 * m, 8}, {20 * m, 8}};
    for (const auto& [rows, bands] : cases)
        EXPECT_EQ(RowBandCount(rows), bands) << rows << " rows";
    SetRowBandThreads(1);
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
