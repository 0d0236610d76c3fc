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
#include "host/page_road.h"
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
            EXPECT_NE(notes[0].find("nothing to crop"), std::string::npos) << notes[0];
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
