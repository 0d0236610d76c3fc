// Every null an entry point returns has its reason in GetLastError, and a page
// comes back with none; a quiet host gets the reason without a message box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/page_status.h"
#include "api/settings_file.h"
#include "framework/call_context.h"
#include "image/dib_image.h"
#include "memory/storage_failure.h"
#include "lumivo.h"
#include "ops/row_bands.h"
#include "synthetic_page.h"
#include "test_support.h"

#ifndef _WIN32
#include "platform/allocation_faults.h"
#endif

namespace {

DibShape GreyPage() {
    return PageShape(8, 23, 9);
}

// A grey page whose header is changed by edit after it is made.
HGLOBAL EditedPage(const std::function<void(BITMAPINFOHEADER&)>& edit) {
    HGLOBAL block = MakeDib(GreyPage());
    edit(*static_cast<BITMAPINFOHEADER*>(GlobalLock(block)));
    GlobalUnlock(block);
    return block;
}

// The first bytes of a grey page in a block of their own.
HGLOBAL TruncatedPage(size_t bytes) {
    HGLOBAL whole = MakeDib(GreyPage());
    std::vector<BYTE> all = BlockBytes(whole);
    GlobalFree(whole);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), all.data(), bytes);
    GlobalUnlock(block);
    return block;
}

struct Outcome {
    bool page = false;
    DWORD reason = 0;
    size_t boxes = 0;
};

// Anything but a reason of the library.
constexpr DWORD kUnrelatedCode = 0x2345;

// One call with GetLastError set to something else before it; the host's
// block, if any, is checked against before (when given) and freed after.
Outcome Call(HGLOBAL host, bool sharpen, int32_t dialog = 0,
             const std::vector<BYTE>* before = nullptr) {
    MessageBoxRecorder boxes;
    SetLastError(kUnrelatedCode);
    HGLOBAL result =
        sharpen ? LumivoUnsharpMask(host, 0, 0, nullptr) : Lumivo(host, dialog, 0, nullptr);
    Outcome outcome;
    outcome.reason = GetLastError();
    outcome.page = result != nullptr;
    outcome.boxes = boxes.boxes.size();
    if (result != nullptr)
        GlobalFree(result);
    if (host != nullptr) {
        // Loading normalises a few header fields; what follows stays.
        if (before != nullptr && before->size() > sizeof(BITMAPINFOHEADER)) {
            std::vector<BYTE> after = BlockBytes(host);
            EXPECT_EQ(after.size(), before->size());
            EXPECT_TRUE(after.size() == before->size() &&
                        std::equal(after.begin() + sizeof(BITMAPINFOHEADER), after.end(),
                                   before->begin() + sizeof(BITMAPINFOHEADER)))
                << "the host's block changed";
        }
        GlobalFree(host);
    }
    return outcome;
}

} // namespace

TEST(NullReason, EveryRefusedBlockNamesItsReasonOnBothEntryPoints) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY});
    std::vector<RGBQUAD> tinted = GreyRamp();
    tinted[3].rgbRed = 9;
    struct Case {
        const char* what;
        std::function<HGLOBAL()> make;
        DWORD reason;
        size_t boxes;
    } cases[] = {
        {"null", [] { return HGLOBAL(nullptr); }, ERROR_INVALID_HANDLE, 0},
        {"block of no bytes", [] { return GlobalAlloc(GMEM_MOVEABLE, 0); }, ERROR_INVALID_HANDLE,
         0},
        {"shorter than a header", [] { return TruncatedPage(20); }, ERROR_INVALID_DATA, 0},
        {"rows cut off", [] { return TruncatedPage(40 + 1024 + 100); }, ERROR_INVALID_DATA, 0},
        {"12-byte header", [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biSize = 12; }); },
         ERROR_INVALID_DATA, 0},
        {"top-down",
         [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }); },
         ERROR_INVALID_DATA, 0},
        {"zero width", [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biWidth = 0; }); },
         ERROR_INVALID_DATA, 0},
        {"RLE8", [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biCompression = 1; }); },
         ERROR_INVALID_DATA, 0},
        {"3-bit", [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biBitCount = 3; }); },
         ERROR_INVALID_DATA, 0},
        {"300 colours", [] { return EditedPage([](BITMAPINFOHEADER& h) { h.biClrUsed = 300; }); },
         ERROR_INVALID_DATA, 0},
        {"4-bit",
         [] {
             DibShape shape;
             shape.bits = 4;
             shape.colours = std::vector<RGBQUAD>(16);
             return MakeDib(shape);
         },
         ERROR_NOT_SUPPORTED, 1},
        {"8-bit tinted",
         [&tinted] {
             DibShape shape = GreyPage();
             shape.colours = tinted;
             return MakeDib(shape);
         },
         ERROR_NOT_SUPPORTED, 1},
        {"32-bit", [] { return MakeDib(PageShape(32, 8, 4)); }, ERROR_NOT_SUPPORTED, 1},
    };
    for (const Case& c : cases) {
        for (bool sharpen : {false, true}) {
            HGLOBAL host = c.make();
            std::vector<BYTE> before;
            if (host != nullptr && GlobalSize(host) != 0)
                before = BlockBytes(host);
            Outcome outcome = Call(host, sharpen, 0, &before);
            EXPECT_FALSE(outcome.page) << c.what;
            EXPECT_EQ(outcome.reason, c.reason) << c.what << (sharpen ? " sharpen" : " correct");
            EXPECT_EQ(outcome.boxes, c.boxes) << c.what;
        }
    }
}

