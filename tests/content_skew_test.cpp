/*
 * Checks that MeasureContentSkew recovers the angle of a page from what is printed on it, and that
 * its confidence separates usable angles from the rest. TextPage describes a synthetic page at a
 * known angle, the tests alter that layout and MakePageImage draws it, so the angle put in is the
 * answer expected. Two of the tests ask for identical results instead of accuracy: between the
 * ways of counting profiles, and between rows held in memory and rows in a temporary file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "memory/buffer_registry.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/contrast_channel.h"
#include "page_test_images.h"

namespace {

// A part of a page of text with rules, at the type size of a resolution: an
// A4 page of it would be 1240 pixels wide at 150 dpi and 2480 at 300 dpi.
PageLayout TextPage(int bits, int dpi, int surround, double angle) {
    // Any dpi other than 300 gets the 150 dpi layout, so a further resolution in a case table
    // needs a branch of its own here.
    PageLayout layout = dpi == 300 ? TextScanLayout(1300, 1500, 60, 3.0, bits, surround, angle)
                                   : TextScanLayout(900, 1100, 60, 1.5, bits, surround, angle);
    layout.rules = 2;
    layout.seed = 7;
    return layout;
}

// The image is gone on return, so a test that measures one page several times, or looks at the
// image afterwards, draws its own.
ContentSkew Measure(const PageLayout& layout) {
    std::unique_ptr<DibImage> image(MakePageImage(layout));
    return MeasureContentSkew(image.get());
}

constexpr int kWhite = 232; // as bright as the paper: a white lid
constexpr int kDark = 40;

} // namespace

TEST(ContentSkew, FindsTheAngleOfTextLinesOnEitherSurround) {
    struct Case {
        int bits, dpi, surround;
        double angle;
    };
    const Case cases[] = {
        {8, 150, kWhite, -10.0},  {8, 150, kWhite, 0.37}, {24, 150, kWhite, 5.0},
        {24, 300, kWhite, -2.23}, {8, 300, kWhite, 10.0}, {24, 150, kDark, -7.0},
        {8, 150, kDark, 0.37},    {8, 300, kDark, 2.0},   {8, 150, kWhite, 0.0},
    };
    for (const Case& c : cases) {
        ContentSkew skew = Measure(TextPage(c.bits, c.dpi, c.surround, c.angle));
        // The sign counts as well as the size: for the case at -2.23 an answer from -2.28 to -2.18
        // passes.
        EXPECT_NEAR(skew.angle, c.angle, 0.05)
            << c.bits << " bits, " << c.dpi << " dpi, surround " << c.surround;
        EXPECT_GE(skew.confidence, kTrustedContentConfidence) << c.angle;
        EXPECT_LE(skew.confidence, 1.0);
    }
}

TEST(ContentSkew, GivesNoConfidenceWithoutLines) {
    // A blank page on a white lid, and a photo with no straight edge in sight
    // (the page, all photo, runs on past the image).
    PageLayout blank = TextPage(8, 150, kWhite, 3.0);
    blank.text = false;
    blank.rules = 0;
    ContentSkew none = Measure(blank);
    // The sheet is turned by 3 degrees, yet the angle must be exactly 0: a page that cannot be
    // measured reports no guess, and doubt has to be set.
    EXPECT_EQ(none.confidence, 0.0);
    EXPECT_EQ(none.angle, 0.0);
    EXPECT_NE(none.doubt, nullptr);

    PageLayout photo = blank;
    photo.bits = 24;
    photo.pageWidth = 3 * photo.width;
    photo.pageHeight = 3 * photo.height;
    // The photo's corners are fractions of the page, so 0 to 1 covers all of it and leaves no
    // frame to measure.
    photo.photoLeft = photo.photoTop = 0;
    photo.photoRight = photo.photoBottom = 1;
    // Unlike the blank page, a photo may earn some confidence, as long as it stays below the
    // trusted level.
    EXPECT_LT(Measure(photo).confidence, kTrustedContentConfidence);
}

TEST(ContentSkew, MeasuresAPhotoOnPaperByItsFrame) {
    PageLayout photo = TextPage(24, 150, kWhite, -4.5);
    // Without text and rules, and with a lid as bright as the paper, the photo's frame is the
    // straight edge left to measure. It lies a tenth of the page in from each side, and the
    // tolerance is twice that for text.
    photo.text = false;
    photo.rules = 0;
    photo.photoLeft = photo.photoTop = 0.1;
    photo.photoRight = photo.photoBottom = 0.9;
    ContentSkew skew = Measure(photo);
    EXPECT_NEAR(skew.angle, -4.5, 0.1);
}

TEST(ContentSkew, RefusesWhatItCannotMeasure) {
    // A null image is a permitted argument and must come back as a result without confidence.
    EXPECT_EQ(MeasureContentSkew(nullptr).confidence, 0.0);
    std::unique_ptr<DibImage> tiny(MakeImage(IT_GRAY256, 15, 200));
    EXPECT_EQ(MeasureContentSkew(tiny.get()).confidence, 0.0);
    // Far wider than high: too few rows left for the sweep.
    std::unique_ptr<DibImage> strip(MakeImage(IT_GRAY256, 12000, 40));
    EXPECT_EQ(MeasureContentSkew(strip.get()).confidence, 0.0);
    std::unique_ptr<DibImage> mono(MakeImage(IT_MONO, 64, 64));
    EXPECT_EQ(MeasureContentSkew(mono.get()).confidence, 0.0);
}

TEST(ContentSkew, CountsTheProfilesAlikeByInkPixelsAndByColumns) {
    struct Case {
        const char* name;
        PageLayout layout;
    };
    // Only agreement is asked for here, so a case may lie outside the angles tested for accuracy,
    // as the one at 31 degrees does.
    std::vector<Case> cases = {
        {"white lid, turned", TextPage(8, 150, kWhite, -10.0)},
        {"white lid, level", TextPage(24, 150, kWhite, 0.0)},
        {"dark surround", TextPage(8, 150, kDark, 0.37)},
        {"dark surround, far", TextPage(24, 150, kDark, 31.0)},
    };
    PageLayout odd = TextPage(8, 150, kDark, -2.5);
    odd.width = 517, odd.height = 611, odd.pageWidth = 430, odd.pageHeight = 540;
    cases.push_back({"odd size", odd});
    PageLayout tall = TextPage(8, 150, kWhite, 4.0);
    tall.width = 240, tall.height = 2600, tall.pageWidth = 200, tall.pageHeight = 2500;
    cases.push_back({"tall and narrow", tall});
    PageLayout hatched = TextPage(8, 150, kWhite, 1.5);
    hatched.hatchTop = 0.3, hatched.hatchBottom = 0.6;
    cases.push_back({"hatched figure", hatched});
    PageLayout photo = TextPage(24, 150, kWhite, -4.5);
    photo.photoLeft = photo.photoTop = 0.1;
    photo.photoRight = photo.photoBottom = 0.9;
    cases.push_back({"photo", photo});
    for (const Case& c : cases) {
        std::unique_ptr<DibImage> image(MakePageImage(c.layout));
        const ContentSkew byInk = MeasureContentSkew(image.get(), ProfileCounting::InkPixels);
        for (ProfileCounting counting : {ProfileCounting::Columns, ProfileCounting::Quicker}) {
            const ContentSkew other = MeasureContentSkew(image.get(), counting);
            // Exact equality, with no tolerance: a quicker way of counting must arrive at the same
            // counts, not at close ones. The doubt is compared as a pointer, so the same constant
            // has to come back, not merely the same wording.
            EXPECT_EQ(other.angle, byInk.angle) << c.name;
            EXPECT_EQ(other.confidence, byInk.confidence) << c.name;
            EXPECT_EQ(other.doubt, byInk.doubt) << c.name;
        }
    }
}

TEST(ContentSkew, MeasuresAlikeInMemoryAndInItsFile) {
    // Rows read where they lie against rows read from the temporary file: the
    // contrast channel's counts, the reduced copy (by 1 and by 2) and its ink.
    struct Case {
        const char* name;
        PageLayout layout;
    };
    std::vector<Case> cases = {
        {"grey, white lid", TextPage(8, 150, kWhite, -3.0)},
        {"colour, dark surround", TextPage(24, 150, kDark, 6.0)},
    };
    PageLayout blue = TextPage(24, 150, kWhite, 2.0);
    // Values run blue, green, red. Paper and ink differ by 150 - 140 = 10 in blue, 225 - 60 = 165
    // in green and 240 - 20 = 220 in red, which is why red is the channel expected below. The
    // surround repeats the paper's colour to act as a matching lid.
    blue.pageBgr[0] = 150, blue.pageBgr[1] = 225, blue.pageBgr[2] = 240;
    blue.inkBgr[0] = 140, blue.inkBgr[1] = 60, blue.inkBgr[2] = 20;
    blue.surroundBgr[0] = 150, blue.surroundBgr[1] = 225, blue.surroundBgr[2] = 240;
    cases.push_back({"blue ink on yellow paper", blue});
    PageLayout odd = TextPage(8, 150, kDark, 1.0);
    odd.width = 1301, odd.height = 1103, odd.pageWidth = 1200, odd.pageHeight = 1000;
    cases.push_back({"reduced by two, odd size", odd});
    // Keeps the dark surround and the angle of the grey page; only depth and sizes change.
    PageLayout oddColour = odd;
    oddColour.bits = 24;
    oddColour.width = 517, oddColour.height = 613, oddColour.pageWidth = 450;
    oddColour.pageHeight = 560;
    cases.push_back({"colour, odd size", oddColour});
    for (const Case& c : cases) {
        // Drawn twice from one layout, since swapping out changes where an image keeps its rows;
        // the comparison relies on both drawings having the same pixels.
        std::unique_ptr<DibImage> inMemory(MakePageImage(c.layout));
        std::unique_ptr<DibImage> inFile(MakePageImage(c.layout));
        // Has to succeed before anything is read, or memory would be compared with memory.
        ASSERT_TRUE(SwapOut(&inFile->Storage())) << c.name;
        if (c.layout.bits == 24) {
            unsigned long fromMemory[4][256] = {}, fromFile[4][256] = {};
            ASSERT_TRUE(ContrastHistograms(inMemory.get(), fromMemory)) << c.name;
            ASSERT_TRUE(ContrastHistograms(inFile.get(), fromFile)) << c.name;
            // An assertion, so that the first differing level ends the test instead of reporting
            // up to 4 x 256 = 1024 of them.
            for (int channel = 0; channel < 4; ++channel)
                for (int v = 0; v < 256; ++v)
                    ASSERT_EQ(fromMemory[channel][v], fromFile[channel][v])
                        << c.name << ": channel " << channel << ", level " << v;
        }
        // Of these layouts only the blue one sets an ink colour, and a first component of 0 or
        // more marks it.
        if (c.layout.inkBgr[0] >= 0) {
            EXPECT_EQ(ChooseContrastChannel(inMemory.get()), ContrastChannel::Red) << c.name;
        }
        const ContentSkew a = MeasureContentSkew(inMemory.get());
        const ContentSkew b = MeasureContentSkew(inFile.get());
        // Checked after measuring: had the rows been brought back into memory on the way, equal
        // results would say nothing about reading from the file.
        ASSERT_FALSE(inFile->RowsInMemory()) << c.name;
        EXPECT_EQ(a.angle, b.angle) << c.name;
        EXPECT_EQ(a.confidence, b.confidence) << c.name;
        EXPECT_EQ(a.doubt, b.doubt) << c.name;
    }
}
