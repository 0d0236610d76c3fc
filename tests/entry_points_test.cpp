// The exported entry points on their silent paths, as a host calls them.
#include <gtest/gtest.h>

#include <cstring>

#include "api/operation_id.h"
#include "api/run_operations.h"
#include "api/settings_file.h"
#include "lumivo.h"
#include "page_test_images.h"
#include "test_support.h"

namespace {

// Passes DIBs in global memory blocks to the exported functions and compares the returned block,
// the caller's block, the progress calls and the message boxes with what is expected. Which
// operations run comes from the saved settings, so a test sets up its SettingsFile before the call
// that reads it. RecordProgress adds to progressCalls, a list shared between tests, which is
// therefore cleared before a recorded run. A returned block is separate from the one passed in,
// and the test frees both. One test skips the blocks and hands a DibImage straight to
// RunOperations.
BITMAPINFOHEADER HeaderOf(HGLOBAL block) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, BlockBytes(block).data(), sizeof header);
    return header;
}

// A width of 23 at one byte per pixel leaves one padding byte in a 24-byte row, so code that
// confuses width with stride shows up even on this tiny page.
DibShape GreyPage() {
    DibShape shape;
    shape.bits = 8;
    shape.width = 23;
    shape.height = 9;
    shape.colours = GreyRamp();
    return shape;
}

} // namespace

