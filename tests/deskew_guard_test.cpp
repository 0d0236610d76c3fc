/*
 * Checks which evidence turns a page: the border walk where a dark surround earns it trust, the
 * text where it does not, and neither where both fail. The tests draw synthetic pages from a
 * PageLayout, take the angle from MeasureSkew or ChooseSkewAngle on one image, run DeskewImage on
 * another of the same layout, and compare the rows byte for byte with a plain RotateImage or with
 * the rows before. A crop passes its angle and verdict on through the current call's state, so a
 * Deskew after a crop must follow it directly in that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/call_context.h"
#include "ops/deskew/border_evidence.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/deskew_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"
#include "page_test_images.h"

namespace {

// The byte comparisons draw one layout more than once and need identical pixels each time, so the
// seed is fixed here.
PageLayout Page(int bits, int surround, double angle) {
    PageLayout layout = TextScanLayout(900, 1100, 60, 1.5, bits, surround, angle);
    layout.seed = 11;
    return layout;
}

// The image turned by angle as RotateImage turns it.
std::vector<BYTE> TurnedBy(const PageLayout& layout, double angle, LONG* width) {
    DibImage* image = MakePageImage(layout);
    EXPECT_EQ(RotateImage(image, angle, RecordPercent), 1);
    *width = image->Width();
    std::vector<BYTE> rows = ImageRows(image);
    delete image;
    return rows;
}

} // namespace

TEST(DeskewGuard, TurnsADarkSurroundPageByItsBorderExactlyAsBefore) {
    for (double angle : {-6.0, 3.0, 9.5}) {
        PageLayout layout = Page(24, 40, angle);
        // The measurement gets a drawing of its own, so DeskewImage below starts from a page no
        // other code has handled.
        std::unique_ptr<DibImage> probe(MakePageImage(layout));
        bool trusted = false;
        double border = MeasureSkew(probe.get(), &trusted);
        EXPECT_TRUE(trusted) << angle;
        // Half a degree is enough here, because the comparison below turns by the measured border
        // and not by the drawn angle.
        EXPECT_NEAR(border, angle, 0.5);

        DibImage* image = MakePageImage(layout);
        ASSERT_EQ(DeskewImage(image, false, RecordPercent), 1);
        LONG width = 0;
        EXPECT_EQ(ImageRows(image), TurnedBy(layout, border, &width)) << angle;
        EXPECT_EQ(image->Width(), width);
        delete image;
    }
}

TEST(DeskewGuard, TurnsAWhiteLidPageByItsContent) {
    for (double angle : {3.0, -2.23}) {
        PageLayout layout = Page(8, 232, angle);
        std::unique_ptr<DibImage> probe(MakePageImage(layout));
        // Starts as the opposite of what is expected, so the false checked below must have been
        // written by MeasureSkew.
        bool trusted = true;
        MeasureSkew(probe.get(), &trusted);
        EXPECT_FALSE(trusted) << angle;
        SkewChoice choice = ChooseSkewAngle(probe.get(), false);
        ASSERT_EQ(choice.source, SkewSource::Content);
        EXPECT_NEAR(choice.angle, angle, 0.05);

        DibImage* image = MakePageImage(layout);
        ASSERT_EQ(DeskewImage(image, false, RecordPercent), 1);
        LONG width = 0;
        // Equal bytes require DeskewImage to have reached the very angle ChooseSkewAngle gave for
        // the probe; a merely close one could shift pixels.
        EXPECT_EQ(ImageRows(image), TurnedBy(layout, choice.angle, &width));
        // Straightened, it measures straight: a second Deskew leaves it.
        SkewChoice again = ChooseSkewAngle(image, false);
        EXPECT_NEAR(again.angle, 0.0, 0.05);
        delete image;
    }
}

TEST(DeskewGuard, AfterCropUsesTheCropsVerdict) {
    // Dark surround: the crop's traced angle, as ever.
    PageLayout dark = Page(8, 40, 4.0);
    DibImage* image = MakePageImage(dark);
    ASSERT_EQ(CropImage(image, RecordPercent), 1);
    EXPECT_TRUE(CurrentCall().bLastSkewTrusted);
    std::unique_ptr<DibImage> expected(MakePageImage(dark));
    DibImage* expectedImage = expected.release();
    // This second crop writes the call's skew angle again. Both images come from one layout, so
    // the angle read next also fits the first image, which is deskewed after it.
    ASSERT_EQ(CropImage(expectedImage, RecordPercent), 1);
    ASSERT_EQ(RotateImage(expectedImage, GetLastSkewAngle(), RecordPercent), 1);
    ASSERT_EQ(DeskewImage(image, true, RecordPercent), 1);
    EXPECT_EQ(ImageRows(image), ImageRows(expectedImage));
    delete image;
    delete expectedImage;

    // White lid: the crop's walk followed the text; the content decides.
    PageLayout white = Page(8, 232, 4.0);
    image = MakePageImage(white);
    ASSERT_EQ(CropImage(image, RecordPercent), 1);
    EXPECT_FALSE(CurrentCall().bLastSkewTrusted);
    SkewChoice choice = ChooseSkewAngle(image, true);
    EXPECT_EQ(choice.source, SkewSource::Content);
    EXPECT_NEAR(choice.angle, 4.0, 0.05);
    delete image;
}

TEST(DeskewGuard, LeavesAPageWithoutEvidenceAsItIs) {
    PageLayout blank = Page(8, 232, 3.0);
    blank.text = false;
    PageLayout photo = Page(24, 232, 3.0);
    photo.text = false;
    // The sheet is three times the scan's width and height, so its edges fall outside the picture
    // and leave no border to trace.
    photo.pageWidth = 3 * photo.width;
    photo.pageHeight = 3 * photo.height;
    photo.photoRight = photo.photoBottom = 1;
    for (const PageLayout& layout : {blank, photo}) {
        DibImage* image = MakePageImage(layout);
        std::vector<BYTE> before = ImageRows(image);
        EXPECT_EQ(DeskewImage(image, false, RecordPercent), 0);
        EXPECT_EQ(ImageRows(image), before);
        delete image;
    }
}

TEST(DeskewGuard, ASecondDeskewLeavesAStraightenedPage) {
    // Once turned, the page has white corners on its surround: the walk that
    // follows the corners' edge is no evidence, and the text is level.
    for (double angle : {3.0, -5.0}) {
        DibImage* image = MakePageImage(Page(8, 40, angle));
        ASSERT_EQ(DeskewImage(image, false, RecordPercent), 1);
        bool trusted = true;
        double border = MeasureSkew(image, &trusted);
        // Shows that the trap is real: were this slope trusted, the second Deskew would turn a
        // level page by more than a degree.
        EXPECT_GT(std::fabs(border), 1.0) << "the walk along the corners finds a slope";
        EXPECT_FALSE(trusted);
        std::vector<BYTE> straightened = ImageRows(image);
        LONG width = image->Width();
        DeskewImage(image, false, RecordPercent);
        EXPECT_EQ(image->Width(), width);
        EXPECT_EQ(ImageRows(image), straightened) << angle;
        delete image;
    }
}

TEST(DeskewGuard, TakesTheMethodAndConfidenceAskedForAndSaysWhatItDid) {
    struct Case {
        int surround;
        DeskewMethod method;
        double minConfidence;
        SkewSource source; // None: the page is left
    };
    // The last row changes the bar, not the page: the white lid page that Content turns at 0.5 is
    // left at 0.999, since its border is not trusted and its text falls short.
    const Case cases[] = {
        {40, DeskewMethod::Border, 0.5, SkewSource::Border},
        {40, DeskewMethod::Content, 0.5, SkewSource::Content},
        {232, DeskewMethod::Border, 0.5, SkewSource::None},
        {232, DeskewMethod::Content, 0.5, SkewSource::Content},
        {232, DeskewMethod::Auto, 0.999, SkewSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surround);
        DibImage* image = MakePageImage(Page(8, c.surround, 3.0));
        std::vector<BYTE> before = ImageRows(image);
        DeskewOptions options;
        options.method = c.method;
        options.minConfidence = c.minConfidence;
        DeskewReport report;
        int done = DeskewImage(image, false, RecordPercent, options, &report);
        EXPECT_EQ(report.choice.source, c.source);
        EXPECT_EQ(report.contentMeasured, c.method != DeskewMethod::Border);
        if (c.source == SkewSource::None) {
            EXPECT_EQ(done, 0);
            EXPECT_NE(report.decline, nullptr);
            EXPECT_EQ(report.turned, 0.0);
            EXPECT_EQ(ImageRows(image), before);
        } else {
            EXPECT_EQ(done, 1);
            EXPECT_EQ(report.decline, nullptr);
            // The border is allowed ten times the error of the text: 2.5 to 3.5 degrees passes for
            // Border, 2.95 to 3.05 for Content.
            EXPECT_NEAR(report.turned, 3.0, c.source == SkewSource::Border ? 0.5 : 0.05);
            EXPECT_EQ(report.turned, report.choice.angle);
        }
        delete image;
    }
}
