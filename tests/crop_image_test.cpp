#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "api/working_copy.h"
#include "framework/call_context.h"
#include "framework/message_box.h"
#include "framework/file_faults.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/skew_measure.h"
#include "page_test_images.h"
#include "test_support.h"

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
    CallScope call; // the test's own call state, gone with it
    PageLayout layout;
    layout.width = 400;
    layout.height = 480;
    layout.bits = 24;
    layout.angle = -4;
    DibImage* image = MakePageImage(layout);
    std::unique_ptr<DibImage> source(MakePageImage(layout));
    CurrentCall().LastSkewAngle = 0.0f;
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

// An image in a block of its own is cut in place, its rows moved up within
// the block; a host's lent page is cut into a new image. Both hand out the
// same packed DIB, to the block's size, with and without row padding.
TEST(CropImage, CutsInPlaceToTheBytesOfANewImage) {
    for (int bits : {8, 24}) {
        for (int width : {401, 404}) {
            PageLayout layout;
            layout.width = width;
            layout.height = 480;
            layout.bits = bits;
            layout.angle = 3;
            DibImage* own = MakePageImage(layout);
            HGLOBAL hostPage = own->DetachDib();
            delete own;
            DibImage* lent = new DibImage;
            ASSERT_TRUE(lent->LoadDib(hostPage));
            DibImage* owned = MakeWorkingCopy(lent);
            const HGLOBAL block = owned->Storage().ChunkHandle(0);
            // Destroying the lent image lets go of the host's page unfreed.
            ASSERT_EQ(CropImage(lent, RecordPercent), 1) << bits << " " << width;
            ASSERT_EQ(CropImage(owned, RecordPercent), 1) << bits << " " << width;
            EXPECT_EQ(owned->Storage().ChunkHandle(0), block) << "not cut in place";
            HGLOBAL moved = owned->DetachDib();
            HGLOBAL copied = lent->DetachDib();
            EXPECT_EQ(BlockBytes(moved), BlockBytes(copied)) << bits << " " << width;
            GlobalFree(moved);
            GlobalFree(copied);
            GlobalFree(hostPage);
            delete owned;
            delete lent;
        }
    }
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
    CallScope call; // the test's own call state, gone with it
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
        CurrentCall().LastSkewAngle = 3.0f;
        RecordedPercents().clear();
        EXPECT_EQ(CropImage(image, RecordPercent), 0) << c.name;
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(ImageRows(image), before) << c.name;
        EXPECT_EQ(CurrentCall().LastSkewAngle, 0.0f) << c.name;
        if (c.image->Type() == IT_GRAY256)
            EXPECT_EQ(RecordedPercents(), (std::vector<LONG>{10, 20, 30, 40, 70})) << c.name;
        else
            EXPECT_TRUE(RecordedPercents().empty());
        delete image;
    }
    DibImage* none = nullptr;
    CurrentCall().LastSkewAngle = 3.0f;
    EXPECT_EQ(CropImage(none, RecordPercent), 0);
    EXPECT_EQ(CurrentCall().LastSkewAngle, 0.0f);
}

namespace {

// Pixels darker than level that lie outside kept.
long DarkOutside(DibImage* image, const RECT& kept, int level) {
    long count = 0;
    for (LONG y = 0; y < image->Height(); ++y)
        for (LONG x = 0; x < image->Width(); ++x)
            if ((x < kept.left || x > kept.right || y < kept.top || y > kept.bottom) &&
                PixelAt(image, x, y)[0] < level)
                ++count;
    return count;
}

// A line of soft, light letters (blurred edges, depth levels below the
// paper at their centre), 11 pixels high from row y0: print the page mask
// sees no edges in.
int SoftLetters(int x, int y, int x0, int x1, int y0, int depth, int paper) {
    if (x < x0 || x > x1 || y < y0 || y > y0 + 10)
        return paper;
    double across = std::max(0.0, 1.0 - std::fabs((x - x0) % 7 - 3.0) / 2.5);
    double down = std::max(0.0, 1.0 - std::max(0.0, std::fabs(y - y0 - 5.0) - 3.0) / 2.5);
    return paper - static_cast<int>(depth * across * down);
}

} // namespace