TEST(Lumivo, NullBlockGivesNull) {
    EXPECT_EQ(Lumivo(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(LumivoUnsharpMask(nullptr, 0, 0, nullptr), nullptr);
}

TEST(Lumivo, SilentRunWithoutSavedSelectionGivesNullAndKeepsTheHostBlock) {
    SettingsFile settings;
    HGLOBAL host = MakeDib(GreyPage());
    std::vector<BYTE> pixels = DibPixels(host);
    // Two cases end in null: here nothing has been selected yet, and below an empty selection has
    // been saved.
    EXPECT_EQ(Lumivo(host, 0, 0, nullptr), nullptr);
    settings.Select({});
    EXPECT_EQ(Lumivo(host, 0, 0, nullptr), nullptr);
    EXPECT_EQ(DibPixels(host), pixels);
    // GlobalFree returns null on success, so this also shows that the handle is still valid and
    // that the entry point did not free the caller's block.
    EXPECT_EQ(GlobalFree(host), nullptr);
}

TEST(Lumivo, SilentRoundTripKeepsEveryPixelColourTableAndResolution) {
    SettingsFile settings;
    // The selection must not be empty, or the result would be null. With nothing altering the
    // pixels, any difference comes from the way in or out.
    settings.Select({OP_UNSHARP_MASK}); // an id that runs nothing
    struct Case {
        const char* what;
        DibShape shape;
    };
    DibShape rgb;
    rgb.width = 31;
    rgb.height = 7;
    rgb.xppm = 3000; // 76 dpi, which is 2992 pixels per metre
    // 2835 per metre is 72.009 dpi. Rounded to 72 and converted back it gives 2834.6, hence 2835
    // again, so this value survives the whole-dpi rounding that moves 3000 to 2992.
    rgb.yppm = 2835;
    DibShape rgbWithColours = rgb;
    // A 24-bit DIB may carry a colour table. These two entries put 8 bytes between header and
    // pixels, so a reader that assumes no table would take its pixels from the wrong place.
    rgbWithColours.colours = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    for (const Case& c :
         {Case{"grey", GreyPage()}, Case{"rgb", rgb}, Case{"rgb with colours", rgbWithColours}}) {
        HGLOBAL host = MakeDib(c.shape);
        std::vector<BYTE> pixels = DibPixels(host);
        HGLOBAL result = Lumivo(host, 0, 0, nullptr);
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_NE(result, host);
        EXPECT_EQ(DibPixels(result), pixels) << c.what;
        BITMAPINFOHEADER header = HeaderOf(result);
        // A full table is expected even for 24-bit results: 256 entries of 4 bytes after the
        // 40-byte header, so the pixels begin at byte 1064.
        EXPECT_EQ(header.biClrUsed, 256u) << c.what;
        EXPECT_EQ(header.biWidth, c.shape.width);
        EXPECT_EQ(header.biBitCount, c.shape.bits);
        EXPECT_EQ(header.biXPelsPerMeter, c.shape.xppm == 3000 ? 2992 : c.shape.xppm) << c.what;
        EXPECT_EQ(header.biYPelsPerMeter, c.shape.yppm);
        // The table pointer below points into this copy, so the vector has to outlive the checks
        // that use it.
        std::vector<BYTE> bytes = BlockBytes(result);
        const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
        if (c.shape.bits == 8) {
            EXPECT_EQ(table[200].rgbRed, 200);
            EXPECT_EQ(table[255].rgbBlue, 255);
        } else if (!c.shape.colours.empty()) {
            EXPECT_EQ(table[1].rgbGreen, 5); // the source's own entries first
            // Index 7 is the same one checked for the image without colours, so the source's two
            // entries cover the start of the palette instead of pushing it along.
            EXPECT_EQ(table[7].rgbRed, 192); // then the default palette
        } else {
            EXPECT_EQ(table[7].rgbRed, 192);
        }
        EXPECT_EQ(DibPixels(host), pixels) << c.what;
        GlobalFree(result);
        EXPECT_EQ(GlobalFree(host), nullptr) << c.what;
    }
}

TEST(Lumivo, RefusesUnsupportedTypesWithTheMessage) {
    SettingsFile settings;
    // With an operation selected, a null result can't be put down to an empty selection.
    settings.Select({OP_UNSHARP_MASK});
    std::vector<RGBQUAD> tinted = GreyRamp();
    // Entry 3 was 3, 3, 3. One entry off the grey ramp is enough for the whole image to be
    // refused.
    tinted[3].rgbRed = 9;
    std::vector<RGBQUAD> ramp = GreyRamp();
    // These entries are all correct greys, but 200 of them leave pixel values 200 to 255 without a
    // colour.
    std::vector<RGBQUAD> shortRamp(ramp.begin(), ramp.begin() + 200);
    struct Case {
        const char* what;
        int bits;
        std::vector<RGBQUAD> colours;
    } cases[] = {
        {"1-bit", 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}},
        {"4-bit", 4, std::vector<RGBQUAD>(16)},
        {"8-bit tinted", 8, tinted},
        {"8-bit short table", 8, shortRamp},
        {"16-bit", 16, {}},
        {"32-bit", 32, {}},
    };
    for (const Case& c : cases) {
        DibShape shape;
        shape.bits = c.bits;
        shape.colours = c.colours;
        HGLOBAL host = MakeDib(shape);
        std::vector<BYTE> pixels = DibPixels(host);
        // Made inside the loop and before the calls, so the count of two below belongs to this
        // case alone.
        MessageBoxRecorder boxes;
        EXPECT_EQ(Lumivo(host, 0, 0, nullptr), nullptr) << c.what;
        EXPECT_EQ(LumivoUnsharpMask(host, 0, 0, nullptr), nullptr) << c.what;
        // One box from each entry point. The assertion is fatal because the next lines index the
        // list.
        ASSERT_EQ(boxes.boxes.size(), 2u) << c.what;
        EXPECT_EQ(boxes.boxes[0].text, "Cannot support this image type");
        EXPECT_EQ(boxes.boxes[0].caption, "Lumivo");
        EXPECT_EQ(DibPixels(host), pixels) << c.what;
        EXPECT_EQ(GlobalFree(host), nullptr) << c.what;
    }
}

TEST(Lumivo, RefusesATopDownDibWithoutAMessage) {
    SettingsFile settings;
    settings.Select({OP_UNSHARP_MASK});
    HGLOBAL host = MakeDib(GreyPage());
    BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(host));
    // A negative height marks a DIB as top-down, so 9 becomes -9. The rows keep their order, since
    // the refusal is expected from the header.
    header->biHeight = -header->biHeight;
    GlobalUnlock(host);
    // The whole block is kept, not just its pixels, so a height flipped back in the header would
    // be noticed too.
    std::vector<BYTE> before = BlockBytes(host);
    MessageBoxRecorder boxes;
    EXPECT_EQ(Lumivo(host, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(BlockBytes(host), before);
    EXPECT_EQ(GlobalFree(host), nullptr);
}

TEST(RunOperations, SilentRunReportsEachOperationCompleteEvenWhenMissingOrUnknown) {
    SettingsFile settings;
    // Three operations, only the first two saved; 105 and 0 run nothing.
    settings.Set("TotalOperations", "3");
    settings.Set("Operation0", "105");
    settings.Set("Operation1", "0");
    HGLOBAL host = MakeDib(GreyPage());
    std::vector<BYTE> pixels = DibPixels(host);
    progressCalls.clear();
    HGLOBAL result = Lumivo(host, 0, 0, RecordProgress);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(DibPixels(result), pixels);
    ASSERT_EQ(progressCalls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(progressCalls[i].reserved, 0u);
        // Each operation counts for 100 steps: three give a range of 300, with positions 100, 200
        // and 300. The slot without a saved id still moves the progress on.
        EXPECT_EQ(progressCalls[i].range, 300u);
        EXPECT_EQ(progressCalls[i].position, 100u * (i + 1));
    }
    // Id 105 has a name although it runs nothing, while id 0 reports an empty one.
    EXPECT_EQ(progressCalls[0].name, "Unsharpen Mask");
    EXPECT_EQ(progressCalls[1].name, "");
    GlobalFree(result);
    GlobalFree(host);
}

// A selection of more than four (a host's, or a file edited by hand) runs
// whole: six operations are the first four, then the last two.
TEST(RunOperations, SixSavedOperationsAllRun) {
    SettingsFile settings;
    HGLOBAL host = MakeDib(GreyPage());
    settings.Select({OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN});
    HGLOBAL four = Lumivo(host, 0, 0, nullptr);
    ASSERT_NE(four, nullptr);
    settings.Select({OP_DESCREEN, OP_AUTO_DENSITY});
    // The first result becomes the input of the second run, which gives the reference for running
    // all six at once.
    HGLOBAL chained = Lumivo(four, 0, 0, nullptr);
    ASSERT_NE(chained, nullptr);
    settings.Select(
        {OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN, OP_DESCREEN, OP_AUTO_DENSITY});
    progressCalls.clear();
    HGLOBAL six = Lumivo(host, 0, 0, RecordProgress);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(BlockBytes(six), BlockBytes(chained));
    // Guards against the last two being dropped: a run that stopped after four operations would
    // return the same block as the first run.
    EXPECT_NE(BlockBytes(six), BlockBytes(four));
    ASSERT_FALSE(progressCalls.empty());
    EXPECT_EQ(progressCalls.front().range, 600u);
    EXPECT_EQ(progressCalls.back().position, 600u);
    EXPECT_EQ(progressCalls.back().name, "Auto Density");
    for (HGLOBAL block : {four, chained, six, host})
        GlobalFree(block);
}

// A count beyond the reader's limit, from a damaged file, runs that many:
// the saved ones, then empty slots that run nothing.
TEST(RunOperations, SavedCountIsHeldToTheReadersLimit) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY, OP_DESCREEN});
    HGLOBAL host = MakeDib(GreyPage());
    progressCalls.clear();
    HGLOBAL expected = Lumivo(host, 0, 0, nullptr);
    ASSERT_NE(expected, nullptr);
    const uint32_t range = 100u * kMaxReadOperations;
    // The range has to fit in 16 bits, which holds for a limit of up to 655 operations: 655 gives
    // 65500, while 656 would give 65600.
    ASSERT_LE(range, 0xFFFFu);
    // Both counts times 100 exceed a signed 32-bit integer, and the second is itself the largest
    // such value, so the limit has to apply before the range is worked out.
    for (const char* count : {"30000000", "2147483647"}) {
        // Replaces the count alone. The two saved ids stay, which is why the pixels must still
        // match the run with a count of two.
        settings.Set("TotalOperations", count);
        progressCalls.clear();
        HGLOBAL result = Lumivo(host, 0, 0, RecordProgress);
        ASSERT_NE(result, nullptr) << count;
        EXPECT_EQ(BlockBytes(result), BlockBytes(expected)) << count;
        ASSERT_FALSE(progressCalls.empty());
        EXPECT_EQ(progressCalls.front().range, range) << count;
        EXPECT_EQ(progressCalls.back().position, range) << count;
        GlobalFree(result);
    }
    GlobalFree(expected);
    GlobalFree(host);
}

