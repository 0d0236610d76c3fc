#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/call_context.h"
#include "ops/angle_units.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/skew_measure.h"
#include "page_test_images.h"

namespace {

// Sets the pixels of a w x h rectangle about (cx, cy) turned clockwise on
// the screen by angle degrees (rows count downward).
void FillTurnedRect(TestMask& mask, double cx, double cy, double w, double h, double angle) {
    double theta = angle * kPi / 180.0;
    double c = std::cos(theta);
    double s = std::sin(theta);
    for (LONG y = 0; y < mask.height; ++y)
        for (LONG x = 0; x < mask.width; ++x) {
            double dx = x - cx;
            double dy = y - cy;
            double u = dx * c + dy * s;
            double v = -dx * s + dy * c;
            if (std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2)
                mask.Set(x, y);
        }
}

PageExtremes Extremes(TestMask& mask) {
    return FindPageExtremes(mask.data(), mask.width, mask.height);
}

int Trace(TestMask& mask) {
    return TraceSkewAngle(mask.data(), mask.width, mask.height, Extremes(mask));
}

} // namespace

TEST(TraceSkewAngle, GivesTheTurnOfAPageWithItsSign) {
    CallScope call; // the test's own call state, gone with it
    const double angles[] = {-10, -6.5, -3, -1.2, 1.2, 3, 6.5, 10};
    for (double angle : angles) {
        TestMask mask(320, 300);
        FillTurnedRect(mask, 160, 150, 220, 160, angle);
        CurrentCall().LastSkewAngle = 99.0f;
        ASSERT_EQ(Trace(mask), 1) << angle;
        EXPECT_NEAR(CurrentCall().LastSkewAngle, angle, 0.35) << angle;
    }
}

TEST(EdgeTracers, EachBorderGivesTheSignedTurnWalkingTowardItsNearNeighbour) {
    CallScope call; // the test's own call state, gone with it
    // Turned clockwise, the bottom tracer walks left from the bottom-right
    // corner and the others walk right, up and down; counter-clockwise the
    // other way round. Every border gives the same signed angle.
    for (double angle : {5.0, -5.0}) {
        TestMask mask(320, 300);
        FillTurnedRect(mask, 160, 150, 220, 160, angle);
        PageExtremes e = Extremes(mask);
        int cw = angle > 0 ? 1 : 0;
        struct Walk {
            const char* name;
            int (*tracer)(const BYTE*, LONG, LONG, POINT, int);
            POINT start;
            int d;
        };
        const Walk walks[] = {{"bottom", TraceBottomEdge, e.BottomPoint, 1 - cw},
                              {"top", TraceTopEdge, e.TopPoint, cw},
                              {"left", TraceLeftEdge, e.LeftPoint, cw},
                              {"right", TraceRightEdge, e.RightPoint, cw}};
        for (const Walk& walk : walks) {
            CurrentCall().LastSkewAngle = 99.0f;
            ASSERT_EQ(walk.tracer(mask.data(), 320, 300, walk.start, walk.d), 1) << walk.name;
            EXPECT_NEAR(CurrentCall().LastSkewAngle, angle, 0.5) << walk.name << " at " << angle;
            // The other way the walk turns away along the short side.
            CurrentCall().LastSkewAngle = 99.0f;
            EXPECT_EQ(walk.tracer(mask.data(), 320, 300, walk.start, 1 - walk.d), 0) << walk.name;
            EXPECT_EQ(CurrentCall().LastSkewAngle, 99.0f);
        }
    }
}

TEST(EdgeTracers, AWalkMeasuresFromTwentyPixelsOfTravelOn) {
    CallScope call; // the test's own call state, gone with it
    // A straight border of travel + 1 pixels, walked from one end: along x by
    // the top tracer, along y (upward) by the left one. 19 pixels of travel
    // measure nothing and leave the last angle; 20 measure the upright 0.
    for (LONG travel : {19, 20}) {
        TestMask row(60, 40);
        row.SetBlock(10, 10, 10 + travel, 10);
        TestMask column(40, 60);
        column.SetBlock(10, 40 - travel, 10, 40);
        struct Walk {
            const char* name;
            int result;
        } walks[] = {{"top", TraceTopEdge(row.data(), 60, 40, {10, 10}, 1)},
                     {"left", TraceLeftEdge(column.data(), 40, 60, {10, 40}, 1)}};
        for (const Walk& walk : walks)
            EXPECT_EQ(walk.result, travel >= 20 ? 1 : 0) << walk.name << " over " << travel;
        CurrentCall().LastSkewAngle = 7.0f;
        EXPECT_EQ(TraceTopEdge(row.data(), 60, 40, {10, 10}, 1), travel >= 20 ? 1 : 0);
        EXPECT_EQ(CurrentCall().LastSkewAngle, travel >= 20 ? 0.0f : 7.0f) << travel;
    }
}

