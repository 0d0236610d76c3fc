#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "api/operation_id.h"
#include "api/run_operations.h"
#include "api/run_report.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"
#include "page_test_images.h"

namespace {

PageLayout SkewedPage(int bits, double angle) {
    PageLayout layout;
    layout.width = 400;
    layout.height = 480;
    layout.bits = bits;
    layout.angle = angle;
    return layout;
}

// The page as a host would pass it: a packed DIB in a global block.
HGLOBAL PageDib(const PageLayout& layout) {
    DibImage* image = MakePageImage(layout);
    HGLOBAL dib = image->DetachDib();
    delete image;
    return dib;
}

// A working copy of the page, as the entry point makes it.
DibImage* WorkingPage(const PageLayout& layout) {
    std::unique_ptr<DibImage> page(MakePageImage(layout));
    return MakeWorkingCopy(page.get());
}

struct HostResult {
    LONG width = 0, height = 0;
    int bits = 0;
    std::vector<BYTE> pixels; // rows without padding, bottom row first
};

HostResult RunSilently(HGLOBAL dib) {
    progressCalls.clear();
    HGLOBAL result = Lumivo(dib, 0, 0, RecordProgress);
    HostResult out;
    if (result == nullptr)
        return out;
    std::vector<BYTE> bytes = BlockBytes(result);
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data(), sizeof header);
    out.width = header.biWidth;
    out.height = header.biHeight;
    out.bits = header.biBitCount;
    out.pixels = DibPixels(result);
    GlobalFree(result);
    return out;
}

// The first column of a row where the plain page begins: five pixels in a
// row at the page's level (a blend of white and surround passes it once).
LONG LeftPageEdge(const HostResult& page, LONG row) {
    int bpp = page.bits / 8;
    const BYTE* line = &page.pixels[static_cast<size_t>(row * page.width * bpp)];
    int run = 0;
    for (LONG x = 0; x < page.width; ++x) {
        BYTE green = line[x * bpp + (bpp == 3 ? 1 : 0)];
        run = (green >= 215 && green <= 245) ? run + 1 : 0;
        if (run == 5)
            return x - 4;
    }
    return -1;
}

} // namespace

TEST(DeskewPipeline, DeskewAfterCropTurnsByTheAngleTheCropTraced) {
    CallScope call; // the test's own call state, gone with it
    for (int bits : {8, 24}) {
        PageLayout layout = SkewedPage(bits, 4);
        SettingsFile settings;
        settings.Select({102, 103});
        HGLOBAL dib = PageDib(layout);
        HostResult result = RunSilently(dib);
        GlobalFree(dib);
        ASSERT_GT(result.width, 0);

        // The same two steps by hand: the crop leaves the angle, and the
        // rotation turns the cropped page by it, without a second measurement.
        DibImage* expected = WorkingPage(layout);
        CurrentCall().LastSkewAngle = 0.0f;
        ASSERT_EQ(CropImage(expected, RecordPercent), 1);
        double angle = GetLastSkewAngle();
        EXPECT_NEAR(angle, 4.0, 0.4);
        ASSERT_EQ(RotateImage(expected, angle, RecordPercent), 1);
        EXPECT_EQ(result.width, expected->Width());
        EXPECT_EQ(result.height, expected->Height());
        HGLOBAL expectedDib = expected->DetachDib();
        delete expected;
        EXPECT_EQ(result.pixels, DibPixels(expectedDib)) << bits << " bits";
        GlobalFree(expectedDib);
        ASSERT_FALSE(progressCalls.empty());
        EXPECT_EQ(progressCalls.back().position, 200u);
        EXPECT_EQ(progressCalls.back().range, 200u);

        // The page stands upright: its left border keeps to one column; it
        // would wander by 20 columns over these rows at 4 degrees.
        LONG first = result.height / 4;
        LONG last = 3 * result.height / 4;
        LONG lo = result.width;
        LONG hi = -1;
        for (LONG row = first; row <= last; row += 10) {
            LONG edge = LeftPageEdge(result, row);
            ASSERT_GE(edge, 0) << "row " << row;
            lo = std::min(lo, edge);
            hi = std::max(hi, edge);
        }
        EXPECT_LE(hi - lo, 2) << bits << " bits";
    }
}

