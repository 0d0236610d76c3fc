// The hosts' road of a page: a refused page is refused before any copy, a
// single operation that does not apply fails the page but for a crop of a
// blank page, and the host's rows stay as they came.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/operation_table.h"
#include "host/page_report.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "host/page_road.h"
#include "image/dib_image.h"
#include "ops/deskew/crop_image.h"
#include "page_test_images.h"
#ifndef _WIN32
#include "platform/memory_budget.h"
#endif
#include "test_support.h"

namespace {

const OperationEntry& Operation(const char* name) {
    const OperationEntry* entry = FindOperationByName(name);
    EXPECT_NE(entry, nullptr) << name;
    return *entry;
}

PageRequest Apply(const char* name) {
    PageRequest request;
    request.kind = PageRequest::Apply;
    request.operation = &Operation(name);
    return request;
}

// A grey page of one level, which nothing can be cut to or measured on.
HGLOBAL BlankPage(int width, int height) {
    HGLOBAL page = MakeDib(PageShape(8, width, height));
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(page));
    std::memset(bytes + 40 + 1024, 0xF0, GlobalSize(page) - 40 - 1024);
    GlobalUnlock(page);
    return page;
}

TEST(PageRoad, RefusesATypeBeforeCopyingThePage) {
    DibShape shape;
    shape.bits = 4;
    shape.width = 4000;
    shape.height = 4000;
    for (int i = 0; i < 16; ++i)
        shape.colours.push_back(RGBQUAD{static_cast<BYTE>(i * 5), 0, 0, 0});
    HGLOBAL page = MakeDib(shape);
    const std::vector<BYTE> before = DibPixels(page);
#ifndef _WIN32
    ResetGlobalMemoryPeak();
#endif
    PageRequest operations;
    operations.kind = PageRequest::Operations;
    operations.ids = {OP_AUTO_DENSITY};
    PageRequest sharpen;
    sharpen.kind = PageRequest::Sharpen;
    for (const PageRequest& request : {Apply("autodensity"), operations, sharpen}) {
        PageOutcome outcome = RunPage(page, request);
        EXPECT_EQ(outcome.status, PageStatus::Refused) << request.kind;
        EXPECT_EQ(outcome.error, "Cannot support this image type");
        EXPECT_EQ(outcome.result, nullptr);
    }
#ifndef _WIN32
    // Nothing near the page's size was held beside it.
    EXPECT_LT(GlobalMemoryPeak() - GlobalMemoryInUse(), GlobalSize(page) / 8);
#endif
    EXPECT_EQ(DibPixels(page), before);
    GlobalFree(page);
}

// An operation that leaves a page as it was declines: the page goes on
// unchanged, and the report says which and why.
TEST(PageRoad, AnOperationWithNothingToDoDeclinesAndPassesThePageOn) {
    HGLOBAL page = BlankPage(64, 48);
    for (const char* name : {"crop", "deskew", "trim"}) {
        PageOutcome outcome = RunPage(page, Apply(name));
        ASSERT_EQ(outcome.status, PageStatus::Declined) << name;
        ASSERT_NE(outcome.result, nullptr) << name;
        EXPECT_EQ(DibPixels(outcome.result), DibPixels(page)) << name;
        GlobalFree(outcome.result);
        std::vector<std::string> notes = DeclineNotes(outcome.report);
        ASSERT_EQ(notes.size(), 1u) << name;
        EXPECT_EQ(notes[0].rfind(std::string(name) + " left the page as it was: ", 0), 0u)
            << notes[0];
        if (std::string(name) == "crop") {
            EXPECT_NE(notes[0].find("nothing to crop (" + std::string(kCropNoContent) + ")"),
                      std::string::npos)
                << notes[0];
        }
        if (std::string(name) == "trim") {
            EXPECT_NE(
                notes[0].find("nothing to cut (" + std::string(kTrimNothingBesideThePaper) + ")"),
                std::string::npos)
                << notes[0];
        }
    }

    // In a list, an operation that does not apply passes the page on.
    PageRequest list;
    list.kind = PageRequest::Operations;
    list.ids = {OP_CROP, OP_DESKEW};
    PageOutcome listed = RunPage(page, list);
    ASSERT_EQ(listed.status, PageStatus::Done);
    EXPECT_EQ(DibPixels(listed.result), DibPixels(page));
    EXPECT_EQ(listed.skew, 0.0);
    EXPECT_EQ(DeclineNotes(listed.report).size(), 2u);
    EXPECT_EQ(DescribeSteps(listed.report).rfind("crop: left the page: nothing to crop", 0), 0u)
        << DescribeSteps(listed.report);
    GlobalFree(listed.result);
    GlobalFree(page);
}

// A copy of a page's block, with room for the working copy or without.
HGLOBAL CopyOfBlock(HGLOBAL page, bool room) {
    const std::vector<BYTE> bytes = BlockBytes(page);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + (room ? RoomForWorkingCopy(40) : 0));
    std::memcpy(GlobalLock(copy), bytes.data(), bytes.size());
    GlobalUnlock(copy);
    return copy;
}