TEST(TraceSkewAngle, FallsBackToTheSideBordersWhenTopAndBottomAreShort) {
    CallScope call; // the test's own call state, gone with it
    // 15 pixels wide: neither horizontal border gives 20 pixels of travel.
    TestMask mask(100, 260);
    FillTurnedRect(mask, 50, 130, 15, 200, 3);
    CurrentCall().LastSkewAngle = 0.0f;
    ASSERT_EQ(Trace(mask), 1);
    EXPECT_NEAR(CurrentCall().LastSkewAngle, 3.0, 0.5);
}

TEST(TraceSkewAngle, UprightBordersGiveZero) {
    CallScope call; // the test's own call state, gone with it
    struct Case {
        const char* name;
        std::vector<RECT> blocks; // inclusive
        int result;
        bool negativeZero;
    };
    const Case cases[] = {
        // The bottom tracer walks right along it.
        {"bottom", {{20, 10, 79, 59}}, 1, true},
        // The top point lies far right of the left border: the left tracer
        // walks down it (d = 0 stores the negated zero).
        {"left", {{10, 50, 24, 250}, {22, 40, 24, 49}}, 1, true},
        // Narrow: only the right border, walked down, is usable.
        {"right", {{10, 40, 24, 240}}, 1, false},
        // Every walk is short: the angle is set to 0.
        {"none", {{10, 10, 25, 25}}, 0, false},
    };
    for (const Case& c : cases) {
        TestMask mask(100, 280);
        for (const RECT& b : c.blocks)
            mask.SetBlock(b.left, b.top, b.right, b.bottom);
        CurrentCall().LastSkewAngle = 5.0f;
        EXPECT_EQ(Trace(mask), c.result) << c.name;
        EXPECT_EQ(CurrentCall().LastSkewAngle, 0.0f) << c.name;
        EXPECT_EQ(std::signbit(CurrentCall().LastSkewAngle), c.negativeZero) << c.name;
    }
}

TEST(MeasureSkew, FindsTheTurnOfGeneratedPages) {
    const double angles[] = {-10, -7, -4, -2, 2, 4, 7, 10};
    for (int bits : {8, 24}) {
        for (double angle : angles) {
            PageLayout layout;
            layout.width = 400;
            layout.height = 480;
            layout.bits = bits;
            layout.angle = angle;
            layout.seed = static_cast<unsigned>(angle * 10 + 100);
            std::unique_ptr<DibImage> image(MakePageImage(layout));
            std::vector<BYTE> before = ImageRows(image.get());
            double measured = MeasureSkew(image.get());
            EXPECT_NEAR(measured, angle, 0.4) << bits << " bits at " << angle;
            // Single precision, the same as what a following Deskew takes.
            EXPECT_EQ(measured, static_cast<double>(static_cast<float>(measured)));
            EXPECT_EQ(measured, GetLastSkewAngle());
            EXPECT_EQ(ImageRows(image.get()), before);
        }
    }
}

TEST(MeasureSkew, AnUprightPageNeedsNoTurn) {
    PageLayout layout;
    layout.width = 400;
    layout.height = 480;
    std::unique_ptr<DibImage> image(MakePageImage(layout));
    EXPECT_LT(std::fabs(MeasureSkew(image.get())), 1.0);
}

TEST(MeasureSkew, GivesZeroWithoutContentAndKeepsTheLastAngle) {
    CallScope call; // the test's own call state, gone with it
    std::unique_ptr<DibImage> blank(MakeGreyImage(120, 90, [](int, int) { return 180; }));
    CurrentCall().LastSkewAngle = 2.5f;
    EXPECT_EQ(MeasureSkew(blank.get()), 0.0);
    EXPECT_EQ(MeasureSkew(nullptr), 0.0);
    std::unique_ptr<DibImage> other(MakeImage(IT_RGB16, 50, 50));
    EXPECT_EQ(MeasureSkew(other.get()), 0.0);
    EXPECT_EQ(CurrentCall().LastSkewAngle, 2.5f);
}

#ifndef _WIN32
TEST(MeasureSkew, GivesBackEveryBlockItTook) {
    for (ImageType type : {IT_RGB24, IT_GRAY256})
        EXPECT_EQ(BytesLeftTaken(type,
                                 [](DibImage*& image) {
                                     MeasureSkew(image);
                                     return 1;
                                 }),
                  0);
}
#endif
