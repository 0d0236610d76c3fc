#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "api/operation_id.h"
#include "api/run_operations.h"
#include "api/run_report.h"
#include "ops/deskew/deskew_image.h"
#include "ops/rotate_image.h"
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

// Pixels for which ink(x, y) holds that lie outside kept.
template <typename Ink> long InkOutside(int width, int height, const RECT& kept, Ink ink) {
    long count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink(x, y) && (x < kept.left || x > kept.right || y < kept.top || y > kept.bottom))
                ++count;
    return count;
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
    const char* why = nullptr;
    EXPECT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent, nullptr, nullptr, &why), 0);
    EXPECT_EQ(ImageRows(image), before);
    EXPECT_EQ(why, kTrimNothingBesideThePaper);
    delete image;
    DibImage* none = nullptr;
    EXPECT_EQ(TrimEdges(none, kTrimToPaper, RecordPercent, nullptr, nullptr, &why), 0);
    EXPECT_EQ(why, kTrimNotAPage);
    DibImage* tiny = MakeGreyImage(6, 40, [](int, int) { return 200; });
    EXPECT_EQ(TrimEdges(tiny, kTrimToPaper, RecordPercent, nullptr, nullptr, &why), 0);
    EXPECT_EQ(why, kTrimTooSmall);
    delete tiny;
}

TEST(TrimEdges, LeavesAPageWithoutSurroundOrFill) {
    // Nothing here is evidently not paper: Trim Edges leaves the page as it
    // is, whatever lies at its borders.
    struct Case {
        const char* name;
        int (*level)(int x, int y);
    };
    const Case cases[] = {
        {"paper to the border, letters at it",
         [](int x, int y) { return InLetters(x, y, 0, 3, 299, 351) ? 40 : 230; }},
        {"shade over a third of the page, with text in it",
         [](int x, int y) {
             double light = x < 200 ? 1.0 : 1.0 - 0.55 * (x - 200) / 99.0;
             int paper = static_cast<int>(230 * light);
             return InLetters(x, y, 20, 20, 299, 340) ? paper / 5 : paper;
         }},
        {"a photograph", PhotographLevel},
        {"a smooth picture",
         [](int x, int y) {
             return static_cast<int>(120 + 90 * std::sin(x * 0.03 + 2 * std::sin(y * 0.02)) *
                                               std::cos(y * 0.025));
         }},
    };
    for (const Case& c : cases) {
        DibImage* image = MakeGreyImage(300, 352, c.level);
        DibImage* original = image;
        std::vector<BYTE> before = ImageRows(image);
        RECT kept;
        EXPECT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent, &kept), 0) << c.name;
        EXPECT_EQ(image, original) << c.name;
        EXPECT_EQ(ImageRows(image), before) << c.name;
        const char* why = nullptr;
        EXPECT_EQ(TrimEdges(image, 10, RecordPercent, &kept, nullptr, &why), 0)
            << c.name << ", margin 10";
        EXPECT_NE(why, nullptr) << c.name;
        delete image;
    }
}

TEST(TrimEdges, CutsSurroundAndShadowButNeverInk) {
    // Paper from (40, 40) to (259, 319) on a surround of 50; letters run up
    // to the paper's edge, or a binding shadow darkens its left side.
    struct Case {
        const char* name;
        int (*level)(int x, int y);
        bool (*ink)(int x, int y);
        LONG left; // the cut's left edge at least
    };
    const Case cases[] = {
        {"letters 4 pixels from the page's edge",
         [](int x, int y) {
             if (x < 40 || x > 259 || y < 40 || y > 319)
                 return 50;
             return InLetters(x, y, 44, 60, 255, 300) ? 30 : 230;
         },
         [](int x, int y) { return InLetters(x, y, 44, 60, 255, 300); }, 40},
        {"a binding shadow beside the surround",
         [](int x, int y) {
             if (x < 40 || x > 259 || y < 40 || y > 319)
                 return 50;
             int paper = x < 90 ? 50 + (230 - 50) * (x - 40) / 50 : 230;
             return InLetters(x, y, 100, 60, 240, 300) ? 30 : paper;
         },
         [](int x, int y) { return InLetters(x, y, 100, 60, 240, 300); }, 50},
    };
    for (const Case& c : cases) {
        DibImage* image = MakeGreyImage(300, 360, c.level);
        RECT kept;
        ASSERT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent, &kept), 1) << c.name;
        EXPECT_EQ(InkOutside(300, 360, kept, c.ink), 0) << c.name;
        EXPECT_GE(kept.left, c.left) << c.name;
        EXPECT_GE(kept.top, 40) << c.name;
        EXPECT_LE(kept.right, 259) << c.name;
        EXPECT_LE(kept.bottom, 319) << c.name;
        delete image;
        // A margin of 0 keeps the ink whole too.
        image = MakeGreyImage(300, 360, c.level);
        ASSERT_EQ(TrimEdges(image, 0, RecordPercent, &kept), 1) << c.name;
        EXPECT_EQ(InkOutside(300, 360, kept, c.ink), 0) << c.name << ", margin 0";
        delete image;
    }
}

TEST(TrimEdges, TellsTheFillFromNearlyWhitePaper) {
    // Under a lid as bright as the paper, after a Deskew: paper of 250 is
    // told from the rotation's white, which goes; pure white paper is not,
    // and the page stays as it is.
    for (int paper : {250, 255}) {
        PageLayout layout = Page(24, paper, 5.0);
        layout.pageLevel = paper;
        DibImage* image = MakePageImage(layout);
        ASSERT_EQ(DeskewImage(image, false, RecordPercent), 1) << paper;
        DibImage* turned = image;
        int result = TrimEdges(image, kTrimToPaper, RecordPercent);
        if (paper == 255) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(image, turned);
        } else {
            ASSERT_EQ(result, 1);
            bool white = false;
            const LONG rows[2] = {0, image->Height() - 1};
            for (LONG x = 0; x < image->Width(); ++x)
                for (LONG y : rows)
                    white = white || PixelAt(image, x, y) == std::vector<BYTE>{255, 255, 255};
            EXPECT_FALSE(white) << "the fill is left";
        }
        delete image;
    }
}