// A handed-over block becomes the working copy (the colour page's rows move
// down behind the copy's colour table where the block has room for it) or
// is copied and freed; either way the result is the lent page's, byte for
// byte, in a list, alone, declined and refused.
TEST(PageRoad, AHandedOverBlockGivesTheLentPagesResult) {
    PageRequest pipeline;
    pipeline.kind = PageRequest::Operations;
    pipeline.ids = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
    const PageRequest requests[] = {pipeline, Apply("autodensity"), Apply("crop")};
    for (int bits : {8, 24}) {
        PageLayout layout;
        layout.width = 301;
        layout.height = 360;
        layout.bits = bits;
        layout.angle = 2;
        DibImage* image = MakePageImage(layout);
        HGLOBAL page = image->DetachDib();
        delete image;
        HGLOBAL blank = BlankPage(41, 30);
        for (HGLOBAL source : {page, blank}) {
            for (const PageRequest& request : requests) {
                PageOutcome lent = RunPage(source, request);
                ASSERT_NE(lent.result, nullptr);
                for (bool room : {true, false}) {
                    PageOutcome handed =
                        RunPage(CopyOfBlock(source, room), request, PageBlock::HandedOver);
                    EXPECT_EQ(handed.status, lent.status) << bits << " " << room;
                    ASSERT_NE(handed.result, nullptr);
                    EXPECT_EQ(DibPixels(handed.result), DibPixels(lent.result)) << bits;
                    std::vector<BYTE> header = BlockBytes(handed.result);
                    header.resize(DibImage::kFullHeaderBytes);
                    std::vector<BYTE> expected = BlockBytes(lent.result);
                    expected.resize(DibImage::kFullHeaderBytes);
                    EXPECT_EQ(header, expected) << bits << " " << room;
                    GlobalFree(handed.result);
                }
                GlobalFree(lent.result);
            }
        }
        GlobalFree(page);
        GlobalFree(blank);
    }
    DibShape mono;
    mono.bits = 1;
    mono.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    PageOutcome refused = RunPage(MakeDib(mono), Apply("autodensity"), PageBlock::HandedOver);
    EXPECT_EQ(refused.status, PageStatus::Refused);
}

#ifndef _WIN32
// In place, a page costs no second page: auto density on a grey page holds
// little beside it, and the colour pipeline less than a page beside it.
TEST(PageRoad, AHandedOverPageIsWorkedOnInItsOwnBlock) {
    PageRequest pipeline;
    pipeline.kind = PageRequest::Operations;
    pipeline.ids = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
    struct Case {
        int bits;
        PageRequest request;
        double most; // of the page's bytes beside it
    };
    for (const Case& c : {Case{8, Apply("autodensity"), 0.1}, Case{24, pipeline, 1.0}}) {
        PageLayout layout;
        layout.width = 600;
        layout.height = 800;
        layout.bits = c.bits;
        layout.angle = 2.5;
        DibImage* image = MakePageImage(layout);
        HGLOBAL source = image->DetachDib();
        delete image;
        HGLOBAL page = CopyOfBlock(source, true);
        const size_t bytes = GlobalSize(page);
        GlobalFree(source);
        ResetGlobalMemoryPeak();
        const unsigned long long before = GlobalMemoryInUse();
        PageOutcome outcome = RunPage(page, c.request, PageBlock::HandedOver);
        ASSERT_EQ(outcome.status, PageStatus::Done) << c.bits;
        EXPECT_LT(static_cast<double>(GlobalMemoryPeak() - before), c.most * bytes) << c.bits;
        GlobalFree(outcome.result);
    }
}
#endif

TEST(PageRoad, ABlockThatIsNoBitmapIsUnreadable) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    PageOutcome outcome = RunPage(block, Apply("autodensity"));
    EXPECT_EQ(outcome.status, PageStatus::Unreadable);
    EXPECT_EQ(outcome.error, "the library cannot read this bitmap");
    WorkingCopy copy;
    std::string error;
    EXPECT_EQ(copy.Make(block, error), PageStatus::Unreadable);
    GlobalFree(block);
}

} // namespace

// The road's progress is its call's: one operation reports its own percent
// under its name (the string table's, else the command line's), a list the
// run's position under each step's name, and nothing of it stays behind
// once the page is done.
TEST(PageRoad, ProgressGoesToTheHostUnderEachOperationsName) {
    SettingsFile settings; // the module's strings
    HGLOBAL page = MakeDib(PageShape(8, 60, 40));
    PageRequest rotate = Apply("rotate");
    rotate.argument = 3.0;
    PageRequest list;
    list.kind = PageRequest::Operations;
    list.ids = {OP_AUTO_DENSITY, OP_DESCREEN};
    struct Case {
        PageRequest request;
        std::vector<std::string> names;
        uint32_t range;
    } cases[] = {{rotate, {"Rotate"}, 100u}, {list, {"Auto Density", "Descreen"}, 200u}};
    for (Case& c : cases) {
        c.request.progress = RecordProgress;
        progressCalls.clear();
        PageOutcome outcome = RunPage(page, c.request);
        ASSERT_EQ(outcome.status, PageStatus::Done);
        GlobalFree(outcome.result);
        ASSERT_FALSE(progressCalls.empty());
        std::vector<std::string> names;
        for (const ProgressCall& call : progressCalls) {
            EXPECT_EQ(call.range, c.range);
            if (names.empty() || names.back() != call.name)
                names.push_back(call.name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(progressCalls.back().position, c.range);
        EXPECT_EQ(CurrentCall().pfnHostProgress, nullptr);
    }
    GlobalFree(page);
}
