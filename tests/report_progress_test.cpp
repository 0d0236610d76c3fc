/*
 * Drives ReportProgress through a callback that records each call, then checks the range and
 * position worked out from the percent and from the index and total in the call context. The
 * record is shared by the tests, so it is cleared before each group of reports.
 */
#include <gtest/gtest.h>

#include "api/report_progress.h"
#include "framework/call_context.h"
#include "test_support.h"

TEST(ReportProgress, ClampsAndTurnsPercentIntoTheRunsPosition) {
    CallScope scope;
    CallContext& call = scope.Context();
    call.pfnHostProgress = RecordProgress;
    call.nProgressTotal = 3;
    call.nProgressIndex = 1;
    call.pszProgressText = "Crop";
    progressCalls.clear();
    // Index 1 of 3 puts 40 percent at 1 * 100 + 40 = 140; -5 counts as 0 and 250 as 100.
    ReportProgress(40);
    ReportProgress(-5);
    ReportProgress(250);
    ASSERT_EQ(progressCalls.size(), 3u);
    EXPECT_EQ(progressCalls[0].reserved, 0u);
    EXPECT_EQ(progressCalls[0].range, 300u);
    EXPECT_EQ(progressCalls[0].position, 140u);
    EXPECT_EQ(progressCalls[0].name, "Crop");
    EXPECT_EQ(progressCalls[1].position, 100u);
    EXPECT_EQ(progressCalls[2].position, 200u);

    // An index at or past the total, or no callback, silences it.
    progressCalls.clear();
    call.nProgressIndex = 3;
    ReportProgress(10);
    call.nProgressTotal = 0;
    call.nProgressIndex = 0;
    ReportProgress(10);
    call.pfnHostProgress = nullptr;
    // A total of 1 makes index 0 valid again, so only the null callback can silence this report.
    call.nProgressTotal = 1;
    ReportProgress(10);
    EXPECT_TRUE(progressCalls.empty());
}

TEST(ReportProgress, RangeIsComputedInSixteenBits) {
    CallScope scope;
    CallContext& call = scope.Context();
    call.pfnHostProgress = RecordProgress;
    call.nProgressTotal = 700; // 70000 wraps to 4464
    call.nProgressIndex = 0;
    progressCalls.clear();
    ReportProgress(50);
    ASSERT_EQ(progressCalls.size(), 1u);
    EXPECT_EQ(progressCalls[0].range, 70000u & 0xFFFFu);
    EXPECT_EQ(progressCalls[0].position, 50u);

    // Counts whose products pass 32 bits are worked out in full.
    call.nProgressTotal = 0x7FFFFFFF;
    call.nProgressIndex = 0x7FFFFFFE;
    progressCalls.clear();
    ReportProgress(50);
    ASSERT_EQ(progressCalls.size(), 1u);
    // The low 16 bits give 65436 here, and the position's low 32 bits 4294967146.
    EXPECT_EQ(progressCalls[0].range, (0x7FFFFFFFull * 100u) & 0xFFFFu);
    EXPECT_EQ(progressCalls[0].position, (0x7FFFFFFEull * 100u + 50u) & 0xFFFFFFFFu);
}
