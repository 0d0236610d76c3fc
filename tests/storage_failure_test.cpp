// When storage fails under a call (memory refused after its retry, a
// temporary file that cannot be created, sized, written or read) the call
// hands back no image, never a damaged one, and leaves the reason for
// GetLastError; an operation that declines by its own rules is no failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "api/operation_id.h"
#include "lumivo.h"
#include "memory/storage_failure.h"
#include "swap_test_support.h"
#include "synthetic_page.h"
#include "test_support.h"

namespace {

constexpr DWORD kContentBytes = 5000;

struct ByteAccessCase {
    const char* name;
    int FileFaults::*fault;
    DWORD code;
    // The access; false when it reported a failure.
    std::function<bool(SwapBuffer&)> access;
};

const ByteAccessCase kByteAccessCases[] = {
    {"ReadBytes", &FileFaults::failRead, ERROR_READ_FAULT,
     [](SwapBuffer& b) {
         BYTE bytes[16];
         return b.ReadBytes(100, sizeof bytes, bytes);
     }},
    {"GetByte", &FileFaults::failRead, ERROR_READ_FAULT,
     [](SwapBuffer& b) { return b.GetByte(100) != 0; }},
    {"WriteBytes", &FileFaults::failWrite, ERROR_DISK_FULL,
     [](SwapBuffer& b) {
         const BYTE bytes[16] = {1, 2, 3};
         return b.WriteBytes(100, sizeof bytes, bytes);
     }},
    {"PutByte", &FileFaults::failWrite, ERROR_DISK_FULL,
     [](SwapBuffer& b) { return b.PutByte(100, 9); }},
};

// The file faults, each with the reason it leaves.
struct FileFault {
    const char* name;
    int FileFaults::*fault;
    DWORD code;
    // Making a file (creating and sizing it) meets this fault.
    bool whileMaking;
};

const FileFault kFileFaults[] = {
    {"create", &FileFaults::failOpen, ERROR_WRITE_FAULT, true},
    {"size", &FileFaults::failSetLength, ERROR_DISK_FULL, true},
    {"write", &FileFaults::failWrite, ERROR_DISK_FULL, false},
    {"read", &FileFaults::failRead, ERROR_READ_FAULT, false},
};

} // namespace

class FailedStorage : public SwapTest {};

TEST_F(FailedStorage, AFileErrorOfByteAccessIsReportedAndRecorded) {
    for (const ByteAccessCase& c : kByteAccessCases) {
        SCOPED_TRACE(c.name);
        ClearStorageFailure();
        SwapBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(kContentBytes, SwapBuffer::allowFile));
        ASSERT_TRUE(buffer.WriteBytes(0, kContentBytes, Pattern(kContentBytes).data()));
        ASSERT_EQ(StorageFailure(), 0u);
        InjectedFileFaults().*c.fault = 1;
        EXPECT_FALSE(c.access(buffer));
        EXPECT_EQ(StorageFailure(), c.code);
        // The first failure of a call is the one kept.
        InjectedFileFaults().failRead = 1;
        BYTE byte;
        EXPECT_FALSE(buffer.ReadBytes(0, 1, &byte));
        EXPECT_EQ(StorageFailure(), c.code);
    }
}

TEST_F(FailedStorage, ATemporaryFileThatCannotBeMadeRefusesTheAllocation) {
    for (const FileFault& c : kFileFaults) {
        if (!c.whileMaking)
            continue;
        SCOPED_TRACE(c.name);
        ClearStorageFailure();
        InjectedFileFaults().*c.fault = 1;
        SwapBuffer buffer;
        EXPECT_FALSE(buffer.Allocate(kContentBytes, SwapBuffer::allowFile));
        EXPECT_EQ(StorageFailure(), c.code);
        EXPECT_TRUE(TempFileNames().empty());
    }
}

#ifndef _WIN32

