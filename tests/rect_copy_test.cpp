/*
 * Checks which pixels CopyRectTo moves, which it leaves alone and when it refuses. The images are
 * built from seeds: source and target get different seeds so that a missed copy shows, while a
 * second image with the same type, size and seed serves as an unchanged twin. Results are compared
 * as whole rows, as inclusive pixel blocks or pixel by pixel.
 */
#include <gtest/gtest.h>

#include <memory>

#include "page_test_images.h"

namespace {

// Takes ownership of the raw pointer that MakeImage returns, so a failed ASSERT, which leaves the
// test early, does not leak the image.
std::unique_ptr<DibImage> Image(ImageType type, int width, int height, unsigned seed) {
    return std::unique_ptr<DibImage>(MakeImage(type, width, height, seed));
}

} // namespace

TEST(CopyRectTo, CopiesTheWholeImageWithoutARectangle) {
    for (ImageType type : {IT_GRAY256, IT_RGB24, IT_RGB32}) {
        auto source = Image(type, 37, 21, 1);
        auto target = Image(type, 37, 21, 2);
        ASSERT_TRUE(source->CopyRectTo(target.get(), 0, 0, nullptr)) << type;
        EXPECT_EQ(ImageRows(target.get()), ImageRows(source.get())) << type;
    }
}

TEST(CopyRectTo, TakesTheRectangleInclusively) {
    auto source = Image(IT_RGB24, 150, 90, 1);
    auto target = Image(IT_RGB24, 100, 50, 2);
    // Right and bottom belong to the rectangle: columns 10 to 109 are 100 and rows 20 to 69 are
    // 50, which fills the target exactly.
    RECT rect = {10, 20, 109, 69};
    ASSERT_TRUE(source->CopyRectTo(target.get(), 0, 0, &rect));
    EXPECT_EQ(ImageRows(target.get()), PixelBlock(source.get(), 10, 20, 109, 69));
}

TEST(CopyRectTo, ClipsAgainstBothImages) {
    // Block corners are inclusive. Only the first source corner is stored, since the last one
    // follows from the block's size.
    struct Case {
        SHORT x, y;
        bool whole; // null rectangle
        RECT rect;
        // Expected: the destination block that receives the source block.
        LONG dx0, dy0, dx1, dy1, sx0, sy0;
    };
    // In the first case source columns 5 to 39 land on 0 to 34. In the fourth, ten columns would
    // land on 45 to 54, but the target ends at 49, so only source columns 2 to 6 are copied. In
    // the last, the 40 x 25 source ends at (39, 24), which leaves a 10 x 10 block.
    const Case cases[] = {
        // A negative position drops the first columns or rows.
        {-5, 0, true, {}, 0, 0, 34, 24, 5, 0},
        {0, -3, true, {}, 0, 0, 39, 21, 0, 3},
        // Beyond the destination's right and bottom edges.
        {30, 20, true, {}, 30, 20, 49, 29, 0, 0},
        {45, 0, false, {2, 3, 11, 8}, 45, 0, 49, 5, 2, 3},
        // Beyond the source's right and bottom edges.
        {0, 0, false, {30, 15, 60, 40}, 0, 0, 9, 9, 30, 15},
    };
    for (const Case& c : cases) {
        auto source = Image(IT_GRAY256, 40, 25, 1);
        auto target = Image(IT_GRAY256, 50, 30, 2);
        // The same seed as the target's gives the pixels the target had before the copy.
        auto untouched = Image(IT_GRAY256, 50, 30, 2);
        ASSERT_TRUE(source->CopyRectTo(target.get(), c.x, c.y, c.whole ? nullptr : &c.rect))
            << c.x << "," << c.y;
        // For the first case this is 5 + (34 - 0) = 39, the last source column.
        LONG sx1 = c.sx0 + (c.dx1 - c.dx0);
        LONG sy1 = c.sy0 + (c.dy1 - c.dy0);
        EXPECT_EQ(PixelBlock(target.get(), c.dx0, c.dy0, c.dx1, c.dy1),
                  PixelBlock(source.get(), c.sx0, c.sy0, sx1, sy1))
            << c.x << "," << c.y;
        // Everything else keeps its pixels.
        for (LONG y = 0; y < 30; ++y) {
            for (LONG x = 0; x < 50; ++x) {
                if (x >= c.dx0 && x <= c.dx1 && y >= c.dy0 && y <= c.dy1)
                    continue;
                ASSERT_EQ(PixelAt(target.get(), x, y), PixelAt(untouched.get(), x, y))
                    << x << "," << y;
            }
        }
    }
}

