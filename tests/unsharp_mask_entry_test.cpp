// The second entry point end to end: unsharp mask at 200, auto density, then
// descreen, all under the one name of the unsharp mask.
#include <gtest/gtest.h>

#include "api/working_copy.h"
#include "lumivo.h"
#include "ops/auto_density.h"
#include "ops/descreen.h"
#include "ops/unsharp_mask.h"
#include "sample_image.h"
#include "test_support.h"

namespace {

// The pixels and percentages the three operations give on a working copy of
// the host's page.
std::vector<BYTE> ThreeOperations(HGLOBAL host) {
    DibImage source;
    EXPECT_TRUE(source.LoadDib(host));
    DibImage* work = MakeWorkingCopy(&source);
    // The host's block must outlive this helper, because the caller reads its pixels again and
    // frees it.
    source.DetachDib();
    // The recorder is shared, so it starts empty here. The percentages stay in it after the
    // return, for the test to compare with the calls made through the entry point.
    RecordedPercents().clear();
    EXPECT_EQ(UnsharpMask(work, 200, RecordPercent, 1), 1);
    EXPECT_EQ(AutoDensity(work, RecordPercent), 1);
    EXPECT_EQ(Descreen(work, RecordPercent), 1);
    HGLOBAL block = work->DetachDib();
    delete work;
    std::vector<BYTE> pixels = DibPixels(block);
    GlobalFree(block);
    return pixels;
}

} // namespace

TEST(LumivoUnsharpMask, RunsTheThreeOperationsWithThreeProgressRuns) {
    for (int bits : {24, 8}) {
        DibShape shape;
        shape.width = 29;
        shape.height = 6;
        shape.bits = bits;
        if (bits == 8)
            shape.colours = GreyRamp();
        HGLOBAL host = MakeDib(shape);
        std::vector<BYTE> original = DibPixels(host);
        std::vector<BYTE> expected = ThreeOperations(host);
        // If the operations changed nothing, an entry point that merely copied the page would pass
        // the comparison below.
        ASSERT_NE(expected, original);

        progressCalls.clear();
        HGLOBAL result = LumivoUnsharpMask(host, 0, 0, RecordProgress);
        ASSERT_NE(result, nullptr) << bits << " bits";
        EXPECT_EQ(DibPixels(result), expected) << bits << " bits";
        EXPECT_EQ(DibPixels(host), original);

        // An assertion that ends the test, since the loop indexes both lists with the same k.
        ASSERT_EQ(progressCalls.size(), RecordedPercents().size());
        int runs = 0;
        for (size_t k = 0; k < progressCalls.size(); ++k) {
            EXPECT_EQ(progressCalls[k].range, 100u);
            EXPECT_EQ(progressCalls[k].position, static_cast<uint32_t>(RecordedPercents()[k]));
            EXPECT_EQ(progressCalls[k].name, "Unsharpen Mask");
            // Position 100 closes a run, so three operations in a row must show it three times,
            // and once would mean that they were merged into one run.
            if (progressCalls[k].position == 100)
                ++runs;
        }
        EXPECT_EQ(runs, 3);
        GlobalFree(result);
        // GlobalFree returns null on success, so this also shows that the entry point left the
        // host's block allocated.
        EXPECT_EQ(GlobalFree(host), nullptr);
    }
}