namespace {

// The synthetic page as a host passes it at 300 dpi: 24-bit colour, or 8-bit
// grey with the grey ramp taking the blue byte.
HGLOBAL MakePage(const SyntheticPage& page, bool grey) {
    return DrawnPageDib(page, grey ? 8 : 24, 0);
}

using EntryPoint = std::function<LumivoDib(LumivoDib)>;

const EntryPoint kSilentLumivo = [](LumivoDib dib) { return Lumivo(dib, 0, 0, nullptr); };
const EntryPoint kUnsharpMask = [](LumivoDib dib) { return LumivoUnsharpMask(dib, 0, 0, nullptr); };

struct CallOutcome {
    std::vector<BYTE> image; // empty for no image
    DWORD lastError = 0;
    bool hostIntact = false;
    long long leftTaken = 0;     // global bytes still held after the call
    unsigned long long peak = 0; // most bytes held at once beyond the start
};

// One call with extra bytes of memory beyond what is held when it starts
// (0: no budget), and whatever file faults the caller set.
CallOutcome Call(const EntryPoint& entry, HGLOBAL host, unsigned long long extra) {
    CallOutcome outcome;
    const std::vector<BYTE> pixels = DibPixels(host);
    const size_t hostSize = GlobalSize(host);
    const unsigned long long base = GlobalMemoryInUse();
    if (extra != 0)
        SetGlobalMemoryBudget(base + extra);
    ResetGlobalMemoryPeak();
    SetLastError(0xDEAD);
    LumivoDib result = entry(host);
    outcome.lastError = GetLastError();
    outcome.peak = GlobalMemoryPeak() - base;
    SetGlobalMemoryBudget(0);
    InjectedFileFaults() = FileFaults();
    outcome.leftTaken = static_cast<long long>(GlobalMemoryInUse() - base);
    if (result != nullptr) {
        outcome.image = BlockBytes(result);
        outcome.leftTaken -= static_cast<long long>(GlobalSize(result));
        GlobalFree(result);
    }
    outcome.hostIntact = GlobalSize(host) == hostSize && DibPixels(host) == pixels;
    return outcome;
}

// Every call ends with the image of the unfailed call and no error, or with
// no image and the reason; the host's block and the memory are as they were
// and no temporary file is left. True when it returned no image.
bool ExpectCleanEnd(const CallOutcome& run, const std::vector<BYTE>& unfailed,
                    const std::vector<DWORD>& reasons) {
    EXPECT_TRUE(run.hostIntact);
    EXPECT_EQ(run.leftTaken, 0);
    EXPECT_TRUE(TempFileNames().empty());
    if (!run.image.empty()) {
        EXPECT_EQ(run.image, unfailed);
        EXPECT_EQ(run.lastError, 0u);
        return false;
    }
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), run.lastError), reasons.end())
        << "GetLastError " << run.lastError;
    return true;
}

} // namespace

// Under budgets too small for the edge step's copy of the page mask, Crop and
// Deskew used to go on without it and return a wrongly cut, tilted page. Now
// every budget gives the page or none, through either entry point.
TEST_F(FailedStorage, UnderABudgetACallGivesItsPageOrNone) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW});
    for (const EntryPoint* entry : {&kSilentLumivo, &kUnsharpMask})
        for (bool grey : {true, false}) {
            SCOPED_TRACE(entry == &kSilentLumivo ? "Lumivo" : "LumivoUnsharpMask");
            SCOPED_TRACE(grey ? "grey" : "colour");
            HGLOBAL host = MakePage(SyntheticPage{200, 260, -2.5}, grey);
            const CallOutcome unfailed = Call(*entry, host, 0);
            ASSERT_FALSE(unfailed.image.empty());
            int refused = 0;
            for (unsigned long long extra = 20000; extra <= 300000; extra += 4000) {
                SCOPED_TRACE(extra);
                refused += ExpectCleanEnd(Call(*entry, host, extra), unfailed.image,
                                          {ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL});
            }
            EXPECT_GT(refused, 0);
            GlobalFree(host);
        }
}

