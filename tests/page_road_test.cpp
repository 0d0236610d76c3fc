// The hosts' road of a page: a refused page is refused before any copy, a
// single operation that does not apply fails the page but for a crop of a
// blank page, and the host's rows stay as they came.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/operation_table.h"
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

TEST(PageRoad, ACropOfABlankPageIsDeclinedAndOtherOperationsFail) {
    HGLOBAL page = BlankPage(64, 48);
    PageOutcome crop = RunPage(page, Apply("crop"));
    ASSERT_EQ(crop.status, PageStatus::Declined);
    ASSERT_NE(crop.result, nullptr);
    EXPECT_EQ(DibPixels(crop.result), DibPixels(page));
    GlobalFree(crop.result);

    PageOutcome deskew = RunPage(page, Apply("deskew"));
    EXPECT_EQ(deskew.status, PageStatus::NotApplied);
    EXPECT_EQ(deskew.error, "the operation left the page unchanged (it did not apply)");
    EXPECT_EQ(deskew.result, nullptr);

    // In a list, an operation that does not apply passes the page on.
    PageRequest list;
    list.kind = PageRequest::Operations;
    list.ids = {OP_CROP, OP_DESKEW};
    PageOutcome listed = RunPage(page, list);
    ASSERT_EQ(listed.status, PageStatus::Done);
    EXPECT_EQ(DibPixels(listed.result), DibPixels(page));
    EXPECT_EQ(listed.skew, 0.0);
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