// The bundled sample's job: after Auto Density the paper is as white as the
// rotation's fill, which the run's turn still tells by its place, so Trim
// Edges cuts the dark wedges of surround the turned crop leaves and the fill
// in either order, to the same rectangle of paper.
TEST(TrimEdges, CutsTheTurnedCropsWedgesInEitherOrder) {
    PageLayout layout;
    layout.angle = 4.0;
    const int orders[2][4] = {{OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_TRIM_EDGES},
                              {OP_CROP, OP_DESKEW, OP_TRIM_EDGES, OP_AUTO_DENSITY}};
    RECT kept[2] = {};
    for (int k = 0; k < 2; ++k) {
        DibImage* image = MakePageImage(layout);
        RunReport report;
        ASSERT_TRUE(RunOperationList(&image, orders[k], 4, RunSettings(), &report));
        const StepReport& trim = report.steps[k == 0 ? 3 : 2];
        ASSERT_EQ(trim.applied, 1) << k;
        kept[k] = trim.kept;
        // The page is 360 x 450 pixels; a wedge beside it would widen the cut.
        EXPECT_LE(image->Width(), 360) << k;
        EXPECT_GE(image->Width(), 340) << k;
        EXPECT_LE(image->Height(), 450) << k;
        EXPECT_GE(image->Height(), 430) << k;
        for (LONG y = 0; y < image->Height(); ++y)
            for (LONG x : {0L, 1L, image->Width() - 2L, image->Width() - 1L})
                ASSERT_GE(PixelAt(image, x, y)[0], 128) << k << " at " << x << ", " << y;
        delete image;
    }
    EXPECT_EQ(kept[0].left, kept[1].left);
    EXPECT_EQ(kept[0].top, kept[1].top);
    EXPECT_EQ(kept[0].right, kept[1].right);
    EXPECT_EQ(kept[0].bottom, kept[1].bottom);
}

// A stroke that lies along the turned picture's border (a score's bracket
// that a crop left at the edge, with the staves that start from it) is ink,
// not surround, even where it lies as close to the border as a page's edge:
// the fill is cut, the stroke kept whole.
TEST(TrimEdges, KeepsAStrokeAlongATurnedPicturesBorder) {
    auto level = [](int x, int y) {
        bool bar = x < 4 && y > 20 && y < 380;
        bool staff = x < 200 && y > 20 && y < 380 && y % 10 == 0;
        bool mark = x > 40 && x < 260 && y > 30 && y < 370 && (y / 12) % 2 == 0 && (x / 9) % 3 != 0;
        return bar || staff || mark ? 0 : 255;
    };
    const double angle = 0.3; // a content angle, below the smallest border turn
    DibImage* image = MakeGreyImage(300, 400, level);
    ASSERT_EQ(RotateImage(image, angle, RecordPercent, 0.1), 1);
    RotationTurn turn;
    RecordTurn(turn, angle, 300, 400, image);
    const LONG width = image->Width(), height = image->Height();
    const size_t stride = image->RowByteCount();
    std::vector<BYTE> turned = ImageRows(image);
    RECT kept;
    ASSERT_EQ(TrimEdges(image, kTrimToPaper, RecordPercent, &kept, &turn), 1);
    long lost = InkOutside(width, height, kept, [&](int x, int y) {
        return turned[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] < 128;
    });
    EXPECT_EQ(lost, 0) << kept.left << ", " << kept.top << " - " << kept.right << ", "
                       << kept.bottom;
    delete image;
}

// With the turn known, pure white is still fill where the level tells it
// from the paper: a lid that Auto Density made as white as the rotation's
// corners, beyond a page it did not, goes with them, as it does without the
// turn, to the same bytes.
TEST(TrimEdges, CutsAWhiteLidWithTheTurnsFill) {
    PageLayout layout = TextScanLayout(720, 900, 0, 1.2, 24, 240, 4.0);
    layout.pageWidth = 600;
    layout.pageHeight = 780;
    layout.margin = 40;
    const int ids[3] = {OP_AUTO_DENSITY, OP_DESKEW, OP_TRIM_EDGES};
    DibImage* image = MakePageImage(layout);
    RunReport report;
    ASSERT_TRUE(RunOperationList(&image, ids, 3, RunSettings(), &report));
    ASSERT_NE(report.steps[1].deskew.turned, 0.0);
    ASSERT_EQ(report.steps[2].applied, 1);
    long white = 0;
    for (LONG y = 0; y < image->Height(); ++y)
        for (LONG x = 0; x < image->Width(); ++x)
            if (x == 0 || y == 0 || x == image->Width() - 1 || y == image->Height() - 1)
                white += PixelAt(image, x, y) == std::vector<BYTE>{255, 255, 255};
    EXPECT_EQ(white, 0) << image->Width() << "x" << image->Height();
    // Without the turn: the same page.
    DibImage* plain = MakePageImage(layout);
    RunReport apart;
    ASSERT_TRUE(RunOperationList(&plain, ids, 2, RunSettings(), &apart));
    ASSERT_EQ(TrimEdges(plain, kTrimToPaper, RecordPercent), 1);
    EXPECT_EQ(ImageRows(plain), ImageRows(image));
    delete plain;
    delete image;
}