namespace {

// Progress runs to 100 once per operation of LumivoUnsharpMask; after the
// given number of runs no memory and no temporary file can be had.
int starveAfterRuns = 0;
void LUMIVO_CALL StarveAfterRuns(uint32_t, uint32_t, uint32_t position, const char*) {
    if (position == 100 && --starveAfterRuns == 0) {
        SetGlobalMemoryBudget(GlobalMemoryInUse());
        InjectedFileFaults().failOpen = 1000000;
    }
}

} // namespace

// LumivoUnsharpMask used to hand back its page when Auto Density or Descreen
// could not run for want of memory: sharpened but not corrected.
TEST_F(FailedStorage, SharpeningWithoutAutoDensityOrDescreenGivesNoPage) {
    HGLOBAL host = MakePage(SyntheticPage{120, 90, 1.0}, false);
    const CallOutcome unfailed = Call(kUnsharpMask, host, 0);
    ASSERT_FALSE(unfailed.image.empty());
    for (int runs : {1, 2}) {
        SCOPED_TRACE(runs == 1 ? "auto density starved" : "descreen starved");
        starveAfterRuns = runs;
        const EntryPoint starving = [](LumivoDib dib) {
            return LumivoUnsharpMask(dib, 0, 0, StarveAfterRuns);
        };
        // Memory refused, the files that would make room refused too.
        EXPECT_TRUE(ExpectCleanEnd(Call(starving, host, 0), unfailed.image,
                                   {ERROR_NOT_ENOUGH_MEMORY, ERROR_WRITE_FAULT}));
    }
    GlobalFree(host);
}

// With memory short enough that images go to temporary files, a file that
// cannot be made, written or read ends both entry points with no image and
// its reason; failing once (the first such call) may also be recovered from.
TEST_F(FailedStorage, TemporaryFileFaultsEndTheCallWithTheirReason) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN});
    HGLOBAL host = MakePage(SyntheticPage{300, 200, 3.0}, false);
    const DWORD pageBytes = static_cast<DWORD>(GlobalSize(host));
    for (const EntryPoint* entry : {&kSilentLumivo, &kUnsharpMask}) {
        SCOPED_TRACE(entry == &kSilentLumivo ? "Lumivo" : "LumivoUnsharpMask");
        const CallOutcome unfailed = Call(*entry, host, 0);
        ASSERT_FALSE(unfailed.image.empty());
        // The least memory under which the call still gives its image: less
        // than it takes without a budget, so its images go to temporary files.
        unsigned long long works = 4 * pageBytes;
        unsigned long long fails = 0;
        while (works - fails > 256) {
            const unsigned long long extra = fails + (works - fails) / 2;
            (Call(*entry, host, extra).image.empty() ? fails : works) = extra;
        }
        ASSERT_LT(works, unfailed.peak);
        const unsigned long long extra = works;
        for (const FileFault& fault : kFileFaults) {
            SCOPED_TRACE(fault.name);
            for (int times : {1, 1000000}) {
                InjectedFileFaults().*fault.fault = times;
                bool none = ExpectCleanEnd(Call(*entry, host, extra), unfailed.image,
                                           {fault.code, ERROR_NOT_ENOUGH_MEMORY});
                if (times > 1) {
                    EXPECT_TRUE(none);
                }
            }
        }
    }
    GlobalFree(host);
}

// An operation that declines (Crop on a blank page, no skew to turn) is no
// failure: the page comes back as it went in, with no error.
TEST_F(FailedStorage, OperationsThatDeclineAreNoFailure) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW});
    DibShape shape;
    shape.width = 64;
    shape.height = 48;
    HGLOBAL host = MakeDib(shape);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(host));
    std::fill(bytes + 40, bytes + GlobalSize(host), BYTE{255});
    GlobalUnlock(host);
    const CallOutcome run = Call(kSilentLumivo, host, 0);
    EXPECT_EQ(run.lastError, 0u);
    ASSERT_FALSE(run.image.empty());
    // Rows of 64 colour pixels have no padding; the result has 256 colours.
    EXPECT_EQ(DibPixels(host), std::vector<BYTE>(run.image.begin() + 40 + 1024, run.image.end()));
    GlobalFree(host);
}

#endif
