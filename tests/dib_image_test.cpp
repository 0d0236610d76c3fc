/*
 * Checks the DIB layer: the header arithmetic, the lookups between type, bit count and palette,
 * and the life of a DibImage from being filled to being emptied. Create and CreateFromHeader make
 * storage of the image's own, while LoadDib works on a host's block in place. An image holds one
 * DIB at a time, so it must be detached or cleared before it is filled again. A loaded block stays
 * the host's: the tests free it themselves, and a null result from GlobalFree shows that the image
 * had not done so.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/dib_image.h"
#include "swap_test_support.h"
#include "test_support.h"

namespace {

// Copies the header out, since the byte vector is a temporary that is gone after the memcpy
// statement. The block must hold at least 40 bytes.
BITMAPINFOHEADER HeaderOf(HGLOBAL block) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, BlockBytes(block).data(), sizeof header);
    return header;
}

// Overwrites header fields of a packed DIB in place.
template <typename F> void EditHeader(HGLOBAL block, F edit) {
    // Only the header changes; the block keeps its size and rows, so an edit can make the two
    // disagree on purpose.
    BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    edit(*header);
    GlobalUnlock(block);
}

} // namespace

TEST(BuildHeader, FillsSizesResolutionAndColourCount) {
    BITMAPINFOHEADER h;
    BuildHeader(&h, IT_GRAY256, 100, 50, 300, 300);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 8);
    // Rows are padded to a multiple of 4 bytes: 100 pixels of 8 bits need no padding, and 50 rows
    // of 100 bytes give 5000.
    EXPECT_EQ(h.biSizeImage, 5000u);
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(h.biYPelsPerMeter, 11811);
    EXPECT_EQ(h.biClrUsed, 256u);
    BuildHeader(&h, IT_RGB24, 101, 2, 300, 300);
    // 101 pixels take 303 bytes, padded to 304, and two rows give 608.
    EXPECT_EQ(h.biSizeImage, 608u);
    // A 24-bit image gets a colour count of 256 too, although its pixels do not index a table; the
    // header size grows accordingly.
    EXPECT_EQ(h.biClrUsed, 256u);
    BuildHeader(&h, IT_MONO, 9, 3, 72, 96);
    // 9 pixels of one bit need 2 bytes, padded to 4, and three rows give 12.
    EXPECT_EQ(h.biSizeImage, 12u);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(DpiOfPelsPerMeter(11811), 300);
    // 72 / 0.0254 is 2834.6, which rounds to 2835; converting back gives 72.01 and so 72 again.
    // Both directions have to round for a resolution to survive the round trip.
    EXPECT_EQ(DpiOfPelsPerMeter(2835), 72);
    EXPECT_EQ(PelsPerMeterOfDpi(72), 2835);
}

TEST(ImageType, LookupsCoverEveryType) {
    // Indexed by the type's value, so the order of the entries matters. Values outside 0 to 8 have
    // no type and give 0.
    const int bits[] = {1, 24, 4, 8, 4, 8, 16, 16, 32};
    for (ImageType t = 0; t <= 8; ++t)
        EXPECT_EQ(BitCountOfType(t), bits[t]);
    EXPECT_EQ(BitCountOfType(9), 0);
    EXPECT_EQ(PaletteSizeOfType(IT_MONO), 2);
    EXPECT_EQ(PaletteSizeOfType(IT_GRAY16), 16);
    EXPECT_EQ(PaletteSizeOfType(IT_RGB32), 256);
    EXPECT_EQ(PaletteSizeOfType(-1), 0);
    // A bit count alone cannot tell grey from colour, so 8 and 4 bits give the colour types; the
    // grey ones are recognised later from the palette.
    EXPECT_EQ(TypeOfBitCount(8), IT_COLOR256);
    EXPECT_EQ(TypeOfBitCount(4), IT_COLOR16);
    EXPECT_EQ(TypeOfBitCount(15), IT_RGB15);
    EXPECT_EQ(TypeOfBitCount(2), IT_UNKNOWN);
}

TEST(DefaultPalette, FillsEachKindAndEndsInWhite) {
    // Room for the largest kind. The smaller kinds are checked only within their own 16 or 2
    // entries, as the array is reused and may hold older colours beyond them.
    RGBQUAD p[256];
    ASSERT_TRUE(DefaultPalette(IT_COLOR256, p));
    EXPECT_EQ(p[7].rgbRed, 192);
    EXPECT_EQ(p[9].rgbBlue, 255);
    // Cube entry 16 + 36r + 6g + b with levels 0, 50, 101, 152, 203, 254.
    EXPECT_EQ(p[16 + 36 * 1 + 6 * 2 + 5].rgbRed, 50);
    // This is entry 69: r = 1 picks level 50, g = 2 picks 101 and b = 5 picks 254.
    EXPECT_EQ(p[16 + 36 * 1 + 6 * 2 + 5].rgbGreen, 101);
    EXPECT_EQ(p[16 + 36 * 1 + 6 * 2 + 5].rgbBlue, 254);
    // The cube has 6 x 6 x 6 = 216 entries, 16 to 231, so 232 is the first one after it and this
    // is entry 254, the last before white.
    EXPECT_EQ(p[232 + 22].rgbGreen, 242);
    EXPECT_EQ(p[255].rgbRed, 255);
    EXPECT_EQ(p[255].rgbBlue, 255);
    ASSERT_TRUE(DefaultPalette(IT_GRAY256, p));
    EXPECT_EQ(p[254].rgbGreen, 254);
    EXPECT_EQ(p[255].rgbGreen, 255);
    ASSERT_TRUE(DefaultPalette(IT_GRAY16, p));
    // Sixteen greys are 17 apart: 14 x 17 = 238 and 15 x 17 = 255.
    EXPECT_EQ(p[14].rgbRed, 238);
    EXPECT_EQ(p[15].rgbRed, 255);
    ASSERT_TRUE(DefaultPalette(IT_MONO, p));
    EXPECT_EQ(p[0].rgbRed, 0);
    EXPECT_EQ(p[1].rgbRed, 255);
    EXPECT_FALSE(DefaultPalette(IT_MONO, nullptr));
}

TEST(DibImage, CreateBuildsHeaderStorageAndPalette) {
    DibImage image;
    // With 256 colours asked for but none given, a default palette is made, and a resolution of 0
    // is replaced by the screen's.
    ASSERT_TRUE(image.Create(IT_RGB24, 101, 2, 256, nullptr, 0, 0, kStorageMemoryThenFile));
    EXPECT_EQ(image.Stride(), 304);
    // 256 colours of 4 bytes follow the 40-byte header, and the two rows of 304 bytes come after
    // these 1064.
    EXPECT_EQ(image.HeaderSize(), 40 + 1024);
    EXPECT_EQ(image.Header()->biXPelsPerMeter, 3780); // the 96 dpi screen
    // Compared with at least, since a global block may be larger than what was asked for.
    EXPECT_GE(image.Storage().Size(), 1064u + 608u);
    EXPECT_NE(image.Palette().GetSafeHandle(), nullptr);
    // Detaching passes the block to the caller, who must free it, and leaves the image empty.
    HGLOBAL out = image.DetachDib();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(image.Header(), nullptr);
    std::vector<BYTE> bytes = BlockBytes(out);
    EXPECT_GE(bytes.size(), 1064u + 608u);
    EXPECT_EQ(HeaderOf(out).biClrUsed, 256u);
    GlobalFree(out);

    DibImage refused;
    EXPECT_FALSE(refused.Create(IT_RGB24, 0, 5, 0, nullptr, 1, 1, 3));
    EXPECT_FALSE(refused.Create(IT_RGB24, 5, -1, 0, nullptr, 1, 1, 3));
    // Sizes whose storage cannot be handed back as one block.
    EXPECT_FALSE(refused.Create(IT_RGB24, 0x7FFFFFFF, 1, 0, nullptr, 1, 1, 3));
    // Each side is acceptable by itself, but 40000 rows of 120000 bytes make 4,800,000,000 bytes,
    // more than 32 bits can count.
    EXPECT_FALSE(refused.Create(IT_RGB24, 40000, 40000, 0, nullptr, 1, 1, 3));
    // A refused Create leaves the image empty, which is why one object can serve for all these
    // attempts.
    EXPECT_EQ(refused.Header(), nullptr);
}

// Create on an image that holds one refuses and leaves everything as it was:
// its own header block and palette, and a host's lent block and its bytes.
TEST(DibImage, CreateOnAHeldImageIsRefusedAndLeavesItAsItWas) {
    DibImage made;
    ASSERT_TRUE(made.Create(IT_COLOR256, 7, 3, 0, nullptr, 1, 1, kStorageMemoryThenFile));
    // The handles are kept to show that the refused calls did not release and remake the block or
    // the palette with equal contents.
    HGLOBAL headerBlock = made.HeaderBlock();
    HGDIOBJ palette = made.Palette().GetSafeHandle();
    EXPECT_FALSE(made.Create(IT_RGB24, 9, 9, 0, nullptr, 1, 1, kStorageMemoryThenFile));
    // A copy of the image's own header with another width is a valid request, so only the image
    // being occupied can be the reason for refusing it.
    BITMAPINFOHEADER request = *made.Header();
    request.biWidth = 20;
    EXPECT_FALSE(made.CreateFromHeader(&request, kStorageMemoryThenFile));
    EXPECT_EQ(made.HeaderBlock(), headerBlock);
    EXPECT_EQ(made.Palette().GetSafeHandle(), palette);
    EXPECT_EQ(made.Type(), IT_COLOR256);
    EXPECT_EQ(made.Width(), 7);
    made.Clear();
    // The request refused above succeeds after Clear, which shows that the refusal was due to the
    // held image and not to the arguments.
    EXPECT_TRUE(made.Create(IT_RGB24, 9, 9, 0, nullptr, 1, 1, kStorageMemoryThenFile));

    HGLOBAL host = MakeDib(DibShape());
    std::vector<BYTE> before = BlockBytes(host);
    DibImage loaded;
    ASSERT_TRUE(loaded.LoadDib(host));
    EXPECT_FALSE(loaded.Create(IT_GRAY256, 4, 4, 0, nullptr, 1, 1, kStorageMemoryThenFile));
    // LoadDib makes no copy: the storage's first chunk is the host's block, marked as lent so that
    // it is not freed with the image.
    EXPECT_EQ(loaded.Storage().ChunkHandle(0), host);
    EXPECT_TRUE(loaded.Storage().IsLent());
    EXPECT_EQ(BlockBytes(host), before);
    EXPECT_EQ(loaded.DetachDib(), host);
    EXPECT_EQ(GlobalFree(host), nullptr); // still the host's, never freed
}

#ifndef _WIN32
// Memory too short for a new image's header block: a balancing pass moves an
// older image to a temporary file and the second try gets the block.
TEST(DibImage, HeaderBlockRetriesAfterABalancingPass) {
    ScratchDirectory scratch;
    // Its rows take 100 x 600 = 60000 bytes, so moving this image out makes ample room for the
    // header block.
    DibImage* older = MakeImage(IT_RGB24, 200, 100);
    const std::vector<BYTE> olderRows = ImageRows(older);
    {
        // Less than the header block's 2104 bytes beyond what is held.
        BudgetScope budget(1000);
        DibImage image;
        EXPECT_TRUE(image.Create(IT_GRAY256, 4, 4, 0, nullptr, 1, 1, kStorageMemoryThenFile));
        EXPECT_EQ(older->Storage().State(), SwapBuffer::inFile);
    }
    // Read after the budget has been lifted, so the check covers the way back from the temporary
    // file without the memory limit in force.
    EXPECT_EQ(ImageRows(older), olderRows);
    delete older;
}
#endif

TEST(DibImage, LoadDibNormalisesAndDetachGivesTheHostBlockBack) {
    DibShape shape;
    shape.bits = 1;
    shape.width = 13;
    shape.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // A count of 0 means the full table of the bit depth. Loading writes the real number, 2, into
    // the header, which makes it 40 + 2 x 4 = 48 bytes.
    shape.clrUsedZero = true;
    shape.xppm = 2835;
    shape.yppm = 0;
    HGLOBAL host = MakeDib(shape);
    DibImage image;
    ASSERT_TRUE(image.LoadDib(host));
    EXPECT_EQ(image.Type(), IT_MONO);
    EXPECT_EQ(image.HeaderSize(), 48);
    EXPECT_EQ(image.Header()->biClrUsed, 2u);
    // A missing vertical resolution is taken from the horizontal one.
    EXPECT_EQ(image.Header()->biYPelsPerMeter, 2835);
    EXPECT_EQ(image.DetachDib(), host);
    // The normalised header was written into the host's own block, so the host sees the filled
    // fields after getting it back.
    EXPECT_EQ(HeaderOf(host).biClrUsed, 2u);
    // 13 pixels of one bit take 2 bytes, padded to 4, so 16 bytes are four rows.
    EXPECT_EQ(HeaderOf(host).biSizeImage, 16u);
    EXPECT_EQ(GlobalFree(host), nullptr);

    // A negative resolution is read as its absolute value.
    shape = DibShape();
    shape.xppm = -11811;
    // The lowest 32-bit value has no positive counterpart, so it is held to 0x7FFFFFFF rather than
    // negated, which would overflow. It is written as a subtraction because the literal 0x80000000
    // would be unsigned.
    shape.yppm = -0x7FFFFFFF - 1;
    host = MakeDib(shape);
    ASSERT_TRUE(image.LoadDib(host));
    EXPECT_EQ(image.Header()->biXPelsPerMeter, 11811);
    EXPECT_EQ(image.Header()->biYPelsPerMeter, 0x7FFFFFFF);
    EXPECT_EQ(image.DetachDib(), host);
    EXPECT_EQ(HeaderOf(host).biXPelsPerMeter, 11811);
    GlobalFree(host);

    shape = DibShape();
    shape.xppm = shape.yppm = 0;
    host = MakeDib(shape);
    ASSERT_TRUE(image.LoadDib(host));
    // With neither resolution given there is nothing to copy from, and both become 96 dpi.
    EXPECT_EQ(image.Header()->biXPelsPerMeter, 3780);
    EXPECT_EQ(image.Header()->biYPelsPerMeter, 3780);
    EXPECT_EQ(image.Type(), IT_RGB24);
    EXPECT_EQ(image.Palette().GetSafeHandle(), nullptr);
    EXPECT_EQ(image.DetachDib(), host);
    GlobalFree(host);
}

TEST(DibImage, LoadDibRefusesWhatItCannotHoldAndLeavesTheBlockAlone) {
    // Each edit spoils one header field of a DIB that would otherwise load, so a refusal can be
    // put down to that field.
    struct Case {
        const char* what;
        void (*edit)(BITMAPINFOHEADER&);
    } cases[] = {
        {"bit count without a type", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
        {"top-down rows", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"header of another form", [](BITMAPINFOHEADER& h) { h.biSize = 108; }},
        {"more colours than the type holds", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
        {"rows beyond the block", [](BITMAPINFOHEADER& h) { h.biHeight += 1; }},
        {"width whose rows overflow", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFF0; }},
        {"height whose size overflows", [](BITMAPINFOHEADER& h) { h.biHeight = 0x7FFFFFF0; }},
        {"8-bit run lengths", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"4-bit run lengths", [](BITMAPINFOHEADER& h) { h.biCompression = 2; }},
        {"bit fields on 8 bits", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
        {"JPEG", [](BITMAPINFOHEADER& h) { h.biCompression = 4; }},
        {"PNG", [](BITMAPINFOHEADER& h) { h.biCompression = 5; }},
    };
    for (const Case& c : cases) {
        DibShape shape;
        shape.bits = 8;
        shape.colours = GreyRamp();
        HGLOBAL host = MakeDib(shape);
        EditHeader(host, c.edit);
        // Taken after the edit, so equality below means that LoadDib wrote nothing, not even a
        // partly normalised header, before refusing.
        std::vector<BYTE> before = BlockBytes(host);
        DibImage image;
        EXPECT_FALSE(image.LoadDib(host)) << c.what;
        EXPECT_EQ(image.Header(), nullptr) << c.what;
        EXPECT_EQ(BlockBytes(host), before) << c.what;
        EXPECT_EQ(GlobalFree(host), nullptr) << c.what;
    }

    // Bit fields: the standard masks of 16 and 32 bits load (and their type
    // is then refused by the entry points), any other masks do not.
    const struct {
        // The first row gives five bits to each colour, the second six to green, the third eight
        // to each. The fourth is the second with red and blue exchanged, and the last has ten bits
        // per colour.
        int bits;
        DWORD red, green, blue;
        bool loads;
    } fields[] = {
        {16, 0x7C00, 0x03E0, 0x001F, true},
        {16, 0xF800, 0x07E0, 0x001F, true},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, true},
        {16, 0x001F, 0x07E0, 0xF800, false},
        {32, 0xFFC00000, 0x003FF000, 0x00000FFC, false},
    };
    for (const auto& f : fields) {
        DibShape shape;
        shape.bits = f.bits;
        // The three masks stand where a colour table would.
        shape.colours = {{}, {}, {}};
        // Keeps the header from announcing the three masks as a colour table.
        shape.clrUsedZero = true;
        HGLOBAL host = MakeDib(shape);
        BYTE* bytes = static_cast<BYTE*>(GlobalLock(host));
        const DWORD masks[3] = {f.red, f.green, f.blue};
        // The masks go directly behind the 40-byte header, into the 12 bytes that the three empty
        // colours reserved.
        std::memcpy(bytes + 40, masks, sizeof masks);
        GlobalUnlock(host);
        EditHeader(host, [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; });
        std::vector<BYTE> before = BlockBytes(host);
        DibImage image;
        EXPECT_EQ(image.LoadDib(host) != FALSE, f.loads) << f.bits << " bits, red " << f.red;
        if (f.loads) {
            // Both 16-bit layouts give the same type, so the type does not tell how many bits
            // green has.
            EXPECT_EQ(image.Type(), f.bits == 16 ? IT_RGB16 : IT_RGB32);
            // Only a loaded image holds the block, and it must let go before the block is freed
            // below.
            EXPECT_EQ(image.DetachDib(), host);
        }
        // The header comes back normalised; the masks and rows as they were.
        std::vector<BYTE> after = BlockBytes(host);
        // Bytes before 40 are left out because a successful load may change them.
        EXPECT_TRUE(std::equal(before.begin() + 40, before.end(), after.begin() + 40));
        GlobalFree(host);
    }

    // A block smaller than a header.
    HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 20);
    // 20 bytes are half a header, so the block's size has to be checked before any field is read.
    DibImage image;
    EXPECT_FALSE(image.LoadDib(tiny));
    EXPECT_EQ(GlobalFree(tiny), nullptr);
    EXPECT_FALSE(image.LoadDib(nullptr));
}

TEST(DibImage, AnalysePaletteTakesOnlyTheExactAscendingRampAsGrey) {
    struct Case {
        const char* what;
        int bits;
        std::vector<RGBQUAD> colours;
        bool clrUsedZero;
        ImageType expected;
    };
    std::vector<RGBQUAD> ramp = GreyRamp();
    std::vector<RGBQUAD> inverted(ramp.rbegin(), ramp.rend());
    std::vector<RGBQUAD> tinted = ramp;
    // A single component off by one, 78 instead of 77, is enough to make the palette a colour one.
    tinted[77].rgbBlue = 78;
    // Grey values match their indices here too, but the ramp lacks its last entry, and an
    // incomplete ramp counts as colour.
    std::vector<RGBQUAD> short255(ramp.begin(), ramp.end() - 1);
    std::vector<RGBQUAD> grey16;
    for (int k = 0; k < 16; ++k)
        grey16.push_back({BYTE(17 * k), BYTE(17 * k), BYTE(17 * k), 0});
    const Case cases[] = {
        {"ramp", 8, ramp, false, IT_GRAY256},
        {"ramp, count 0", 8, ramp, true, IT_GRAY256},
        {"inverted ramp", 8, inverted, false, IT_COLOR256},
        {"tinted entry", 8, tinted, false, IT_COLOR256},
        {"255 entries", 8, short255, false, IT_COLOR256},
        {"16 greys", 4, grey16, false, IT_GRAY16},
    };
    for (const Case& c : cases) {
        DibShape shape;
        shape.bits = c.bits;
        shape.colours = c.colours;
        shape.clrUsedZero = c.clrUsedZero;
        HGLOBAL host = MakeDib(shape);
        DibImage image;
        ASSERT_TRUE(image.LoadDib(host)) << c.what;
        EXPECT_EQ(image.Type(), c.expected) << c.what;
        // Without this the image would still refer to the block when its destructor runs, after
        // the block has been freed.
        image.DetachDib();
        GlobalFree(host);
    }
}

TEST(DibImage, SetPaletteCopiesOnlyTheGivenEntriesAndReanalyses) {
    DibImage image;
    ASSERT_TRUE(image.Create(IT_COLOR256, 4, 4, 0, nullptr, 1, 1, 3));
    EXPECT_EQ(image.Type(), IT_COLOR256);
    // Saved before the grey ramp replaces this palette. The target further down starts with the
    // same default colours, so the entry serves as its reference.
    RGBQUAD before200 = image.Colors()[200];

    DibImage grey;
    std::vector<RGBQUAD> ramp = GreyRamp();
    ASSERT_TRUE(grey.Create(IT_GRAY256, 4, 4, 256, ramp.data(), 1, 1, 3));
    EXPECT_EQ(grey.Type(), IT_GRAY256);
    EXPECT_TRUE(image.SetPalette(grey.Palette().Handle()));
    // The type follows the new colours: the pixels stay 8 bits wide, but the full ramp makes the
    // image grey.
    EXPECT_EQ(image.Type(), IT_GRAY256);

    DibImage sixteen;
    ASSERT_TRUE(sixteen.Create(IT_COLOR16, 4, 4, 0, nullptr, 1, 1, 3));
    DibImage target;
    ASSERT_TRUE(target.Create(IT_COLOR256, 4, 4, 0, nullptr, 1, 1, 3));
    // The source has 16 colours and the target 256: entry 1 takes the new colour, entry 200 keeps
    // its old one, and the count stays at 256 instead of shrinking to 16.
    EXPECT_TRUE(target.SetPalette(sixteen.Palette().Handle()));
    EXPECT_EQ(target.Colors()[1].rgbRed, 0);
    EXPECT_EQ(target.Colors()[1].rgbBlue, 128);
    EXPECT_EQ(target.Colors()[1].rgbReserved, 0);
    EXPECT_EQ(target.Colors()[200].rgbRed, before200.rgbRed);
    EXPECT_EQ(target.Colors()[200].rgbGreen, before200.rgbGreen);
    EXPECT_EQ(target.Header()->biClrUsed, 256u);
    EXPECT_FALSE(target.SetPalette(nullptr));
}

TEST(DibImage, SameFormatIgnoresSize) {
    DibImage a, b, c;
    ASSERT_TRUE(a.Create(IT_GRAY256, 4, 4, 0, nullptr, 1, 1, 3));
    ASSERT_TRUE(b.Create(IT_COLOR256, 9, 2, 0, nullptr, 1, 1, 3));
    ASSERT_TRUE(c.Create(IT_RGB24, 4, 4, 0, nullptr, 1, 1, 3));
    // Sizes and requested types differ, but both images have 8-bit pixels. The third has the size
    // of the first and is still another format, because it has 24 bits.
    EXPECT_TRUE(a.IsSameFormat(&b));
    EXPECT_FALSE(a.IsSameFormat(&c));
}

TEST(DibImage, CopyRowsFromCopiesEveryRow) {
    // At 29 pixels the rows take 87, 29, 4 and 15 bytes, padded to 88, 32, 4 and 16, so the types
    // cover rows with and without padding as well as pixels smaller than a byte.
    for (ImageType type : {IT_RGB24, IT_GRAY256, IT_MONO, IT_COLOR16}) {
        DibImage* source = MakeImage(type, 29, 7, 5);
        DibImage copy;
        ASSERT_TRUE(copy.Create(type, 29, 7, 0, nullptr, 1, 1, 3));
        EXPECT_TRUE(copy.CopyRowsFrom(source));
        EXPECT_EQ(ImageRows(&copy), ImageRows(source)) << type;
        delete source;
    }
}