TEST(CopyRectTo, RefusesWhatItCannotCopyAndCopiesNothing) {
    auto source = Image(IT_GRAY256, 40, 25, 1);
    auto target = Image(IT_GRAY256, 50, 30, 2);
    auto colour = Image(IT_RGB24, 50, 30, 3);
    DibImage empty;
    std::vector<BYTE> before = ImageRows(target.get());
    // A rectangle that starts before the source is refused, whereas one that only runs past its
    // far edges is clipped.
    const RECT negativeLeft = {-1, 0, 10, 10};
    const RECT negativeTop = {0, -2, 10, 10};
    const RECT reversed = {10, 5, 4, 12};
    // Left 40 is the first column past the 40-pixel-wide source, so nothing remains to clip to.
    const RECT beyond = {40, 0, 45, 5};
    EXPECT_FALSE(source->CopyRectTo(target.get(), 0, 0, &negativeLeft));
    EXPECT_FALSE(source->CopyRectTo(target.get(), 0, 0, &negativeTop));
    EXPECT_FALSE(source->CopyRectTo(target.get(), 0, 0, &reversed));
    EXPECT_FALSE(source->CopyRectTo(target.get(), 0, 0, &beyond));
    EXPECT_FALSE(source->CopyRectTo(target.get(), 50, 0, nullptr));
    EXPECT_FALSE(source->CopyRectTo(target.get(), 0, 30, nullptr));
    // All 40 columns would land left of the target.
    EXPECT_FALSE(source->CopyRectTo(target.get(), -40, 0, nullptr));
    EXPECT_FALSE(source->CopyRectTo(colour.get(), 0, 0, nullptr));
    EXPECT_FALSE(source->CopyRectTo(nullptr, 0, 0, nullptr));
    EXPECT_FALSE(source->CopyRectTo(&empty, 0, 0, nullptr));
    EXPECT_FALSE(empty.CopyRectTo(target.get(), 0, 0, nullptr));
    // One comparison at the end covers every call above that was given this target.
    EXPECT_EQ(ImageRows(target.get()), before);
}

TEST(CopyRectTo, MovesOverlappingBlocksWithinOneImageAsThroughACopy) {
    struct Case {
        RECT rect;
        SHORT x, y;
    };
    // Up by 10 rows, down by 7 rows, and sideways within the same rows.
    const Case cases[] = {{{5, 15, 34, 44}, 3, 5}, {{2, 3, 30, 30}, 6, 10}, {{0, 4, 29, 20}, 8, 4}};
    for (const Case& c : cases) {
        auto image = Image(IT_RGB24, 40, 50, 1);
        auto original = Image(IT_RGB24, 40, 50, 1);
        auto expected = Image(IT_RGB24, 40, 50, 1);
        // Source and destination are separate images here, so the expected result cannot suffer
        // from overlap.
        ASSERT_TRUE(original->CopyRectTo(expected.get(), c.x, c.y, &c.rect));
        ASSERT_TRUE(image->CopyRectTo(image.get(), c.x, c.y, &c.rect));
        EXPECT_EQ(ImageRows(image.get()), ImageRows(expected.get())) << c.x << "," << c.y;
    }
}
