// Fault sweeps of whole calls (native build, where the platform layer's
// GlobalAlloc can be made to fail): the entry points, Trim Edges as the
// command line runs it on a working copy, and the selection on the hosts'
// road with the page's block handed over. For N = 1, 2, 3 ... the N-th global
// allocation of a call fails, or the N-th `new (std::nothrow)`, or separately
// the N-th temporary-file create, size, write, read, seek, close or delete, or
// the N-th read or write moves only half its bytes at first, either once or
// from N on, until a run sees no fault. Every run must end with exactly the
// result of the same call without a fault, or with null and a storage
// failure's code (never after a short transfer, which is resumed); the host's block as lent; no
// global block left; no temporary file left (but the one each failed delete leaves). The pages are
// small; the cases cover every operation, Deskew alone and on a page under a
// white lid (the content measurement), the band buffers of several thread
// counts, and budgets tight enough that the images move to temporary files.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/working_copy.h"
#include "band_threads.h"
#include "host/page_road.h"
#include "lumivo.h"
#include "memory/storage_failure.h"
#include "nothrow_new_faults.h"
#include "ops/deskew/deskew_image.h"
#include "page_test_images.h"
#include "platform/allocation_faults.h"
#include "swap_test_support.h"
#include "synthetic_page.h"
#include "test_support.h"

