// One call at a time: host threads calling the entry points at once each get
// the image a lone call gives; a call from inside a call is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/operation_id.h"
#include "lumivo.h"
#include "test_support.h"

namespace {

std::atomic<int> progressSeen{0};

// Yields at every report, so that the threads' calls interleave as much as
// the library lets them.
void LUMIVO_CALL YieldingProgress(uint32_t, uint32_t, uint32_t, const char*) {
    ++progressSeen;
    std::this_thread::yield();
}

using EntryPoint = LumivoDib(LUMIVO_CALL*)(LumivoDib, HostProgressProc);

LumivoDib LUMIVO_CALL SilentLumivo(LumivoDib dib, HostProgressProc progress) {
    return Lumivo(dib, 0, 0, progress);
}
LumivoDib LUMIVO_CALL Sharpen(LumivoDib dib, HostProgressProc progress) {
    return LumivoUnsharpMask(dib, 0, 0, progress);
}

// The bytes an entry point returns for a page, or none.
std::vector<BYTE> ResultOf(EntryPoint entry, HGLOBAL page, HostProgressProc progress) {
    HGLOBAL result = entry(page, progress);
    if (result == nullptr)
        return {};
    std::vector<BYTE> bytes = BlockBytes(result);
    GlobalFree(result);
    return bytes;
}

HGLOBAL nestedPage = nullptr;
std::vector<DWORD> nestedErrors;

void LUMIVO_CALL CallAgain(uint32_t, uint32_t, uint32_t, const char*) {
    if (nestedErrors.size() >= 2)
        return;
    SetLastError(0);
    EXPECT_EQ(Lumivo(nestedPage, 0, 0, nullptr), nullptr);
    nestedErrors.push_back(GetLastError());
    EXPECT_EQ(LumivoUnsharpMask(nestedPage, 0, 0, nullptr), nullptr);
    nestedErrors.push_back(GetLastError());
}

} // namespace

TEST(CallLock, TwoHostThreadsAtOnceEachGetTheirImage) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN});
    struct Job {
        EntryPoint entry;
        HGLOBAL page;
        std::vector<BYTE> alone;
    };
    std::vector<Job> jobs = {{SilentLumivo, MakeDib(PageShape(24, 97, 61), 1), {}},
                             {Sharpen, MakeDib(PageShape(8, 97, 61), 2), {}}};
    for (Job& job : jobs) {
        job.alone = ResultOf(job.entry, job.page, nullptr);
        ASSERT_FALSE(job.alone.empty());
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    progressSeen = 0;
    for (const Job& job : jobs)
        threads.emplace_back([&job, &wrong]() {
            for (int round = 0; round < 8; ++round)
                if (ResultOf(job.entry, job.page, YieldingProgress) != job.alone)
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(progressSeen, 0);
    for (const Job& job : jobs)
        GlobalFree(job.page);
}

TEST(CallLock, ACallFromInsideACallIsRefused) {
    HGLOBAL page = MakeDib(PageShape(24, 97, 61));
    nestedPage = page;
    nestedErrors.clear();
    const std::vector<BYTE> alone = ResultOf(Sharpen, page, nullptr);
    EXPECT_EQ(ResultOf(Sharpen, page, CallAgain), alone);
    EXPECT_EQ(nestedErrors, (std::vector<DWORD>{ERROR_BUSY, ERROR_BUSY}));
    GlobalFree(page);
}
