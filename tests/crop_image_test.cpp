#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/file_faults.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/skew_measure.h"
#include "page_test_images.h"

namespace {

// A bright block on a black surround, slightly textured inside, so that the
// crop's pixels can be told apart.
DibImage* BlockImage(int width, int height, LONG x0, LONG y0, LONG x1, LONG y1) {
    return MakeGreyImage(width, height, [=](int x, int y) {
        bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        return inside ? 230 + (x * 7 + y * 3) % 20 : 0;
    });
}

} // namespace

TEST(CropImage, CutsTheImageToTheBoundingBoxOfItsContent) {
    // The block's qualifying pixels span columns 10 to 109 and rows 20 to 219.
    std::unique_ptr<DibImage> source(BlockImage(160, 260, 10, 20, 109, 219));
    DibImage* image = BlockImage(160, 260, 10, 20, 109, 219);
    RecordedPercents().clear();
    ASSERT_EQ(CropImage(image, RecordPercent), 1);
    EXPECT_EQ(image->Width(), 100);
    EXPECT_EQ(image->Height(), 200);
    EXPECT_EQ(PixelAt(image, 0, 0), PixelAt(source.get(), 10, 20));
    EXPECT_EQ(ImageRows(image), PixelBlock(source.get(), 10, 20, 109, 219));
    EXPECT_EQ(image->Type(), IT_GRAY256);
    EXPECT_EQ(image->Header()->biXPelsPerMeter, 11811);
    EXPECT_EQ(RecordedPercents(), (std::vector<LONG>{10, 20, 30, 40, 70, 100}));
    // An upright block needs no turn.
    EXPECT_LT(std::fabs(GetLastSkewAngle()), 1.0);
    delete image;
}

TEST(CropImage, CutsAColourPageAndLeavesItsSkewForDeskew) {
    PageLayout layout;
    layout.width = 400;
    layout.height = 480;
    layout.bits = 24;
    layout.angle = -4;
    DibImage* image = MakePageImage(layout);
    std::unique_ptr<DibImage> source(MakePageImage(layout));
    LastSkewAngle = 0.0f;
    ASSERT_EQ(CropImage(image, RecordPercent), 1);
    EXPECT_NEAR(GetLastSkewAngle(), -4.0, 0.4);
    // The turned page is 300 x 360 before turning: its bounding box, less a
    // pixel or two of anti-aliased border at each side.
    EXPECT_NEAR(image->Width(), 300 * std::cos(0.0698) + 360 * std::sin(0.0698), 4);
    EXPECT_NEAR(image->Height(), 300 * std::sin(0.0698) + 360 * std::cos(0.0698), 4);
    EXPECT_EQ(image->Type(), IT_RGB24);

    // The same rectangle as the mask's bounds.
    TestMask mask(400, 480);
    ASSERT_EQ(BuildPageMask(source.get(), mask.data(), nullptr), 1);
    RECT b = FindPageExtremes(mask.data(), 400, 480).bounds;
    EXPECT_EQ(ImageRows(image), PixelBlock(source.get(), b.left, b.top, b.right, b.bottom));
    delete image;
}

TEST(CropImage, TheImageBorderAloneNeverSetsTheCrop) {
    // A bright line along the top edge and a bright column along the left
    // edge of the image, and a block of content inside.
    std::unique_ptr<DibImage> owner(MakeGreyImage(120, 100, [](int x, int y) {
        if (y <= 2 || x <= 3)
            return 255;
        return (x >= 40 && x <= 89 && y >= 30 && y <= 69) ? 240 : 0;
    }));
    DibImage* image = owner.release();
    ASSERT_EQ(CropImage(image, RecordPercent), 1);
    EXPECT_EQ(image->Width(), 50);
    EXPECT_EQ(image->Height(), 40);
    delete image;
}

TEST(CropImage, LeavesPagesWithoutContentAndResetsTheAngle) {
    struct Case {
        const char* name;
        DibImage* image;
    };
    const Case cases[] = {
        {"blank", MakeGreyImage(120, 90, [](int, int) { return 200; })},
        {"one row",
         MakeGreyImage(120, 90, [](int x, int y) { return y == 40 && x > 20 ? 255 : 0; })},
        {"tiny", MakeGreyImage(6, 4, [](int x, int) { return x * 40; })},
        {"other type", MakeImage(IT_RGB16, 50, 40)},
    };
    for (const Case& c : cases) {
        DibImage* image = c.image;
        std::vector<BYTE> before = ImageRows(image);
        LastSkewAngle = 3.0f;
        RecordedPercents().clear();
        EXPECT_EQ(CropImage(image, RecordPercent), 0) << c.name;
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(ImageRows(image), before) << c.name;
        EXPECT_EQ(LastSkewAngle, 0.0f) << c.name;
        if (c.image->Type() == IT_GRAY256)
            EXPECT_EQ(RecordedPercents(), (std::vector<LONG>{10, 20, 30, 40, 70})) << c.name;
        else
            EXPECT_TRUE(RecordedPercents().empty());
        delete image;
    }
    DibImage* none = nullptr;
    LastSkewAngle = 3.0f;
    EXPECT_EQ(CropImage(none, RecordPercent), 0);
    EXPECT_EQ(LastSkewAngle, 0.0f);
}

#if !defined(_WIN32)

namespace {
// Once the tracing is done, no further memory can be had beyond the mask's,
// and no temporary file to make room in.
void ExhaustMemoryAtTheEnd(LONG percent) {
    RecordPercent(percent);
    if (percent == 100) {
        SetGlobalMemoryBudget(GlobalMemoryInUse());
        InjectedFileFaults().failOpen = 1000000;
    }
}
} // namespace

TEST(CropImage, ReportsANewImageThatCannotBeMadeAndKeepsTheTracedAngle) {
    // A 45 x 45 page: its 2025-byte mask is too small for the new image's
    // header block once it is freed.
    PageLayout layout;
    layout.width = 45;
    layout.height = 45;
    layout.pageWidth = 36;
    layout.pageHeight = 30;
    layout.text = false;
    layout.angle = 3;
    std::unique_ptr<DibImage> owner(MakePageImage(layout));
    DibImage* image = owner.get();
    float traced = static_cast<float>(MeasureSkew(image));
    ASSERT_NE(traced, 0.0f);
    std::vector<BYTE> before = ImageRows(image);
    LastSkewAngle = 0.0f;
    MessageBoxRecorder boxes;
    int result = CropImage(image, ExhaustMemoryAtTheEnd);
    SetGlobalMemoryBudget(0);
    InjectedFileFaults() = FileFaults();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(image, owner.get());
    EXPECT_EQ(ImageRows(image), before);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Create poDstImg error");
    EXPECT_EQ(boxes.boxes[0].caption, "DESKEW");
    EXPECT_EQ(LastSkewAngle, traced);
}
#endif
