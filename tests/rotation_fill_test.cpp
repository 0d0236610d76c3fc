#include <gtest/gtest.h>

#include "ops/rotate_image.h"
#include "ops/rotation_fill.h"
#include "page_test_images.h"

// A turn's fill is exactly the white the rotation painted: on a picture
// without white, the pixels it tells as fill are the white ones, before and
// after a cut (both signs of the angle, and a steep one).
TEST(RotationFill, IsThePixelsTheTurnPaintedWhite) {
    for (double angle : {3.5, -7.0, 21.0}) {
        DibImage* image = MakeGreyImage(230, 170, [](int x, int y) { return 40 + (x + y) % 150; });
        ASSERT_EQ(RotateImage(image, angle, RecordPercent), 1);
        RotationTurn turn;
        RecordTurn(turn, angle, 230, 170, image);
        for (RECT kept : {RECT{0, 0, image->Width() - 1, image->Height() - 1},
                          RECT{9, 4, image->Width() - 12, image->Height() - 7}}) {
            RotationTurn cut = turn;
            RecordCut(cut, kept);
            RotationFill fill;
            ASSERT_TRUE(fill.Build(cut));
            EXPECT_TRUE(fill.Any());
            long wrong = 0;
            for (LONG y = 0; y <= kept.bottom - kept.top; ++y)
                for (LONG x = 0; x <= kept.right - kept.left; ++x)
                    wrong += fill.IsFill(x, y) !=
                             (PixelAt(image, x + kept.left, y + kept.top)[0] == 255);
            EXPECT_EQ(wrong, 0) << angle;
        }
        EXPECT_TRUE(TurnDescribes(turn, image));
        delete image;
    }
}

// A cut that leaves the turned image, or a turn never recorded, describes
// nothing.
TEST(RotationFill, ForgetsWhatItCannotFollow) {
    DibImage* image = MakeGreyImage(100, 80, [](int, int) { return 90; });
    RotationTurn turn;
    EXPECT_FALSE(TurnDescribes(turn, image));
    RecordCut(turn, RECT{1, 1, 50, 50});
    EXPECT_FALSE(turn.known);
    ASSERT_EQ(RotateImage(image, 5.0, RecordPercent), 1);
    RecordTurn(turn, 5.0, 100, 80, image);
    EXPECT_TRUE(TurnDescribes(turn, image));
    RecordCut(turn, RECT{0, 0, image->Width(), 10});
    EXPECT_FALSE(turn.known);
    delete image;
}