TEST(DeskewPipeline, DeskewAfterACropThatFoundNoContentDoesNothing) {
    CallScope call; // the test's own call state, gone with it
    PageLayout layout = SkewedPage(8, 4);
    layout.pageLevel = layout.surroundLevel; // nothing but surround
    layout.text = false;
    SettingsFile settings;
    settings.Select({102, 103});
    HGLOBAL dib = PageDib(layout);
    std::vector<BYTE> input = DibPixels(dib);
    // An angle left from before the call does not reach it: the call starts
    // from a skew memo of its own, and leaves the one outside it as it was.
    CurrentCall().LastSkewAngle = 5.0f;
    HostResult result = RunSilently(dib);
    GlobalFree(dib);
    EXPECT_EQ(result.width, 400);
    EXPECT_EQ(result.height, 480);
    EXPECT_EQ(result.pixels, input);
    EXPECT_EQ(CurrentCall().LastSkewAngle, 5.0f);
}

TEST(DeskewPipeline, DeskewAloneMeasuresTheSkewItself) {
    CallScope call; // the test's own call state, gone with it
    PageLayout layout = SkewedPage(24, -3);
    SettingsFile settings;
    settings.Select({103});
    HGLOBAL dib = PageDib(layout);
    CurrentCall().LastSkewAngle = 9.0f; // an older angle must not be used
    HostResult result = RunSilently(dib);
    GlobalFree(dib);

    DibImage* expected = WorkingPage(layout);
    double angle = MeasureSkew(expected);
    EXPECT_NEAR(angle, -3.0, 0.4);
    ASSERT_EQ(RotateImage(expected, angle, RecordPercent), 1);
    HGLOBAL expectedDib = expected->DetachDib();
    delete expected;
    EXPECT_EQ(result.pixels, DibPixels(expectedDib));
    GlobalFree(expectedDib);
}

// A host's list reports each step: the crop, the angle Deskew measured and
// turned by, and the reason it declines; its settings choose Deskew's method.
TEST(DeskewPipeline, AHostsListReportsEachStepAndTakesDeskewsSettings) {
    PageLayout layout = SkewedPage(8, 4);
    const int ids[] = {OP_CROP, OP_DESKEW, OP_TRIM_EDGES};
    DibImage* image = WorkingPage(layout);
    RunReport report;
    ASSERT_TRUE(RunOperationList(&image, ids, 3, RunSettings(), &report));
    ASSERT_EQ(report.steps.size(), 3u);
    EXPECT_EQ(report.steps[0].operationId, OP_CROP);
    EXPECT_EQ(report.steps[0].applied, 1);
    const StepReport& deskew = report.steps[1];
    EXPECT_EQ(deskew.operationId, OP_DESKEW);
    ASSERT_TRUE(deskew.deskewed);
    EXPECT_EQ(deskew.applied, 1);
    EXPECT_NEAR(deskew.deskew.turned, 4.0, 0.4);
    EXPECT_EQ(deskew.deskew.decline, nullptr);
    EXPECT_EQ(report.steps[2].operationId, OP_TRIM_EDGES);
    EXPECT_FALSE(report.steps[2].deskewed);
    delete image;

    // Without settings the bytes are those of the plain list.
    DibImage* plain = WorkingPage(layout);
    DibImage* reported = WorkingPage(layout);
    ASSERT_TRUE(RunOperationList(&plain, ids, 3));
    ASSERT_TRUE(RunOperationList(&reported, ids, 3, RunSettings(), &report));
    HGLOBAL a = plain->DetachDib();
    HGLOBAL b = reported->DetachDib();
    EXPECT_EQ(DibPixels(a), DibPixels(b));
    GlobalFree(a);
    GlobalFree(b);
    delete plain;
    delete reported;

    // Content alone, with a bar no measurement reaches: the page is left, and
    // the report says why.
    RunSettings strict;
    strict.deskew.method = DeskewMethod::Content;
    strict.deskew.minConfidence = 1.5;
    DibImage* left = WorkingPage(layout);
    const int deskewOnly[] = {OP_DESKEW};
    ASSERT_TRUE(RunOperationList(&left, deskewOnly, 1, strict, &report));
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].applied, 0);
    EXPECT_NE(report.steps[0].deskew.decline, nullptr);
    EXPECT_EQ(report.steps[0].deskew.turned, 0.0);
    EXPECT_EQ(left->Width(), layout.width);
    delete left;
}
