/*
 * Checks how a page image becomes a mask of set and clear bytes and how the outermost solid points
 * are found in it. Small masks with values worked out by hand go through the single steps: grey
 * conversion, median, convolution, threshold and the blanking of the frame. BuildPageMask is then
 * run on whole images, and its mask is handed to FindPageExtremes. The steps change the mask in
 * place. TestMask counts rows from the top while the bytes begin with the bottom row, so a test
 * has to know which of the two orders it is using.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ops/deskew/page_extremes.h"
#include "ops/deskew/page_mask.h"
#include "page_test_images.h"

namespace {

// The weights add up to 0, so a flat area gives 0 at any brightness; only the four diagonal
// neighbours are weighed against the centre.
const LONG kEdgeKernel[9] = {-1, 0, -1, 0, 4, 0, -1, 0, -1};

// The mask bytes in their own order, row after row.
std::vector<BYTE> MaskBytes(TestMask& mask) {
    return std::vector<BYTE>(mask.data(), mask.data() + mask.width * mask.height);
}

// The list must not be longer than width x height, or the copy runs on into the guard bytes.
void SetMaskBytes(TestMask& mask, const std::vector<BYTE>& bytes) {
    std::copy(bytes.begin(), bytes.end(), mask.data());
}

// RECT and POINT have no operator==, so the checks compare lists of numbers, which are also
// printed when they differ.
std::vector<LONG> Edges(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

std::vector<LONG> Coordinates(const POINT& p) {
    return {p.x, p.y};
}

} // namespace

TEST(ConvertToGrey, WeighsBlueMoreThanRedAndFillsTheMaskFromTheBottomRow) {
    struct Case {
        BYTE b0, b1, b2, grey;
    };
    // The weights are 38, 76 and 14 in 128ths, with the fraction dropped: (38 x 255) >> 7 = 75,
    // (14 x 255) >> 7 = 27 and (76 x 255) >> 7 = 151. Together they make 128, so white stays 255.
    const Case cases[] = {{255, 0, 0, 75}, {0, 0, 255, 27}, {0, 255, 0, 151}, {255, 255, 255, 255}};
    std::unique_ptr<DibImage> image(MakeImage(IT_RGB24, 4, 2));
    BYTE top[12] = {};
    BYTE bottom[12] = {};
    for (int i = 0; i < 4; ++i) {
        top[3 * i] = cases[i].b0;
        top[3 * i + 1] = cases[i].b1;
        top[3 * i + 2] = cases[i].b2;
    }
    bottom[0] = 128; // the first mask byte: (38 x 128) >> 7 = 38
    image->WriteRow(0, top);
    image->WriteRow(1, bottom);

    TestMask mask(4, 2);
    ASSERT_EQ(ConvertToGrey(image.get(), mask.data()), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mask.At(i, 0), cases[i].grey) << "case " << i;
    // Bytes 0 to 3 hold image row 1, the bottom one; byte 4 starts row 0, whose first pixel is the
    // pure blue case, hence 75.
    EXPECT_EQ(mask.data()[0], 38);
    EXPECT_EQ(mask.data()[4], 75);
}

TEST(MedianOfNine, IsTheFifthSmallest) {
    // The tenth number is the expected median. In the second and third rows five equal values
    // outvote four, which is how the filter decides on a two-level mask.
    const BYTE cases[][10] = {
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 5},
        {0, 0, 0, 0, 255, 255, 255, 255, 255, 255},
        {255, 255, 255, 255, 0, 0, 0, 0, 0, 0},
        {7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
        {200, 10, 180, 30, 160, 50, 140, 70, 120, 120},
    };
    for (const auto& c : cases) {
        BYTE values[9];
        std::copy(c, c + 9, values);
        EXPECT_EQ(MedianOfNine(values), c[9]);
    }
}

TEST(MedianFilter3x3, SeesTheValuesAlreadyReplacedBelowAndToTheLeft) {
    // Masks in their own byte order; the first row is the picture's bottom row.
    struct Case {
        const char* name;
        LONG width, height;
        std::vector<BYTE> before, after;
    };
    // In the first case inner pixel 1 has 3 + 0 + 2 = 5 set bytes around and in it and becomes
    // 255; pixel 2 then counts 3 + 1 + 1 = 5, but only 4 with the old left value. In the second,
    // row 1 counts 3 + 2 + 0 = 5, and row 2 then 3 + 0 + 2 = 5 instead of 2 + 0 + 2 = 4.
    const Case cases[] = {
        // The second interior pixel is clear if it sees the old value of the
        // pixel to its left.
        {"left",
         4,
         3,
         {255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0},
         {255, 255, 255, 255, 0, 255, 255, 0, 255, 255, 0, 0}},
        // Mask row 2 is set only when mask row 1 was done before it.
        {"below",
         3,
         4,
         {255, 255, 255, 255, 0, 255, 0, 0, 0, 255, 255, 0},
         {255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        TestMask mask(c.width, c.height);
        SetMaskBytes(mask, c.before);
        MedianFilter3x3(mask.data(), c.width, c.height);
        EXPECT_EQ(MaskBytes(mask), c.after) << c.name;
    }
}

TEST(MedianFilter3x3, RemovesASingleDarkPixelAndKeepsTheBorder) {
    TestMask mask(10, 10);
    mask.Fill(200);
    mask.Set(5, 5, 0);
    // Column 0 has no full 3 x 3 surround, so this dark pixel stays although its neighbours are
    // all 200.
    mask.Set(0, 3, 0);
    MedianFilter3x3(mask.data(), 10, 10);
    EXPECT_EQ(mask.At(5, 5), 200);
    EXPECT_EQ(mask.At(0, 3), 0);

    // Two columns are all border, so even a lone set pixel stays.
    TestMask narrow(2, 5);
    narrow.Set(1, 2);
    MedianFilter3x3(narrow.data(), 2, 5);
    EXPECT_EQ(narrow.At(1, 2), 255);
}

TEST(Convolve, EdgeKernelLightsBrightPixelsOnADarkerDiagonalSurround) {
    struct Case {
        BYTE centre, diagonal, expected;
    };
    // Four times the centre less the four diagonals, held to 0 to 255: 800 - 400 = 400 gives 255,
    // 200 - 400 gives 0, 400 - 360 gives 40, and equal levels cancel out.
    const Case cases[] = {{200, 100, 255}, {50, 100, 0}, {100, 90, 40}, {120, 120, 0}};
    for (const Case& c : cases) {
        TestMask mask(3, 3);
        mask.Fill(c.diagonal);
        mask.Set(1, 1, c.centre);
        // The straight neighbours have no weight.
        mask.Set(1, 0, 0);
        mask.Set(0, 1, 255);
        ASSERT_EQ(Convolve(mask.data(), 3, 3, 3, 1, kEdgeKernel), 1);
        EXPECT_EQ(mask.At(1, 1), c.expected) << int(c.centre) << " on " << int(c.diagonal);
        EXPECT_EQ(mask.At(0, 0), c.diagonal);
        EXPECT_EQ(mask.At(1, 0), 0);
        EXPECT_TRUE(mask.GuardsIntact());
    }
}

TEST(Convolve, LeavesMasksWithoutInteriorAlone) {
    TestMask mask(2, 7);
    mask.Fill(9);
    // Having nothing to do still counts as success.
    ASSERT_EQ(Convolve(mask.data(), 2, 7, 3, 1, kEdgeKernel), 1);
    EXPECT_EQ(mask.CountSet(), 14);
    EXPECT_EQ(mask.At(1, 3), 9);
}

TEST(Threshold, SetsFromTheLevelOn) {
    TestMask mask(3, 1);
    // The level itself counts as set: 20 becomes 255, 19 becomes 0.
    SetMaskBytes(mask, {19, 20, 200});
    Threshold(mask.data(), 20, 3, 1);
    EXPECT_EQ(MaskBytes(mask), (std::vector<BYTE>{0, 255, 255}));
}

TEST(BlankFrame, KeepsTheTopStripWhereAnEdgeRunsOnIntoTheImage) {
    TestMask mask(100, 120);
    mask.SetBlock(50, 0, 50, 100); // runs on below row 5
    mask.SetBlock(60, 2, 60, 2);   // rows 3 to 5 clear
    // Set down to row 4 only, so the run ends before row 5 and the column is cleared.
    mask.SetBlock(70, 0, 70, 4);   // stops inside the strip
    BlankFrame(mask.data(), 100, 120);
    for (LONG y = 0; y <= 100; ++y)
        EXPECT_EQ(mask.At(50, y), 255) << "row " << y;
    EXPECT_EQ(mask.At(60, 2), 0);
    for (LONG y = 0; y <= 4; ++y)
        EXPECT_EQ(mask.At(70, y), 0);
}

TEST(BlankFrame, TestsTheOtherStripsJustBeyondThemInOrder) {
    TestMask mask(60, 50);
    // Bottom strip (rows 46 to 49): column 20 runs on through rows 43 to 45,
    // column 21 does not.
    mask.SetBlock(20, 40, 20, 49);
    mask.SetBlock(21, 46, 21, 49);
    // Left strip (columns 0 to 5): row 20 runs on through columns 6 to 8.
    mask.SetBlock(0, 20, 10, 20);
    mask.SetBlock(0, 22, 5, 22);
    // Right strip (columns 52 to 59): row 30 runs on through columns 49 to 51.
    mask.SetBlock(45, 30, 59, 30);
    // Of columns 49 to 51 only 51 is set here, which is not enough to keep the row. Column 51
    // itself lies outside the strip and stays.
    mask.SetBlock(51, 32, 59, 32);
    BlankFrame(mask.data(), 60, 50);
    EXPECT_EQ(mask.At(20, 49), 255);
    EXPECT_EQ(mask.At(21, 49), 0);
    EXPECT_EQ(mask.At(0, 20), 255);
    EXPECT_EQ(mask.At(0, 22), 0);
    EXPECT_EQ(mask.At(59, 30), 255);
    EXPECT_EQ(mask.At(52, 32), 0);
    EXPECT_EQ(mask.At(51, 32), 255);
}

TEST(BlankFrame, ClearsTheEndsOfBorderColumnsThatTheTopStripKept) {
    TestMask mask(30, 30);
    // The column runs the full height, so it passes the top strip's test. Nothing is set to the
    // right of it, so the left strip must clear it, including both corner pixels.
    mask.SetBlock(0, 0, 0, 29);
    BlankFrame(mask.data(), 30, 30);
    EXPECT_EQ(mask.CountSet(), 0);
}

TEST(BlankFrame, TreatsTestedPixelsOutsideASmallMaskAsClear) {
    const LONG sizes[][2] = {{1, 1}, {3, 3}, {10, 6}, {10, 7}, {11, 6}, {8, 20}, {20, 4}};
    for (const auto& size : sizes) {
        TestMask mask(size[0], size[1]);
        mask.Fill(255);
        BlankFrame(mask.data(), size[0], size[1]);
        EXPECT_TRUE(mask.GuardsIntact()) << size[0] << "x" << size[1];
        // The right strip cannot see three columns beyond it.
        if (size[0] < 11) {
            // The strip is 8 columns wide and looks at the 3 before it, so it needs a width of 11;
            // at 10 one tested column is missing and counts as clear, and the last column goes
            // even on a full mask.
            for (LONG y = 0; y < size[1]; ++y)
                EXPECT_EQ(mask.At(size[0] - 1, y), 0) << size[0] << "x" << size[1];
        }
    }
}

TEST(BuildPageMask, AnAllWhitePageLeavesNothingSet) {
    const ImageType types[] = {IT_GRAY256, IT_RGB24};
    for (ImageType type : types) {
        std::unique_ptr<DibImage> image(MakeImage(type, 40, 30));
        // 120 bytes are one row of 40 pixels at 24 bits; the grey image needs just the first 40.
        std::vector<BYTE> white(120, 255);
        for (LONG y = 0; y < 30; ++y)
            image->WriteRow(y, white.data());
        TestMask mask(40, 30);
        // The recorder is shared, so the reports of the previous type have to go before the exact
        // list is compared.
        RecordedPercents().clear();
        ASSERT_EQ(BuildPageMask(image.get(), mask.data(), RecordPercent), 1);
        EXPECT_EQ(mask.CountSet(), 0) << "type " << type;
        EXPECT_EQ(RecordedPercents(), (std::vector<LONG>{10, 20, 30, 40}));
        EXPECT_FALSE(FindPageExtremes(mask.data(), 40, 30).found);
    }
}

TEST(BuildPageMask, RefusesOtherTypesBeforeTouchingTheMask) {
    std::unique_ptr<DibImage> image(MakeImage(IT_RGB16, 20, 20));
    TestMask mask(20, 20);
    // A 7 is neither 0 nor 255, so it would not outlast a threshold and shows whether the mask was
    // written.
    mask.Set(3, 3, 7);
    EXPECT_EQ(BuildPageMask(image.get(), mask.data(), nullptr), 0);
    EXPECT_EQ(mask.At(3, 3), 7);
}

TEST(BuildPageMask, HandlesImagesTooSmallForTheFrame) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {5, 9}, {10, 6}, {11, 7}, {12, 3}};
    for (const auto& size : sizes) {
        std::unique_ptr<DibImage> image(
            MakeGreyImage(size[0], size[1], [](int x, int y) { return (x * 37 + y * 91) % 256; }));
        TestMask mask(size[0], size[1]);
        // The call succeeds with a null progress function, so callers may leave it out.
        ASSERT_EQ(BuildPageMask(image.get(), mask.data(), nullptr), 1);
        EXPECT_TRUE(mask.GuardsIntact()) << size[0] << "x" << size[1];
    }
}

TEST(BuildPageMask, FindsABrightRectangleOnADarkSurroundWhereThePictureHasIt) {
    // Rows count from the top although the mask holds the bottom row first.
    std::unique_ptr<DibImage> image(MakeGreyImage(160, 260, [](int x, int y) {
        // The rectangle is 100 by 200 pixels and stays clear of the strips that BlankFrame
        // empties, so its outline is not cut.
        return (x >= 10 && x <= 109 && y >= 20 && y <= 219) ? 255 : 0;
    }));
    TestMask mask(160, 260);
    ASSERT_EQ(BuildPageMask(image.get(), mask.data(), nullptr), 1);
    PageExtremes extremes = FindPageExtremes(mask.data(), 160, 260);
    ASSERT_TRUE(extremes.found);
    // The bounds are inclusive: 10 + 100 - 1 = 109 and 20 + 200 - 1 = 219.
    EXPECT_EQ(Edges(extremes.bounds), (std::vector<LONG>{10, 20, 109, 219}));
}

TEST(IsSolidPixel, NeedsThreeSetNeighbours) {
    TestMask mask(10, 10);
    mask.SetBlock(3, 4, 5, 4); // the middle pixel has two set neighbours
    EXPECT_FALSE(IsSolidPixel(mask.data(), 10, 10, 4, 4));
    EXPECT_FALSE(FindPageExtremes(mask.data(), 10, 10).found);
    // This neighbour touches the middle pixel only at a corner, so diagonal neighbours count like
    // straight ones.
    mask.Set(5, 5); // now three
    EXPECT_TRUE(IsSolidPixel(mask.data(), 10, 10, 4, 4));
    EXPECT_TRUE(FindPageExtremes(mask.data(), 10, 10).found);
}

TEST(FindPageExtremes, BreaksTiesTowardTheTopAndTheLeft) {
    // 2x2 blocks: every pixel of one has three set neighbours.
    TestMask mask(80, 80);
    // Each side has two blocks that tie for it: x = 5 on the left, y = 8 at the top, and row or
    // column 61, the second of a block begun at 60, at the bottom and right. The higher or the
    // more leftward block must win, whatever its place in this list.
    const LONG blocks[][2] = {{5, 40},  {5, 10},  {12, 8},  {30, 8},
                              {40, 60}, {20, 60}, {60, 30}, {60, 50}};
    for (const auto& b : blocks)
        mask.SetBlock(b[0], b[1], b[0] + 1, b[1] + 1);
    PageExtremes e = FindPageExtremes(mask.data(), 80, 80);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(Coordinates(e.LeftPoint), (std::vector<LONG>{5, 10}));
    EXPECT_EQ(Coordinates(e.TopPoint), (std::vector<LONG>{12, 8}));
    EXPECT_EQ(Coordinates(e.BottomPoint), (std::vector<LONG>{20, 61}));
    EXPECT_EQ(Coordinates(e.RightPoint), (std::vector<LONG>{61, 30}));
    EXPECT_EQ(Edges(e.bounds), (std::vector<LONG>{5, 8, 61, 61}));
    EXPECT_TRUE(HasPageContent(e));
}

TEST(FindPageExtremes, IgnoresTheImageBorderAndCallsOneRowDegenerate) {
    // The image's border column never qualifies, however solid.
    TestMask mask(40, 40);
    mask.SetBlock(0, 10, 1, 20);
    PageExtremes border = FindPageExtremes(mask.data(), 40, 40);
    ASSERT_TRUE(border.found);
    // Column 0 cannot be an extreme but still counts as a neighbour: (1, 10) is solid through (0,
    // 10), (0, 11) and (1, 11).
    EXPECT_EQ(Coordinates(border.LeftPoint), (std::vector<LONG>{1, 10}));

    // Two pixels qualify, both in row 10; their neighbours do not.
    TestMask row(40, 40);
    // The pixel in row 10 has three neighbours, two above and one below; each of those touches
    // only that pixel, so it is not solid itself.
    for (LONG x : {10, 30}) {
        row.Set(x, 10);
        row.Set(x - 1, 9);
        row.Set(x + 1, 9);
        row.Set(x, 11);
    }
    PageExtremes e = FindPageExtremes(row.data(), 40, 40);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(e.TopPoint.y, 10);
    EXPECT_EQ(e.BottomPoint.y, 10);
    // Points were found, yet top and bottom share a row and span no height, so found alone does
    // not mean there is a page to work with.
    EXPECT_FALSE(HasPageContent(e));
}
