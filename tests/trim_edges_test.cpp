/*
 * Checks trimming on generated page scans whose paper size and brightness are known, so the
 * expected cut can be stated in pixels. Each test builds an image, runs the trim (once after a
 * deskew), then looks at the result code, the remaining size and the pixels along the border. The
 * surround is either dark, giving a visible paper edge, or as bright as the paper, giving none.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ops/deskew/deskew_image.h"
#include "ops/trim_edges.h"
#include "page_test_images.h"

namespace {

constexpr int kPaper = 232;

// The paper: 560 x 700 pixels from (70, 80).
PageLayout Page(int bits, int surround, double angle) {
    // The paper lies centred in the 700 x 860 scan: (700 - 560) / 2 = 70 and (860 - 700) / 2 = 80.
    PageLayout layout = TextScanLayout(700, 860, 0, 1.5, bits, surround, angle);
    layout.pageWidth = 560;
    layout.pageHeight = 700;
    layout.margin = 40;
    layout.seed = 5;
    return layout;
}

// Whether every pixel of the image's outermost rows and columns is paper: no
// surround, no white corner fill (the page margin holds no ink).
bool FramedByPaper(DibImage* image) {
    LONG w = image->Width();
    LONG h = image->Height();
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            if (y != 0 && y != h - 1 && x != 0 && x != w - 1)
                continue;
            // Accepts 216 to 248 in every channel, so both the dark surround of 40 and a white
            // fill of 255 fail.
            for (BYTE b : PixelAt(image, x, y))
                if (b < kPaper - 16 || b > kPaper + 16)
                    return false;
        }
    return true;
}

} // namespace

TEST(TrimEdges, CutsAStraightScanToThePaper) {
    for (int bits : {8, 24}) {
        DibImage* image = MakePageImage(Page(bits, 40, 0.0));
        ASSERT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent), 1);
        EXPECT_LE(image->Width(), 560);
        // Up to 4 paper pixels may be lost in each direction, but no surround may stay.
        EXPECT_GE(image->Width(), 556);
        EXPECT_LE(image->Height(), 700);
        EXPECT_GE(image->Height(), 696);
        EXPECT_TRUE(FramedByPaper(image)) << bits;
        EXPECT_EQ(RecordedPercents().back(), 100);
        delete image;
    }
}

TEST(TrimEdges, LeavesOnlyPaperAfterADeskew) {
    for (int surround : {40, kPaper}) {
        DibImage* image = MakePageImage(Page(24, surround, 6.0));
        ASSERT_EQ(DeskewImage(image, false, RecordPercent), 1);
        ASSERT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent), 1);
        EXPECT_TRUE(FramedByPaper(image)) << surround;
        // With a surround as bright as the paper there is no edge to measure against, so only the
        // border check applies.
        if (surround != kPaper) {
            // Within 3 pixels of the turned page's own edges on every side.
            EXPECT_GE(image->Width(), 560 - 6);
            EXPECT_LE(image->Width(), 560);
            EXPECT_GE(image->Height(), 700 - 6);
            EXPECT_LE(image->Height(), 700);
        }
        delete image;
    }
}

TEST(TrimEdges, MarginKeepsThatMuchPaperAroundTheInk) {
    DibImage* image = MakePageImage(Page(8, 40, 0.0));
    ASSERT_EQ(TrimEdges(image, 10, RecordPercent), 1);
    // Ink starts 10 pixels in from the left and the top.
    auto darkIn = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        // Counts as ink from 48 levels below the paper, that is 184 or darker.
        for (BYTE b : PixelBlock(image, x0, y0, x1, y1))
            if (b + 48 <= kPaper)
                return true;
        return false;
    };
    LONG w = image->Width();
    LONG h = image->Height();
    // The bounds are inclusive: columns 0 to 9 are the margin and column 10 must hold ink. The
    // rows are checked the same way.
    EXPECT_FALSE(darkIn(0, 0, 9, h - 1));
    EXPECT_TRUE(darkIn(10, 0, 10, h - 1));
    EXPECT_FALSE(darkIn(0, 0, w - 1, 9));
    EXPECT_TRUE(darkIn(0, 10, w - 1, 10));
    delete image;
}

TEST(TrimEdges, LeavesAPageWithNothingToCut) {
    PageLayout layout = Page(8, kPaper, 0.0); // no visible edge, no fill
    DibImage* image = MakePageImage(layout);
    std::vector<BYTE> before = ImageRows(image);
    EXPECT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent), 0);
    EXPECT_EQ(ImageRows(image), before);
    delete image;
    // A null image is answered with 0, like a page with nothing to cut.
    DibImage* none = nullptr;
    EXPECT_EQ(TrimEdges(none, kTrimToPaper, RecordPercent), 0);
}