TEST(CropImage, KeepsTheMaskRectangleOfAPageOnASurround) {
    // Whatever the page holds, the crop is the mask's rectangle: the surround
    // beyond it is no ink.
    struct Case {
        const char* name;
        PageLayout layout;
    };
    auto page = [](int bits, double angle) {
        PageLayout layout;
        layout.bits = bits;
        layout.angle = angle;
        layout.samples = 2;
        return layout;
    };
    std::vector<Case> cases = {
        {"straight grey", page(8, 0)},
        {"turned colour", page(24, -4)},
        {"turned far", page(8, 11)},
    };
    cases.push_back({"rules and a photo", page(24, 2.5)});
    cases.back().layout.rules = 3;
    cases.back().layout.photoLeft = 0.1, cases.back().layout.photoTop = 0.5;
    cases.back().layout.photoRight = 0.9, cases.back().layout.photoBottom = 0.8;
    cases.push_back({"hatched figure", page(8, -1.5)});
    cases.back().layout.hatchTop = 0.3, cases.back().layout.hatchBottom = 0.6;
    cases.push_back({"light print, pale surround", page(8, 3)});
    cases.back().layout.inkLevel = 170, cases.back().layout.surroundLevel = 140;
    cases.push_back({"blank sheet", page(8, 1)});
    cases.back().layout.text = false;
    cases.push_back({"corners off the image", page(8, -11)});
    cases.back().layout.pageWidth = 400, cases.back().layout.pageHeight = 540;
    for (const Case& c : cases) {
        std::unique_ptr<DibImage> source(MakePageImage(c.layout));
        TestMask mask(c.layout.width, c.layout.height);
        ASSERT_EQ(BuildPageMask(source.get(), mask.data(), nullptr), 1);
        RECT b = FindPageExtremes(mask.data(), c.layout.width, c.layout.height).bounds;
        DibImage* image = MakePageImage(c.layout);
        RECT kept;
        ASSERT_EQ(CropImage(image, RecordPercent, kept), 1) << c.name;
        EXPECT_EQ(kept.left, b.left) << c.name;
        EXPECT_EQ(kept.top, b.top) << c.name;
        EXPECT_EQ(kept.right, b.right) << c.name;
        EXPECT_EQ(kept.bottom, b.bottom) << c.name;
        EXPECT_EQ(ImageRows(image), PixelBlock(source.get(), b.left, b.top, b.right, b.bottom))
            << c.name;
        delete image;
    }
}

TEST(CropImage, HoldsTheInkTheMaskMisses) {
    // Paper of 230 without a surround and dark letters in its middle; beyond
    // them strokes the page mask does not see or its frame strips drop.
    struct Case {
        const char* name;
        int (*level)(int x, int y);
    };
    const Case cases[] = {
        {"light lines above and below",
         [](int x, int y) {
             if (InLetters(x, y, 40, 60, 200, 200))
                 return 40;
             return std::min(SoftLetters(x, y, 40, 200, 14, 40, 230),
                             SoftLetters(x, y, 40, 200, 236, 40, 230));
         }},
        {"a fine rule beside the text",
         [](int x, int y) {
             if (InLetters(x, y, 40, 60, 200, 200))
                 return 40;
             return x == 20 && y >= 60 && y <= 200 ? 60 : 230;
         }},
        {"letters cut by the border",
         [](int x, int y) { return InLetters(x, y, 0, 60, 200, 200) ? 40 : 230; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DibImage> source(MakeGreyImage(240, 260, c.level));
        TestMask mask(240, 260);
        ASSERT_EQ(BuildPageMask(source.get(), mask.data(), nullptr), 1);
        RECT b = FindPageExtremes(mask.data(), 240, 260).bounds;
        ASSERT_GT(DarkOutside(source.get(), b, 215), 0) << c.name << ": the mask holds it all";
        DibImage* image = MakeGreyImage(240, 260, c.level);
        RECT kept;
        ASSERT_EQ(CropImage(image, RecordPercent, kept), 1) << c.name;
        EXPECT_EQ(DarkOutside(source.get(), kept, 215), 0) << c.name;
        // Still a crop: the blank paper beyond the ink goes.
        EXPECT_LT(image->Width(), 240) << c.name;
        EXPECT_EQ(ImageRows(image),
                  PixelBlock(source.get(), kept.left, kept.top, kept.right, kept.bottom))
            << c.name;
        delete image;
    }
}

TEST(CropImage, LeavesAPhotographAsItIs) {
    // The mask sees content in the photograph up to its frame strips on three
    // sides, none in the sky.
    DibImage* image = MakeGreyImage(400, 300, PhotographLevel);
    std::vector<BYTE> before = ImageRows(image);
    DibImage* original = image;
    RECT kept;
    const char* why = nullptr;
    EXPECT_EQ(CropImage(image, RecordPercent, kept, &why), 0);
    EXPECT_EQ(image, original);
    EXPECT_EQ(ImageRows(image), before);
    EXPECT_EQ(kept.right, 399);
    EXPECT_EQ(kept.bottom, 299);
    EXPECT_EQ(why, kCropInkEverywhere);
    delete image;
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
    CallScope call; // the test's own call state, gone with it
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
    CurrentCall().LastSkewAngle = 0.0f;
    MessageBoxRecorder boxes;
    int result = CropImage(image, ExhaustMemoryAtTheEnd);
    SetGlobalMemoryBudget(0);
    InjectedFileFaults() = FileFaults();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(image, owner.get());
    EXPECT_EQ(ImageRows(image), before);
    // The crop shows no box itself: it leaves it for whoever ran it.
    EXPECT_TRUE(boxes.boxes.empty());
    ShowPendingMessageBox();
    ShowPendingMessageBox();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Create poDstImg error");
    EXPECT_EQ(boxes.boxes[0].caption, "DESKEW");
    EXPECT_EQ(CurrentCall().LastSkewAngle, traced);
}
#endif
