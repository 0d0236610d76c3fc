// Every operation on a page when no global block can be had: it fails alone,
// leaves the page as it was, records the refusal as the call's storage failure
// and reports only what it reports on every path;
// and where it works in place, a successful run gives back every block it took.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/call_context.h"
#include "ops/auto_density.h"
#include "ops/descreen.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"
#include "ops/unsharp_mask.h"
#include "sample_image.h"

namespace {

struct StarvedCase {
    std::string name;
    std::function<int(DibImage*&)> run;
    // What the starved run reports.
    std::vector<LONG> percents;
    // The operation works in place: a run with memory keeps no block.
    bool inPlace;
    // Its failure also forgets the last skew angle.
    bool forgetsAngle = false;
};

const StarvedCase kCases[] = {
    {"auto density", [](DibImage*& image) { return AutoDensity(image, RecordPercent); }, {}, true},
    {"crop", [](DibImage*& image) { return CropImage(image, RecordPercent); }, {}, false, true},
    {"rotate", [](DibImage*& image) { return RotateImage(image, 5, RecordPercent); }, {}, false},
    {"descreen", [](DibImage*& image) { return Descreen(image, RecordPercent); }, {100}, true},
    {"unsharp mask, reporting",
     [](DibImage*& image) { return UnsharpMask(image, 200, RecordPercent, 1); },
     {100},
     true},
    {"unsharp mask, silent",
     [](DibImage*& image) { return UnsharpMask(image, 200, RecordPercent, 0); },
     {},
     true},
};

} // namespace

TEST(OperationsWithoutMemory, FailAloneAndLeaveThePageAsItWas) {
    CallScope call; // the test's own call state, gone with it
    for (const StarvedCase& c : kCases)
        for (ImageType type : {IT_RGB24, IT_GRAY256}) {
            SCOPED_TRACE(c.name + (type == IT_RGB24 ? ", colour" : ", grey"));
            CurrentCall().LastSkewAngle = 3.0f;
            StarvedRun starved = RunStarved(type, c.run);
            EXPECT_EQ(starved.result, 0);
            EXPECT_TRUE(starved.imageUnchanged);
            EXPECT_EQ(starved.failure, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            EXPECT_EQ(starved.percents, c.percents);
            EXPECT_EQ(CurrentCall().LastSkewAngle, c.forgetsAngle ? 0.0f : 3.0f);
            if (c.inPlace) {
                EXPECT_EQ(BytesLeftTaken(type, c.run), 0);
            }
        }
}
#endif