namespace {

enum class Entry { kLumivo, kUnsharpMask, kTrimEdges, kHostRoad };
// The synthetic page on a dark surround, or a page of text under a white lid,
// where no border can be found and Deskew goes by the text lines.
enum class Page { kDark, kWhiteLid };
// What Lumivo replays: every operation, or Deskew alone.
enum class Ops { kAll, kDeskew };
enum class Fault {
    kAlloc,
    kNew,
    kCreate,
    kSize,
    kWrite,
    kRead,
    kShortRead,
    kShortWrite,
    kSeek,
    kClose,
    kRemove
};

struct SweepCase {
    const char* name;
    Page page;
    int width;
    int height;
    int bits;
    // Global memory allowed beyond what is held at the call, in per cent of the
    // page's bytes; 0 for no budget.
    unsigned budgetPercent;
    Entry entry;
    Ops ops;
    // Threads of the banded passes.
    int threads;
    Fault fault;
};

std::ostream& operator<<(std::ostream& out, const SweepCase& c) {
    return out << c.name;
}

PageLayout WhiteLidLayout(const SweepCase& c) {
    PageLayout layout = TextScanLayout(c.width, c.height, 24, 1.0, c.bits, 232, 3.0);
    layout.seed = 5;
    return layout;
}

// The page as a host passes it: the synthetic page in 24 bits, or in 8-bit grey
// with the ramp taking the green byte; or the page under a white lid.
HGLOBAL MakePage(const SweepCase& c) {
    if (c.page == Page::kDark)
        return DrawnPageDib(SyntheticPage{c.width, c.height, 2.5}, c.bits, 1);
    DibImage* image = MakePageImage(WhiteLidLayout(c));
    HGLOBAL dib = image->DetachDib();
    delete image;
    return dib;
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

bool IsFileFault(Fault fault) {
    return fault != Fault::kAlloc && fault != Fault::kNew;
}

int FileFaults::*KindOf(Fault fault) {
    switch (fault) {
    case Fault::kCreate:
        return &FileFaults::failOpen;
    case Fault::kSize:
        return &FileFaults::failSetLength;
    case Fault::kWrite:
        return &FileFaults::failWrite;
    case Fault::kShortRead:
        return &FileFaults::shortRead;
    case Fault::kShortWrite:
        return &FileFaults::shortWrite;
    case Fault::kSeek:
        return &FileFaults::failSeek;
    case Fault::kClose:
        return &FileFaults::failClose;
    case Fault::kRemove:
        return &FileFaults::failRemove;
    default:
        return &FileFaults::failRead;
    }
}

// Trim Edges as the command line runs it: on a working copy of the host's
// page, the result handed out unless storage failed. The failure's code is
// left in StorageFailure().
HGLOBAL TrimEdgesOfPage(HGLOBAL host) {
    ClearStorageFailure();
    DibImage* source = new (std::nothrow) DibImage;
    if (source == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DibImage* image = source->LoadDib(host) ? MakeWorkingCopy(source) : nullptr;
    source->DetachDib();
    delete source;
    if (image == nullptr)
        return nullptr;
    OperationStep step = {[](LONG) {}, false, 0.0};
    RunEntry(*FindOperationByName("trim"), image, step);
    HGLOBAL result = StorageFailure() == ERROR_SUCCESS ? image->DetachDib() : nullptr;
    delete image;
    return result;
}

// The selection on the hosts' road as the command line takes it: a copy of
// the host's page, with room for the working copy, handed over to RunPage.
// status: how the road says the page ended.
HGLOBAL RunOnHostRoad(HGLOBAL host, Ops ops, PageStatus& status) {
    const size_t bytes = GlobalSize(host);
    HGLOBAL page = GlobalAlloc(GMEM_MOVEABLE, bytes + RoomForWorkingCopy(40));
    if (page == nullptr) {
        status = PageStatus::StorageFailed;
        return nullptr;
    }
    std::memcpy(GlobalLock(page), BlockBytes(host).data(), bytes);
    GlobalUnlock(page);
    PageRequest request;
    request.kind = PageRequest::Operations;
    if (ops == Ops::kDeskew)
        request.ids = {OP_DESKEW};
    else
        request.ids = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
    PageOutcome outcome = RunPage(page, request, PageBlock::HandedOver);
    status = outcome.status;
    return outcome.result;
}

struct CallRun {
    bool returned = false;
    DWORD lastError = 0; // as the call left it
    std::vector<BYTE> result;
    std::vector<BYTE> hostAfter;
    size_t blocksLeft = 0;         // global blocks beyond those held before the call
    unsigned long long faults = 0; // faults the run met
    unsigned long long calls = 0;  // calls of the case's kind
    unsigned long long globalAllocs = 0;
};

// One whole call under the case's budget and threads with the fault set by arm
// (which runs just before the call).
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
    InjectedFileFaults().beforeEachCall = IsFileFault(c.fault) ? CountFileCall : nullptr;
    HGLOBAL result = nullptr;
    {
        BandThreads threads(c.threads);
        if (c.fault == Fault::kNew)
            CountNothrowNew();
        else
            FailGlobalAllocFrom(0, false);
        arm();
        switch (c.entry) {
        case Entry::kLumivo:
            result = Lumivo(host, 0, 0, RecordProgress);
            run.lastError = GetLastError();
            break;
        case Entry::kUnsharpMask:
            result = LumivoUnsharpMask(host, 0, 0, RecordProgress);
            run.lastError = GetLastError();
            break;
        case Entry::kTrimEdges:
            result = TrimEdgesOfPage(host);
            run.lastError = StorageFailure();
            break;
        case Entry::kHostRoad: {
            // The road words a storage failure as its status, without the code.
            PageStatus status = PageStatus::NoResult;
            result = RunOnHostRoad(host, c.ops, status);
            run.lastError = status == PageStatus::StorageFailed
                                ? static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)
                                : static_cast<DWORD>(ERROR_GEN_FAILURE);
            break;
        }
        }
    }
    switch (c.fault) {
    case Fault::kAlloc:
        run.faults = GlobalAllocFaultsTaken();
        break;
    case Fault::kNew:
        run.faults = NothrowNewFaultsTaken();
        run.calls = NothrowNewCalls();
        break;
    default:
        run.faults = fileSweep.taken;
        run.calls = fileSweep.calls;
        break;
    }
    run.globalAllocs = GlobalAllocCalls();
    ClearNothrowNewFaults();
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
    void SetUp() override {
        if (GetParam().ops == Ops::kDeskew)
            settings_.Select({OP_DESKEW});
        else
            settings_.Select({OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN});
    }
    SettingsFile settings_;
};

TEST_P(FaultSweep, EveryRunGivesTheUnfailedResultOrNull) {
    const SweepCase& c = GetParam();
    HGLOBAL page = MakePage(c);
    const std::vector<BYTE> hostBefore = BlockBytes(page);
    GlobalFree(page);

    // On one thread without a budget, and with the case's threads and budget,
    // the unfailed call gives the same image; the case's path is taken.
    SweepCase plain = c;
    plain.budgetPercent = 0;
    plain.threads = 1;
    const CallRun free = RunUnfailed(plain);
    ASSERT_TRUE(free.returned);
    const CallRun unfailed = RunUnfailed(c);
    ASSERT_TRUE(unfailed.returned);
    EXPECT_EQ(unfailed.result, free.result) << "the budget or the threads changed the image";
    EXPECT_EQ(unfailed.blocksLeft, 0u);
    if (c.budgetPercent != 0) {
        SweepCase opens = c;
        opens.fault = Fault::kCreate;
        EXPECT_GT(RunUnfailed(opens).calls, 0u) << "nothing was swapped out under the budget";
    }
    if (c.fault != Fault::kAlloc) {
        EXPECT_GT(unfailed.calls, 0u) << "the call never meets the fault's kind of call";
    }
    if (c.threads > 1) {
        SweepCase one = c;
        one.threads = 1;
        EXPECT_GT(unfailed.globalAllocs, RunUnfailed(one).globalAllocs)
            << "no band buffer was allocated for " << c.threads << " threads";
    }
    if (c.page == Page::kWhiteLid) {
        std::unique_ptr<DibImage> image(MakePageImage(WhiteLidLayout(c)));
        EXPECT_EQ(ChooseSkewAngle(image.get(), false).source, SkewSource::Content)
            << "the page under the white lid does not go by its content";
    }

    for (bool persist : {false, true}) {
        const char* depth = persist ? "from N on" : "once at N";
        // The N of the runs that broke each rule.
        std::vector<unsigned long long> wrongImage, noReason, hostChanged, blocksLeft, filesLeft,
            buffersLeft;
        unsigned long long nulls = 0;
        const bool shortTransfer = c.fault == Fault::kShortRead || c.fault == Fault::kShortWrite;
        unsigned long long n = 1;
        const unsigned long long kMostRuns = 100000;
        for (;; ++n) {
            ASSERT_LT(n, kMostRuns) << "the sweep does not end";
            const CallRun run = RunCall(c, [&c, n, persist] {
                if (c.fault == Fault::kAlloc)
                    FailGlobalAllocFrom(n, persist);
                else if (c.fault == Fault::kNew)
                    FailNothrowNewFrom(n, persist);
                else {
                    fileSweep.failAt = n;
                    fileSweep.persist = persist;
                }
            });
            if (!run.returned) {
                ++nulls;
                // A transfer resumed where it stopped is no failure at all.
                if (!IsStorageFailureCode(run.lastError) || shortTransfer)
                    noReason.push_back(n);
            } else if (run.result != unfailed.result)
                wrongImage.push_back(n);
            if (run.hostAfter != hostBefore && run.hostAfter != unfailed.hostAfter)
                hostChanged.push_back(n);
            if (run.blocksLeft != 0)
                blocksLeft.push_back(n);
            // A delete that fails leaves its file, and nothing else does.
            const size_t allowed = c.fault == Fault::kRemove ? run.faults : 0;
            const std::vector<std::string> left = TempFileNames();
            if (left.size() != allowed)
                filesLeft.push_back(n);
            for (const std::string& name : left)
                std::remove(name.c_str());
            if (Registry().first != nullptr)
                buffersLeft.push_back(n);
            if (run.faults == 0)
                break;
        }
        EXPECT_EQ(Listed(wrongImage), "") << "a wrong image with success, fault " << depth;
        EXPECT_EQ(Listed(noReason), "")
            << (shortTransfer ? "null after a short transfer, "
                              : "null without a storage failure's code, ")
            << "fault " << depth;
        EXPECT_EQ(Listed(hostChanged), "") << "the host's block changed, fault " << depth;
        EXPECT_EQ(Listed(blocksLeft), "") << "global blocks left, fault " << depth;
        EXPECT_EQ(Listed(filesLeft), "") << "temporary files left, fault " << depth;
        EXPECT_EQ(Listed(buffersLeft), "") << "buffers still registered, fault " << depth;
        std::printf("      %-44s %-9s %6llu runs: %6llu null, %6zu wrong image\n", c.name, depth, n,
                    nulls, wrongImage.size());
    }
}

// Pages, budgets (per cent of the page's bytes allowed beyond what is held at
// the call), entry points, selections, threads and faults. Allocations are
// swept without a budget and with one; the temporary files under budgets at
// which the calls still succeed but swap: about one page for Lumivo on a
// colour page (the working copy and the operations' new images move to
// files), one and a half on a grey page (whose page mask is as large as the
// page), a little more than one for unsharp masking. Sweeps of reads and seeks use
// smaller colour pages, every row being read back several times.
#define SWEEP(page, w, h, bits, budget, entry, ops, threads, fault)                                \
    SweepCase {                                                                                    \
#page "_" #w "x" #h "_budget" #budget "_" #entry "_" #ops "_threads" #threads "_" #fault,  \
            std::string(#page) == "lid" ? Page::kWhiteLid : Page::kDark, w, h, bits, budget,       \
            Entry::k##entry, Ops::k##ops, threads, Fault::k##fault                                 \
    }
const SweepCase kCases[] = {
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 0, Lumivo, All, 1, Alloc),
    SWEEP(rgb, 200, 260, 24, 0, UnsharpMask, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 0, UnsharpMask, All, 1, Alloc),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Alloc),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Create),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Size),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Write),
    SWEEP(rgb, 120, 156, 24, 101, Lumivo, All, 1, Read),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 1, Create),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 1, Write),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 1, Read),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Alloc),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Create),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Size),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Write),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Read),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, All, 1, Read),
    // Failed `new (std::nothrow)`.
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, All, 1, New),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 1, New),
    SWEEP(grey, 200, 260, 8, 0, UnsharpMask, All, 1, New),
    // Short transfers, failed seeks, closes and deletes of the temporary files.
    SWEEP(rgb, 120, 156, 24, 101, Lumivo, All, 1, ShortRead),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, ShortWrite),
    SWEEP(rgb, 120, 156, 24, 101, Lumivo, All, 1, Seek),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Close),
    SWEEP(rgb, 200, 260, 24, 101, Lumivo, All, 1, Remove),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, All, 1, ShortRead),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, ShortWrite),
    SWEEP(grey, 200, 260, 8, 110, UnsharpMask, All, 1, Seek),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 1, Remove),
    // Deskew alone, and a page under a white lid (the content measurement),
    // with every operation and Deskew alone. Under a budget Deskew alone
    // swaps on the hosts' road only: a silent Lumivo turns the host's lent
    // page, which stays in memory, and needs no working copy beside it.
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, Deskew, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 0, Lumivo, Deskew, 1, New),
    SWEEP(grey, 200, 260, 8, 150, HostRoad, Deskew, 1, Write),
    SWEEP(rgb, 200, 260, 24, 130, HostRoad, Deskew, 1, Write),
    SWEEP(lid, 300, 360, 8, 0, Lumivo, All, 1, Alloc),
    SWEEP(lid, 300, 360, 24, 0, Lumivo, Deskew, 1, Alloc),
    SWEEP(lid, 300, 360, 8, 0, Lumivo, Deskew, 1, New),
    SWEEP(lid, 300, 360, 8, 110, Lumivo, All, 1, Alloc),
    SWEEP(lid, 300, 360, 8, 150, HostRoad, Deskew, 1, Write),
    // Trim Edges as the command line runs it.
    SWEEP(rgb, 200, 260, 24, 0, TrimEdges, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 0, TrimEdges, All, 1, New),
    SWEEP(grey, 200, 260, 8, 110, TrimEdges, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 110, TrimEdges, All, 1, Write),
    SWEEP(lid, 300, 360, 8, 0, TrimEdges, All, 1, Alloc),
    // The selection on the command line's road, the page's block handed over
    // (the working copy made on it, Crop cutting it in place).
    SWEEP(rgb, 200, 260, 24, 0, HostRoad, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 0, HostRoad, All, 1, New),
    SWEEP(rgb, 200, 260, 24, 130, HostRoad, All, 1, Alloc),
    SWEEP(rgb, 120, 156, 24, 130, HostRoad, All, 1, Read),
    SWEEP(grey, 200, 260, 8, 150, HostRoad, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 150, HostRoad, All, 1, Write),
    SWEEP(lid, 300, 360, 8, 0, HostRoad, All, 1, Alloc),
    SWEEP(grey, 200, 260, 8, 150, HostRoad, Deskew, 1, Alloc),
    // The band buffers of each thread count.
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, All, 2, Alloc),
    SWEEP(grey, 200, 260, 8, 0, Lumivo, All, 3, Alloc),
    SWEEP(rgb, 200, 260, 24, 0, Lumivo, All, 7, Alloc),
    SWEEP(rgb, 200, 260, 24, 0, UnsharpMask, All, 2, Alloc),
    SWEEP(grey, 200, 260, 8, 0, UnsharpMask, All, 3, Alloc),
    SWEEP(rgb, 200, 260, 24, 0, UnsharpMask, All, 7, Alloc),
    SWEEP(grey, 200, 260, 8, 150, Lumivo, All, 3, Alloc),
    SWEEP(rgb, 200, 260, 24, 105, UnsharpMask, All, 7, Alloc),
};
#undef SWEEP

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#endif