TEST(NullReason, APageComesBackWithNoneAndNoSelectionIsNotFound) {
    SettingsFile settings;
    // The silent call without a saved selection, with a count of 0, and with one.
    Outcome none = Call(MakeDib(GreyPage()), false);
    EXPECT_FALSE(none.page);
    EXPECT_EQ(none.reason, static_cast<DWORD>(ERROR_NOT_FOUND));
    settings.Select({});
    EXPECT_EQ(Call(MakeDib(GreyPage()), false).reason, static_cast<DWORD>(ERROR_NOT_FOUND));
    // Unsharp masking needs no selection.
    Outcome sharpened = Call(MakeDib(GreyPage()), true);
    EXPECT_TRUE(sharpened.page);
    EXPECT_EQ(sharpened.reason, static_cast<DWORD>(ERROR_SUCCESS));
    settings.Select({OP_AUTO_DENSITY, OP_CROP});
    Outcome corrected = Call(MakeDib(GreyPage()), false);
    EXPECT_TRUE(corrected.page);
    EXPECT_EQ(corrected.reason, static_cast<DWORD>(ERROR_SUCCESS));
}

#ifndef _WIN32
// A system without windows has no dialog to open.
TEST(NullReason, TheDialogWithoutWindowsIsNotImplemented) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY});
    Outcome dialog = Call(MakeDib(GreyPage()), false, 1);
    EXPECT_FALSE(dialog.page);
    EXPECT_EQ(dialog.reason, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}
#endif

TEST(NullReason, TheCodesOfTheHeaderAreTheSystemsCodes) {
    const std::pair<unsigned, DWORD> codes[] = {
        {LUMIVO_ERROR_SUCCESS, ERROR_SUCCESS},
        {LUMIVO_ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {LUMIVO_ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {LUMIVO_ERROR_INVALID_DATA, ERROR_INVALID_DATA},
        {LUMIVO_ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        {LUMIVO_ERROR_READ_FAULT, ERROR_READ_FAULT},
        {LUMIVO_ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        {LUMIVO_ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
        {LUMIVO_ERROR_DISK_FULL, ERROR_DISK_FULL},
        {LUMIVO_ERROR_CALL_NOT_IMPLEMENTED, ERROR_CALL_NOT_IMPLEMENTED},
        {LUMIVO_ERROR_BUSY, ERROR_BUSY},
        {LUMIVO_ERROR_NOT_FOUND, ERROR_NOT_FOUND},
        {LUMIVO_ERROR_CANCELLED, ERROR_CANCELLED},
        {LUMIVO_ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
    };
    for (const auto& code : codes)
        EXPECT_EQ(code.first, code.second);
}

// The one status of a page's call and the entry points' codes: each status
// with a code of its own is read back from it, as the hosts' road reads an
// entry point's null.
TEST(NullReason, EachStatusIsReadBackFromItsCode) {
    const std::pair<PageStatus, DWORD> statuses[] = {
        {PageStatus::Done, ERROR_SUCCESS},
        {PageStatus::Refused, ERROR_NOT_SUPPORTED},
        {PageStatus::Unreadable, ERROR_INVALID_DATA},
        {PageStatus::NoBlock, ERROR_INVALID_HANDLE},
        {PageStatus::StorageFailed, ERROR_NOT_ENOUGH_MEMORY},
        {PageStatus::NoResult, ERROR_INTERNAL_ERROR},
    };
    CallScope call;
    for (const auto& status : statuses) {
        EXPECT_EQ(Win32CodeOf(status.first), status.second);
        EXPECT_EQ(StatusOfWin32Code(status.second),
                  status.first == PageStatus::NoResult ? PageStatus::NoResult : status.first);
    }
    EXPECT_EQ(Win32CodeOf(PageStatus::Declined), static_cast<DWORD>(ERROR_SUCCESS));
    // A storage failure keeps the storage's own code; the other reasons of a
    // null have no status of their own.
    for (DWORD code : {ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_READ_FAULT})
        EXPECT_EQ(StatusOfWin32Code(code), PageStatus::StorageFailed) << code;
    RecordStorageFailure(ERROR_DISK_FULL);
    EXPECT_EQ(Win32CodeOf(PageStatus::StorageFailed), static_cast<DWORD>(ERROR_DISK_FULL));
    for (DWORD code : {ERROR_NOT_FOUND, ERROR_CANCELLED, ERROR_BUSY, ERROR_GEN_FAILURE,
                       ERROR_CALL_NOT_IMPLEMENTED})
        EXPECT_EQ(StatusOfWin32Code(code), PageStatus::NoResult) << code;
}

TEST(Quiet, AQuietHostGetsTheReasonWithoutAMessageBox) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY});
    DibShape fourBit;
    fourBit.bits = 4;
    fourBit.colours = std::vector<RGBQUAD>(16);
    const char* const settingsOfQuiet[] = {"1", "0", nullptr}; // nullptr: no key
    for (const char* quiet : settingsOfQuiet) {
        WritePrivateProfileStringA(kOptionsSection, kQuietKey, quiet, settings.path.c_str());
        size_t expectedBoxes = quiet != nullptr && quiet[0] == '1' ? 0u : 1u;
        for (bool sharpen : {false, true}) {
            Outcome refused = Call(MakeDib(fourBit), sharpen);
            EXPECT_FALSE(refused.page);
            EXPECT_EQ(refused.reason, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
            EXPECT_EQ(refused.boxes, expectedBoxes) << (quiet != nullptr ? quiet : "missing");
        }
        // Quiet changes nothing else: the same page comes back.
        HGLOBAL host = MakeDib(GreyPage());
        HGLOBAL result = Lumivo(host, 0, 0, nullptr);
        ASSERT_NE(result, nullptr);
        GlobalFree(result);
        GlobalFree(host);
    }
}

// A host asks for threads with "Threads" of "Options": every byte of the
// call is as on one thread, and the count is the call's alone.
TEST(HostThreads, TheThreadsOptionChangesNoByteAndEndsWithTheCall) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN});
    SetRowBandMinimumRows(1); // bands of this small page, too
    for (int bits : {8, 24}) {
        std::vector<BYTE> one;
        const char* const counts[] = {nullptr, "1", "3", "7", "-2"}; // nullptr: no key
        for (const char* count : counts) {
            WritePrivateProfileStringA(kOptionsSection, kThreadsKey, count, settings.path.c_str());
            HGLOBAL host = DrawnPageDib(SyntheticPage{240, 320, 2.5}, bits, 1);
            HGLOBAL result = Lumivo(host, 0, 0, nullptr);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(RowBandThreads(), 1);
            const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(result));
            std::vector<BYTE> page(bytes, bytes + GlobalSize(result));
            GlobalUnlock(result);
            GlobalFree(result);
            GlobalFree(host);
            if (count == nullptr)
                one = page;
            else
                EXPECT_EQ(page, one) << bits << " bits on " << count << " threads";
        }
    }
    SetRowBandMinimumRows(kRowBandMinimumRows);
}

