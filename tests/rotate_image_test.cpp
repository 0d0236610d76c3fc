/*
 * Checks RotateImage by its result size, its pixels, its progress calls and the cases it declines.
 * The main pixel test compares it byte for byte with DirectTurn, a slow reference that computes
 * each destination pixel on its own, and smaller tests pin down the edges, the white fill and the
 * direction of a positive angle. Progress arrives through RecordPercent in a list shared by the
 * tests, which has to be cleared before a call whose progress is compared. After a successful turn
 * the tests go on with the image pointer as the call left it and delete that one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ops/angle_units.h"
#include "ops/rotate_image.h"
#include "page_test_images.h"

namespace {

// The turn straight from its definition: every destination pixel traced back
// with multiplications and floor divisions, rows taken from a copy of the
// whole source.
std::vector<BYTE> DirectTurn(DibImage* source, double angle, LONG newWidth, LONG newHeight) {
    int bpp = source->BitCount() / 8;
    LONG w = source->Width();
    LONG h = source->Height();
    std::vector<BYTE> rows = ImageRows(source);
    double theta = angle * kRadiansPerDegree;
    // Cosine and sine are held in 4096ths and the cast cuts toward zero: at 3.5 degrees the cosine
    // 4088.36 becomes 4088. Rounding instead would shift samples and break the byte comparison.
    long long cosQ = static_cast<long long>(std::cos(theta) * 4096);
    long long sinQ = static_cast<long long>(std::sin(theta) * 4096);
    // Starts all white, so a destination pixel skipped by the bounds test below stays white.
    std::vector<BYTE> out(static_cast<size_t>(newWidth * newHeight * bpp), 0xFF);
    for (LONG i = 0; i < newHeight; ++i)
        for (LONG j = 0; j < newWidth; ++j) {
            // Both pictures turn about their centres, taken as whole pixels by integer division,
            // so a width of 61 has its centre at 30.
            long long fx =
                (w / 2) * 4096ll + cosQ * (j - newWidth / 2) - sinQ * (i - newHeight / 2);
            long long fy =
                (h / 2) * 4096ll + sinQ * (j - newWidth / 2) + cosQ * (i - newHeight / 2);
            // Floor matters left of and above the source: fx = -1 gives xi = -1 and is rejected,
            // while a plain cast would give 0 and let the pixel in.
            long long xi = static_cast<long long>(std::floor(fx / 4096.0));
            long long yi = static_cast<long long>(std::floor(fy / 4096.0));
            long long xf = fx - xi * 4096;
            long long yf = fy - yi * 4096;
            // The nearer row serves only the bounds test. The bytes below come from row yi,
            // blended between two columns and not between rows.
            long long yr = yf > 2048 ? yi + 1 : yi;
            // The last allowed xi is w - 2 because the blend also reads the pixel to the right.
            if (xi < 0 || xi > w - 2 || yi < 0 || yr > h - 1)
                continue;
            const BYTE* p = &rows[static_cast<size_t>((yi * w + xi) * bpp)];
            // The two weights add up to 4096. With xf = 1024, bytes 100 and 200 give (100 * 3072 +
            // 200 * 1024) >> 12 = 125.
            for (int b = 0; b < bpp; ++b)
                out[static_cast<size_t>((i * newWidth + j) * bpp + b)] =
                    static_cast<BYTE>((p[b] * (4096 - xf) + p[b + bpp] * xf) >> 12);
        }
    return out;
}

// The caller owns the returned image. The row buffer is a full stride long, so it covers any
// padding as well.
DibImage* FilledImage(ImageType type, int width, int height, BYTE value) {
    DibImage* image = MakeImage(type, width, height);
    std::vector<BYTE> row(static_cast<size_t>(image->Stride()), value);
    for (int y = 0; y < height; ++y)
        image->WriteRow(y, row.data());
    return image;
}

// The percentages 0 to 100, each once and in order, as expected when there is no turn to do.
std::vector<LONG> FullProgress() {
    std::vector<LONG> percents;
    for (LONG p = 0; p <= 100; ++p)
        percents.push_back(p);
    return percents;
}

} // namespace

TEST(RotateImage, LeavesAnglesBelowOneDegreeAloneWithFullProgress) {
    // -0.99 shows that the size of the angle counts and not its sign. NaN fails every ordered
    // comparison and must end up with the angles that need no turn.
    const double angles[] = {0.5, -0.99, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN()};
    for (double angle : angles) {
        std::unique_ptr<DibImage> owner(MakeImage(IT_GRAY256, 30, 20));
        DibImage* image = owner.get();
        std::vector<BYTE> before = ImageRows(image);
        RecordedPercents().clear();
        EXPECT_EQ(RotateImage(image, angle, RecordPercent), 1) << angle;
        // The pointer must still name the object that owner will free.
        EXPECT_EQ(image, owner.get());
        EXPECT_EQ(ImageRows(image), before);
        EXPECT_EQ(RecordedPercents(), FullProgress()) << angle;
    }
}

TEST(RotateImage, MakesTheBoundingBoxOfTheTurnedPicture) {
    struct Case {
        LONG width, height;
        double angle;
        LONG newWidth, newHeight;
    };
    // The box is w * cos + h * sin by w * sin + h * cos, rounded: 100 x 50 at 2 degrees gives
    // 99.94 + 1.74 = 101.68, so 102, and 3.49 + 49.97 = 53.46, so 53.
    const Case cases[] = {{100, 50, 2, 102, 53},   {100, 50, -2, 102, 53}, {200, 100, 90, 100, 200},
                          {100, 50, 1.0, 101, 52}, {40, 40, 45, 57, 57},   {1, 1, -30, 1, 1}};
    for (const Case& c : cases) {
        DibImage* image = MakeImage(IT_GRAY256, c.width, c.height);
        ASSERT_EQ(RotateImage(image, c.angle, RecordPercent), 1) << c.angle;
        EXPECT_EQ(image->Width(), c.newWidth) << c.width << "x" << c.height << " at " << c.angle;
        EXPECT_EQ(image->Height(), c.newHeight) << c.width << "x" << c.height << " at " << c.angle;
        delete image;
    }
}

TEST(RotateImage, TracesEveryPixelBackInFixedPoint) {
    struct Case {
        ImageType type;
        int width, height;
        double angle;
    };
    // The small sizes reach the limits of sampling: 9 x 1 has a single row, and in 2 x 2 only
    // column 0 has a right neighbour to blend with.
    const Case cases[] = {{IT_RGB24, 61, 40, 3.5},   {IT_GRAY256, 57, 83, -7.25},
                          {IT_GRAY256, 40, 30, 1.0}, {IT_RGB24, 33, 47, -45},
                          {IT_GRAY256, 50, 21, 90},  {IT_GRAY256, 9, 1, 30},
                          {IT_RGB24, 2, 2, 60},      {IT_GRAY256, 64, 64, 120}};
    unsigned seed = 3;
    for (const Case& c : cases) {
        DibImage* image = MakeImage(c.type, c.width, c.height, seed++);
        // seed has already moved on, so seed - 1 builds an unturned twin of image for the
        // reference.
        std::unique_ptr<DibImage> source(MakeImage(c.type, c.width, c.height, seed - 1));
        RecordedPercents().clear();
        ASSERT_EQ(RotateImage(image, c.angle, RecordPercent), 1) << c.angle;
        EXPECT_NE(image, source.get());
        EXPECT_EQ(image->Type(), c.type);
        EXPECT_EQ(image->Header()->biXPelsPerMeter, 11811);
        EXPECT_EQ(ImageRows(image),
                  DirectTurn(source.get(), c.angle, image->Width(), image->Height()))
            << c.width << "x" << c.height << " at " << c.angle;
        // Progress follows the rows of the turned picture, not those of the source.
        EXPECT_EQ(RecordedPercents(), RowProgress(image->Height()));
        delete image;
    }
}

TEST(RotateImage, ASourceJustPastHalfWayIntoTheBottomRowFallsOutside) {
    // A black 12 x 3 page turned by -23.75 degrees (12 x 8): destination
    // pixel (0, 3) traces back into the bottom row 2049/4096 of the way down,
    // just beyond half way to the row below, which does not exist; it stays
    // white. Its neighbour (1, 3) lies inside the page.
    for (ImageType type : {IT_GRAY256, IT_RGB24}) {
        DibImage* image = FilledImage(type, 12, 3, 0);
        ASSERT_EQ(RotateImage(image, -23.75, RecordPercent), 1);
        ASSERT_EQ(image->Width(), 12);
        ASSERT_EQ(image->Height(), 8);
        std::vector<BYTE> white(static_cast<size_t>(image->BitCount() / 8), 0xFF);
        std::vector<BYTE> black(white.size(), 0);
        // Cosine and sine are 3749 and -1649 here. Pixel (0, 3) lies 6 left of and 1 above the
        // centre (6, 4), so its source row is 4096 + 9894 - 3749 = 10241, which is 2 * 4096 +
        // 2049.
        EXPECT_EQ(PixelAt(image, 0, 3), white) << type;
        EXPECT_EQ(PixelAt(image, 1, 3), black) << type;
        delete image;
    }
}

TEST(RotateImage, PaintsTheUncoveredCornersWhite) {
    for (ImageType type : {IT_RGB24, IT_GRAY256}) {
        // The source is black throughout, so white in the result can only come from the fill.
        DibImage* image = FilledImage(type, 120, 80, 0);
        ASSERT_EQ(RotateImage(image, 10, RecordPercent), 1);
        LONG w = image->Width();
        LONG h = image->Height();
        std::vector<BYTE> white(static_cast<size_t>(image->BitCount() / 8), 0xFF);
        std::vector<BYTE> black(white.size(), 0);
        EXPECT_EQ(PixelAt(image, 0, 0), white);
        EXPECT_EQ(PixelAt(image, w - 1, 0), white);
        EXPECT_EQ(PixelAt(image, 0, h - 1), white);
        EXPECT_EQ(PixelAt(image, w - 1, h - 1), white);
        EXPECT_EQ(PixelAt(image, w / 2, h / 2), black);
        delete image;
    }
}

TEST(RotateImage, LeavesWhatMapsToTheLastSourceColumnWhite) {
    // At 90 degrees destination row i samples source column 199 - (i - 1).
    DibImage* image = FilledImage(IT_GRAY256, 200, 100, 0);
    ASSERT_EQ(RotateImage(image, 90, RecordPercent), 1);
    ASSERT_EQ(image->Width(), 100);
    std::vector<BYTE> row(100);
    // Row 0 maps to column 200, outside the source, and row 1 to column 199, which has no right
    // neighbour for the blend. Row 2 maps to column 198, the first one that can be sampled.
    image->ReadRow(0, row.data());
    EXPECT_EQ(row, std::vector<BYTE>(100, 0xFF));
    image->ReadRow(1, row.data());
    EXPECT_EQ(row, std::vector<BYTE>(100, 0xFF));
    image->ReadRow(2, row.data());
    EXPECT_EQ(row, std::vector<BYTE>(100, 0));
    delete image;
}

TEST(RotateImage, APositiveAngleStraightensALineThatFallsToTheRight) {
    const double angle = 5;
    double slope = std::tan(angle * kPi / 180);
    std::unique_ptr<DibImage> owner(MakeGreyImage(300, 200, [&](int x, int y) {
        // Rows count downward, so the line drops to the right, by about 17.5 rows over its 200
        // columns.
        double line = 80 + (x - 50) * slope;
        return (x >= 50 && x < 250 && std::fabs(y - line) <= 1.5) ? 0 : 255;
    }));
    DibImage* image = owner.release();
    ASSERT_EQ(RotateImage(image, angle, RecordPercent), 1);
    // The darkest row of each column across the middle of the line.
    LONG top = image->Height();
    LONG bottom = -1;
    std::vector<BYTE> column(static_cast<size_t>(image->Height()));
    for (LONG x = image->Width() / 2 - 80; x <= image->Width() / 2 + 80; x += 10) {
        LONG darkest = 0;
        BYTE level = 255;
        for (LONG y = 0; y < image->Height(); ++y) {
            BYTE v = PixelAt(image, x, y)[0];
            // The strict comparison keeps the topmost of equally dark rows.
            if (v < level) {
                level = v;
                darkest = y;
            }
        }
        // Without this a column that misses the line would quietly contribute a wrong row to the
        // spread.
        ASSERT_LT(level, 128) << "column " << x;
        top = std::min(top, darkest);
        bottom = std::max(bottom, darkest);
    }
    // Two rows of play allow for the line's thickness and the sampling; an unturned line would
    // spread over about 14 rows in these 160 columns.
    EXPECT_LE(bottom - top, 2);
    delete image;
}

TEST(RotateImage, RefusesWhatItCannotTurnAndLeavesTheImage) {
    struct Case {
        ImageType type;
        int width, height;
        double angle;
    };
    // Fixed-point positions beyond 32 bits; no size at all; a 4-bit image.
    const Case cases[] = {{IT_GRAY256, 1100000, 1, 90},
                          {IT_GRAY256, 20, 10, std::numeric_limits<double>::infinity()},
                          {IT_GRAY256, 20, 10, 180},
                          {IT_COLOR16, 20, 10, 5}};
    for (const Case& c : cases) {
        std::unique_ptr<DibImage> owner(MakeImage(c.type, c.width, c.height));
        DibImage* image = owner.get();
        std::vector<BYTE> before = ImageRows(image);
        EXPECT_EQ(RotateImage(image, c.angle, RecordPercent), 0) << c.width << " at " << c.angle;
        EXPECT_EQ(image, owner.get());
        EXPECT_EQ(ImageRows(image), before);
    }
}
