// The pipeline end to end under a memory budget (native build only, where the
// platform layer's budget holds the whole process): the same bytes as without
// a budget, the host's block untouched and no temporary file left, with
// whatever operations the library carries.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "lumivo.h"
#include "swap_test_support.h"
#include "synthetic_page.h"
#include "test_support.h"

namespace {

const SyntheticPage kPage{640, 480, 2.0};
const std::vector<int> kPipeline = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};

DWORD PageStride() {
    return (3u * static_cast<DWORD>(kPage.width) + 3u) & ~3u;
}

// The page as a host would pass it: a packed 24-bit DIB at 300 dpi.
HGLOBAL MakePageDib() {
    DibShape shape;
    shape.width = kPage.width;
    shape.height = kPage.height;
    HGLOBAL block = MakeDib(shape);
    if (block == nullptr)
        return nullptr;
    BYTE* rows = static_cast<BYTE*>(GlobalLock(block)) + 40;
    for (int y = 0; y < kPage.height; ++y)
        kPage.DrawRow(y, rows + static_cast<DWORD>(kPage.height - 1 - y) * PageStride());
    GlobalUnlock(block);
    return block;
}

struct PipelineRun {
    std::vector<BYTE> result;    // empty when the call returned no image
    unsigned long long peak = 0; // most bytes held beyond what was held at the call
    bool hostIntact = false;
};

// One silent Lumivo call with extra bytes of global memory allowed beyond
// what is held when it starts (the host's page included); 0 for no budget.
PipelineRun RunLumivo(unsigned long long extra) {
    PipelineRun run;
    HGLOBAL host = MakePageDib();
    EXPECT_NE(host, nullptr);
    const size_t hostSize = GlobalSize(host);
    const std::vector<BYTE> hostPixels = DibPixels(host);
    const unsigned long long base = GlobalMemoryInUse();
    if (extra != 0)
        SetGlobalMemoryBudget(base + extra);
    ResetGlobalMemoryPeak();
    HGLOBAL result = Lumivo(host, 0, 0, nullptr);
    run.peak = GlobalMemoryPeak() - base;
    SetGlobalMemoryBudget(0);
    run.hostIntact = GlobalSize(host) == hostSize && DibPixels(host) == hostPixels;
    if (result != nullptr) {
        run.result = BlockBytes(result);
        GlobalFree(result);
    }
    GlobalFree(host);
    return run;
}

} // namespace

class PipelineUnderBudget : public SwapTest {
protected:
    void SetUp() override { settings_.Select(kPipeline); }
    SettingsFile settings_;
};

// Searches for the smallest budget under which the call still returns its
// image. Every call on the way, successful or not, must leave the host's
// block where it was with its pixels and no temporary file behind, and every
// image returned must be the one returned without a budget.
TEST_F(PipelineUnderBudget, LumivoGivesTheSameBytesWithLessMemory) {
    const PipelineRun free = RunLumivo(0);
    ASSERT_FALSE(free.result.empty());
    ASSERT_TRUE(free.hostIntact);

    // One call under a budget: true when it returned its image.
    auto returnsImage = [&free](unsigned long long extra) {
        const PipelineRun run = RunLumivo(extra);
        EXPECT_TRUE(run.hostIntact) << "budget " << extra;
        EXPECT_TRUE(TempFileNames().empty()) << "budget " << extra;
        EXPECT_LE(run.peak, extra);
        if (!run.result.empty()) {
            EXPECT_EQ(run.result, free.result) << "budget " << extra;
        }
        return !run.result.empty();
    };
    // So short that not even the working copy's header can be had.
    for (unsigned long long extra : {1ull, 4096ull, free.peak / 4})
        returnsImage(extra);

    unsigned long long works = free.peak;
    unsigned long long fails = 0;
    const unsigned long long step = 1024;
    while (works - fails > step) {
        const unsigned long long extra = fails + (works - fails) / 2;
        (returnsImage(extra) ? works : fails) = extra;
    }
    // At its end a call holds the result beside the page, and the two images'
    // header blocks of a little over a row each. What the operations hold
    // beyond that for a while (line buffers, masks, new images) is what a
    // budget can squeeze out by moving images to temporary files.
    const unsigned long long resultBytes = free.result.size();
    BITMAPINFOHEADER resultHeader;
    std::memcpy(&resultHeader, free.result.data(), sizeof resultHeader);
    const unsigned long long widestRow = std::max<unsigned long long>(
        PageStride(),
        (resultHeader.biBitCount * static_cast<DWORD>(resultHeader.biWidth) + 31u) / 32u * 4u);
    const unsigned long long endHeld = resultBytes + 2 * (2200 + 2 * widestRow);
    std::printf("      peak without a budget %llu bytes, same image under %llu bytes; "
                "result %llu bytes\n",
                free.peak, works, resultBytes);
    RecordProperty("peak_without_budget", std::to_string(free.peak));
    RecordProperty("smallest_budget", std::to_string(works));
    if (free.peak > endHeld) {
        EXPECT_LT(works + step, free.peak);
    }
}

// The working copy made and corrected through the pipeline while its source,
// an image of the library's own and so free to move, is swapped out for it.
TEST_F(PipelineUnderBudget, SourceMovesToAFileForTheWorkingCopy) {
    auto makeSource = []() {
        DibImage* source = new DibImage;
        EXPECT_TRUE(source->Create(IT_RGB24, kPage.width, kPage.height, 0, nullptr, 11811, 11811,
                                   kStorageMemoryThenFile));
        std::vector<BYTE> row(PageStride());
        for (int y = 0; y < kPage.height; ++y) {
            kPage.DrawRow(y, row.data());
            source->WriteRow(y, row.data());
        }
        return source;
    };
    auto correct = [](DibImage* source) {
        DibImage* work = MakeWorkingCopy(source);
        EXPECT_NE(work, nullptr);
        if (work == nullptr)
            return std::vector<BYTE>();
        RunOperations(&work, FALSE, FALSE);
        HGLOBAL block = work->DetachDib();
        delete work;
        std::vector<BYTE> bytes = block != nullptr ? BlockBytes(block) : std::vector<BYTE>();
        if (block != nullptr)
            GlobalFree(block);
        return bytes;
    };

    DibImage* source = makeSource();
    unsigned long long base = GlobalMemoryInUse();
    ResetGlobalMemoryPeak();
    const std::vector<BYTE> expected = correct(source);
    const unsigned long long peak = GlobalMemoryPeak() - base;
    ASSERT_FALSE(expected.empty());
    delete source;

    source = makeSource();
    const DWORD sourceBytes = source->Storage().Size();
    {
        BudgetScope budget(peak - sourceBytes / 2);
        EXPECT_EQ(correct(source), expected);
    }
    EXPECT_EQ(source->Storage().State(), SwapBuffer::inFile);
    EXPECT_EQ(TempFileNames().size(), 1u);
    std::vector<BYTE> row(PageStride());
    std::vector<BYTE> drawn(PageStride());
    source->ReadRow(kPage.height / 2, row.data());
    kPage.DrawRow(kPage.height / 2, drawn.data());
    EXPECT_EQ(row, drawn);
    delete source;
}

#endif
