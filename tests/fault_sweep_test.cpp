// Fault sweeps of whole entry-point calls (native build, where the platform
// layer's GlobalAlloc can be made to fail). For N = 1, 2, 3 ... the N-th global
// allocation of a call fails, or separately the N-th temporary-file create,
// size, write or read, either once or from N on, until a run sees no failure.
// Every run must end with exactly the result of the same call without a fault,
// or with null; the host's block as lent; no global block left; no temporary
// file left. The pages are small and every operation is selected; one budget
// is tight enough that the images move to temporary files.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "lumivo.h"
#include "platform/allocation_faults.h"
#include "swap_test_support.h"
#include "synthetic_page.h"
#include "test_support.h"

namespace {

enum class Entry { kLumivo, kUnsharpMask };
enum class Fault { kAlloc, kCreate, kSize, kWrite, kRead };

struct SweepCase {
    const char* name;
    int width;
    int height;
    int bits;
    // Global memory allowed beyond what is held at the call, in per cent of the
    // page's bytes; 0 for no budget.
    unsigned budgetPercent;
    Entry entry;
    Fault fault;
};

std::ostream& operator<<(std::ostream& out, const SweepCase& c) {
    return out << c.name;
}

// A synthetic page as a host passes it: 24-bit, or 8-bit grey with the ramp
// taking the green byte.
HGLOBAL MakePage(const SweepCase& c) {
    return DrawnPageDib(SyntheticPage{c.width, c.height, 2.5}, c.bits, 1);
}

// The file fault of the run under way: counts the calls of one kind and
// fails the failAt-th (and, persisting, every later one).
struct FileSweep {
    int FileFaults::*kind = &FileFaults::failOpen;
    unsigned long long failAt = 0;
    bool persist = false;
    unsigned long long calls = 0;
    unsigned long long taken = 0;
};
FileSweep fileSweep;

void CountFileCall(int& count) {
    if (&count != &(InjectedFileFaults().*fileSweep.kind))
        return;
    ++fileSweep.calls;
    if (fileSweep.failAt != 0 && (fileSweep.calls == fileSweep.failAt ||
                                  (fileSweep.persist && fileSweep.calls > fileSweep.failAt))) {
        count = 1;
        ++fileSweep.taken;
    }
}

int FileFaults::*KindOf(Fault fault) {
    switch (fault) {
    case Fault::kCreate:
        return &FileFaults::failOpen;
    case Fault::kSize:
        return &FileFaults::failSetLength;
    case Fault::kWrite:
        return &FileFaults::failWrite;
    default:
        return &FileFaults::failRead;
    }
}

struct CallRun {
    bool returned = false;
    DWORD lastError = 0; // as the call left it
    std::vector<BYTE> result;
    std::vector<BYTE> hostAfter;
    size_t blocksLeft = 0;         // global blocks beyond those held before the call
    unsigned long long faults = 0; // faults the run met
    unsigned long long tempFilesMade = 0;
};

// One whole call under the case's budget with the fault set by arm (which
// runs just before the call).
template <typename Arm> CallRun RunCall(const SweepCase& c, Arm arm) {
    CallRun run;
    const size_t blocksBefore = GlobalBlocksLive();
    HGLOBAL host = MakePage(c);
    const unsigned long long pageBytes = GlobalSize(host);
    if (c.budgetPercent != 0)
        SetGlobalMemoryBudget(GlobalMemoryInUse() + pageBytes * c.budgetPercent / 100);
    FileSweep counting;
    counting.kind = KindOf(c.fault);
    fileSweep = counting;
    InjectedFileFaults().beforeEachCall = CountFileCall;
    arm();
    HGLOBAL result = c.entry == Entry::kLumivo ? Lumivo(host, 0, 0, RecordProgress)
                                               : LumivoUnsharpMask(host, 0, 0, RecordProgress);
    run.lastError = GetLastError();
    run.faults = c.fault == Fault::kAlloc ? GlobalAllocFaultsTaken() : fileSweep.taken;
    ClearGlobalAllocFaults();
    InjectedFileFaults() = FileFaults();
    SetGlobalMemoryBudget(0);
    progressCalls.clear();
    run.returned = result != nullptr;
    if (result != nullptr) {
        run.result = BlockBytes(result);
        GlobalFree(result);
    }
    run.hostAfter = BlockBytes(host);
    GlobalFree(host);
    run.blocksLeft = GlobalBlocksLive() - blocksBefore;
    return run;
}

bool IsStorageFailureCode(DWORD code) {
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_DISK_FULL ||
           code == ERROR_WRITE_FAULT || code == ERROR_READ_FAULT;
}

// "N1 N2 ... (count)" of a list of runs, the first few of them; "" if none.
std::string Listed(const std::vector<unsigned long long>& runs) {
    if (runs.empty())
        return "";
    std::string text;
    for (size_t i = 0; i < runs.size() && i < 24; ++i)
        text += std::to_string(runs[i]) + " ";
    if (runs.size() > 24)
        text += "... ";
    return text + "(" + std::to_string(runs.size()) + " runs)";
}

CallRun RunUnfailed(const SweepCase& c) {
    CallRun run = RunCall(c, [] {});
    return run;
}

class FaultSweep : public SwapTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override { settings_.Select({OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN}); }
    SettingsFile settings_;
};