TEST(RunOperations, NamesTheOperationsFromTheStringTable) {
    SettingsFile settings;
    settings.Select({OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN});
    DibShape shape = GreyPage();
    HGLOBAL host = MakeDib(shape);
    progressCalls.clear();
    HGLOBAL result = Lumivo(host, 0, 0, RecordProgress);
    ASSERT_NE(result, nullptr);
    std::vector<std::string> names;
    for (const ProgressCall& call : progressCalls) {
        EXPECT_EQ(call.range, 400u);
        EXPECT_LE(call.position, 400u);
        // An operation may report many times, so repeats in a row are folded into one name. A name
        // that came back later would be added again and fail the comparison.
        if (names.empty() || names.back() != call.name)
            names.push_back(call.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Auto Density", "Crop", "Deskew", "Descreen"}));
    EXPECT_EQ(progressCalls.back().position, 400u);
    GlobalFree(result);
    GlobalFree(host);
}

TEST(RunOperations, NothingToRunReturnsFalseBeforeAnythingChanges) {
    SettingsFile settings;
    DibImage* image = MakeImage(IT_GRAY256, 4, 4);
    // RunOperations takes the address of the pointer and could replace the image, so the old
    // pointer is kept to show that it didn't.
    DibImage* before = image;
    EXPECT_FALSE(RunOperations(&image, FALSE, FALSE));
    // A negative count is treated like an empty selection.
    settings.Set("TotalOperations", "-2");
    EXPECT_FALSE(RunOperations(&image, FALSE, FALSE));
    // Without windows the dialog's list is empty.
    EXPECT_FALSE(RunOperations(&image, TRUE, TRUE));
    EXPECT_EQ(image, before);
    delete image;
}

// A silent run reads the host's page itself until an operation first writes
// (Crop and Deskew make new images of it): what it hands out is the working
// copy's, whatever the padding bytes of the host's rows hold, and the host's
// rows stay as they were.
TEST(Lumivo, ASilentRunGivesTheCopysResultWhateverTheHostsPadding) {
    SettingsFile settings;
    for (const std::vector<int>& ids : std::vector<std::vector<int>>{
             {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN}, {OP_DESKEW}, {OP_CROP}}) {
        settings.Select(ids);
        for (int bits : {8, 24}) {
            PageLayout layout;
            layout.width = 301;
            layout.height = 360;
            layout.bits = bits;
            layout.angle = 2;
            DibImage* image = MakePageImage(layout);
            // The detached block now belongs to the test and outlives the image deleted next.
            HGLOBAL clean = image->DetachDib();
            delete image;
            HGLOBAL padded = GlobalAlloc(GMEM_MOVEABLE, GlobalSize(clean));
            std::vector<BYTE> bytes = BlockBytes(clean);
            const size_t rowBytes = static_cast<size_t>(layout.width) * (bits / 8);
            // Rows are rounded up to 4 bytes: 301 pixels take 301 of 304 bytes at 8 bits and 903
            // of 904 at 24 bits, so both depths have padding to fill.
            const size_t stride = (rowBytes + 3) / 4 * 4;
            // Counting back from the end avoids working out the header and table sizes, but relies
            // on the block ending with its last row.
            const size_t rowsAt = bytes.size() - stride * layout.height;
            for (int y = 0; y < layout.height; ++y)
                for (size_t x = rowBytes; x < stride; ++x)
                    bytes[rowsAt + stride * y + x] = 0xA5;
            std::memcpy(GlobalLock(padded), bytes.data(), bytes.size());
            GlobalUnlock(padded);
            const std::vector<BYTE> pixels = DibPixels(padded);
            HGLOBAL fromClean = Lumivo(clean, 0, 0, nullptr);
            HGLOBAL fromPadded = Lumivo(padded, 0, 0, nullptr);
            ASSERT_NE(fromClean, nullptr) << bits;
            ASSERT_NE(fromPadded, nullptr) << bits;
            // Whole blocks are compared, so filler bytes carried into the result's own padding
            // would fail here as well as changed pixels.
            EXPECT_EQ(BlockBytes(fromPadded), BlockBytes(fromClean)) << bits << " " << ids.size();
            EXPECT_EQ(DibPixels(padded), pixels);
            for (HGLOBAL block : {clean, padded, fromClean, fromPadded})
                GlobalFree(block);
        }
    }
}