#ifndef _WIN32
// A crop whose new page cannot be made shows its box in a silent call; quiet,
// none of the runs that fail the call's allocations one by one shows any.
TEST(Quiet, NoRunOfAFailingCallShowsABox) {
    SettingsFile settings;
    settings.Select({OP_CROP, OP_DESKEW});
    for (bool quiet : {false, true}) {
        WritePrivateProfileStringA(kOptionsSection, kQuietKey, quiet ? "1" : "0",
                                   settings.path.c_str());
        size_t boxes = 0;
        unsigned long long nulls = 0;
        for (unsigned long long n = 1;; ++n) {
            ASSERT_LT(n, 10000u);
            HGLOBAL host = DrawnPageDib(SyntheticPage{120, 156, 2.5}, 24, 1);
            MessageBoxRecorder recorder;
            FailGlobalAllocFrom(n, true);
            HGLOBAL result = Lumivo(host, 0, 0, nullptr);
            DWORD reason = GetLastError();
            unsigned long long taken = GlobalAllocFaultsTaken();
            ClearGlobalAllocFaults();
            boxes += recorder.boxes.size();
            if (result == nullptr) {
                ++nulls;
                EXPECT_EQ(reason, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << n;
            }
            GlobalFree(result);
            GlobalFree(host);
            if (taken == 0)
                break;
        }
        EXPECT_GT(nulls, 0u);
        if (quiet)
            EXPECT_EQ(boxes, 0u);
        else
            EXPECT_GT(boxes, 0u) << "no run reached the crop's box";
    }
}
#endif

#ifndef _WIN32
// A page of a type the corrections do not take is refused as soon as it is
// loaded: the call allocates nothing beyond what loading the page takes, so a
// large refused page costs no copy of its rows.
TEST(NullReason, ARefusedPageIsRefusedBeforeItIsCopied) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY});
    DibShape fourBit = PageShape(4, 900, 700);
    fourBit.colours = std::vector<RGBQUAD>(16);
    HGLOBAL host = MakeDib(fourBit);
    ClearGlobalAllocFaults();
    {
        DibImage loaded;
        ASSERT_TRUE(loaded.LoadDib(host));
        loaded.DetachDib();
    }
    const unsigned long long loading = GlobalAllocCalls();
    for (bool sharpen : {false, true}) {
        MessageBoxRecorder boxes;
        ClearGlobalAllocFaults();
        HGLOBAL result =
            sharpen ? LumivoUnsharpMask(host, 0, 0, nullptr) : Lumivo(host, 0, 0, nullptr);
        const DWORD reason = GetLastError();
        EXPECT_EQ(GlobalAllocCalls(), loading) << (sharpen ? "sharpen" : "correct");
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(reason, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    GlobalFree(host);
}
#endif