TEST_P(FaultSweep, EveryRunGivesTheUnfailedResultOrNull) {
    const SweepCase& c = GetParam();
    HGLOBAL page = MakePage(c);
    const std::vector<BYTE> hostBefore = BlockBytes(page);
    GlobalFree(page);

    // Without a budget and with it, the unfailed call gives the same image;
    // under the budget it has moved images to temporary files.
    SweepCase unlimited = c;
    unlimited.budgetPercent = 0;
    const CallRun free = RunUnfailed(unlimited);
    ASSERT_TRUE(free.returned);
    fileSweep.kind = &FileFaults::failOpen;
    const CallRun unfailed = RunUnfailed(c);
    ASSERT_TRUE(unfailed.returned);
    EXPECT_EQ(unfailed.result, free.result) << "the budget changed the image";
    EXPECT_EQ(unfailed.blocksLeft, 0u);
    if (c.budgetPercent != 0) {
        SweepCase opens = c;
        opens.fault = Fault::kCreate;
        RunCall(opens, [] {});
        EXPECT_GT(fileSweep.calls, 0u) << "nothing was swapped out under the budget";
    }

    for (bool persist : {false, true}) {
        const char* depth = persist ? "from N on" : "once at N";
        // The N of the runs that broke each rule.
        std::vector<unsigned long long> wrongImage, noReason, hostChanged, blocksLeft, filesLeft,
            buffersLeft;
        unsigned long long nulls = 0;
        unsigned long long n = 1;
        const unsigned long long kMostRuns = 100000;
        for (;; ++n) {
            ASSERT_LT(n, kMostRuns) << "the sweep does not end";
            const CallRun run = RunCall(c, [&c, n, persist] {
                if (c.fault == Fault::kAlloc)
                    FailGlobalAllocFrom(n, persist);
                else {
                    fileSweep.failAt = n;
                    fileSweep.persist = persist;
                }
            });
            if (!run.returned) {
                ++nulls;
                if (!IsStorageFailureCode(run.lastError))
                    noReason.push_back(n);
            } else if (run.result != unfailed.result)
                wrongImage.push_back(n);
            if (run.hostAfter != hostBefore && run.hostAfter != unfailed.hostAfter)
                hostChanged.push_back(n);
            if (run.blocksLeft != 0)
                blocksLeft.push_back(n);
            if (!TempFileNames().empty()) {
                filesLeft.push_back(n);
                for (const std::string& name : TempFileNames())
                    std::remove(name.c_str());
            }
            if (Registry().first != nullptr)
                buffersLeft.push_back(n);
            if (run.faults == 0)
                break;
        }
        EXPECT_EQ(Listed(wrongImage), "") << "a wrong image with success, fault " << depth;
        EXPECT_EQ(Listed(noReason), "") << "null without a storage failure's code, fault " << depth;
        EXPECT_EQ(Listed(hostChanged), "") << "the host's block changed, fault " << depth;
        EXPECT_EQ(Listed(blocksLeft), "") << "global blocks left, fault " << depth;
        EXPECT_EQ(Listed(filesLeft), "") << "temporary files left, fault " << depth;
        EXPECT_EQ(Listed(buffersLeft), "") << "buffers still registered, fault " << depth;
        std::printf("      %-36s %-9s %6llu runs: %6llu null, %6zu wrong image\n", c.name, depth, n,
                    nulls, wrongImage.size());
    }
}

// Pages, budgets (per cent of the page's bytes allowed beyond what is held at
// the call) and entry points. Allocations are swept on 200 x 260 pages with
// and without a budget; the temporary files under budgets at which the calls
// still succeed but swap: about one page for Lumivo on a colour page (the
// working copy and the operations' new images move to files), one and a half
// on a grey page (whose page mask is as large as the page), a little more than
// one for unsharp masking. The colour page's read sweep uses a smaller page, every row
// being read back several times.
#define SWEEP(page, w, h, bits, budget, entry, fault)                                              \
    SweepCase {                                                                                    \
#page "_" #w "x" #h "_budget" #budget "_" #entry "_" #fault, w, h, bits, budget,           \
            Entry::k##entry, Fault::k##fault                                                       \
    }
const SweepCase kCases[] = {
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, Alloc),
    SWEEP(grey, 200, 260, 8, 0, Lumivo, Alloc),
    SWEEP(rgb, 200, 260, 24, 0, UnsharpMask, Alloc),
    SWEEP(grey, 200, 260, 8, 0, UnsharpMask, Alloc),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, Alloc),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, Create),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, Size),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, Write),
    SWEEP(rgb, 120, 156, 24, 101, Lumivo, Read),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, Alloc),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, Create),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, Write),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, Read),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, Alloc),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, Create),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, Size),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, Write),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, Read),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, Alloc),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, Read),
};
#undef SWEEP

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#endif
