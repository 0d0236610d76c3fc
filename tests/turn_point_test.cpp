/*
 * Checks that the point mapping agrees with what the rotation really does to pixels. Each case
 * paints a small block, rotates the image, and then compares the mapping with the picture in both
 * directions, using the sizes before and after the turn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ops/rotate_image.h"
#include "ops/turn_point.h"
#include "page_test_images.h"

namespace {

TEST(TurnPoint, FollowsAPixelThroughTheRotationBothWays) {
    // A black 3 x 3 block on white, turned: the turned pixel found for its
    // centre is black, and every turned pixel that is mostly black traces
    // back into the block.
    const struct {
        LONG width, height;
        double angle;
        // The block reaches one pixel to each side: centre 157, 2 in a picture 160 wide covers
        // columns 156 to 158, just inside the right border.
        POINT block; // centre
    } cases[] = {
        {300, 200, 2.5, {40, 150}}, {301, 199, -3.0, {250, 20}}, {240, 361, 10.0, {120, 180}},
        {121, 80, -17.0, {5, 70}},  {200, 100, 90.0, {150, 30}}, {160, 240, 1.2, {159 - 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " by " << c.angle);
        std::unique_ptr<DibImage> owner(MakeGreyImage(c.width, c.height, [&](int x, int y) {
            return std::abs(x - c.block.x) <= 1 && std::abs(y - c.block.y) <= 1 ? 0 : 255;
        }));
        // The owner lets go before the call and afterwards takes whatever image the pointer then
        // holds, so a replaced image is not deleted twice.
        DibImage* image = owner.release();
        ASSERT_EQ(RotateImage(image, c.angle, RecordPercent, 0.0), 1);
        owner.reset(image);
        const TurnSizes turn = {c.angle, c.width, c.height, image->Width(), image->Height()};
        const POINT turned = TurnedPoint(turn, c.block);
        // These stop the test before PixelAt could be asked for a pixel outside the image.
        ASSERT_GE(turned.x, 0);
        ASSERT_GE(turned.y, 0);
        ASSERT_LT(turned.x, image->Width());
        ASSERT_LT(turned.y, image->Height());
        EXPECT_EQ(PixelAt(image, turned.x, turned.y)[0], 0);
        int dark = 0;
        for (LONG y = 0; y < image->Height(); ++y)
            for (LONG x = 0; x < image->Width(); ++x) {
                if (PixelAt(image, x, y)[0] >= 128)
                    continue;
                ++dark;
                const POINT back = UnturnedPoint(turn, {x, y});
                EXPECT_LE(std::abs(back.x - c.block.x), 1) << "at " << x << ", " << y;
                EXPECT_LE(std::abs(back.y - c.block.y), 1) << "at " << x << ", " << y;
            }
        // Without a dark pixel the checks in the loop would never have run.
        EXPECT_GT(dark, 0);
    }
}

} // namespace
