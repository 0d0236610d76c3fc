// The page file formats: what our writers write reads back the same, files
// written by ImageMagick read as ImageMagick reads them, and outputs replace
// their targets only when complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pagefiles/dib_page.h"
#include "pagefiles/output_file.h"
#include "pagefiles/page_reader.h"
#include "pagefiles/page_writer.h"

namespace {

// Every test gets a fresh folder of its own, so a count of its entries shows exactly what the code
// under test left behind.
class PageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the name has to be a writable array and not a
        // pointer to a literal. dir_ is set only once the folder exists.
        char name[] = "/tmp/lumivo-page-files-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Removes the whole tree, including subfolders a test makes. The quotes keep the path one
    // shell word.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Files in the folder other than the given ones (temporary files left behind).
    int Entries() const {
        // Counts every entry, hidden ones included but not "." and "..", so a caller compares the
        // result with the number of files it made itself.
        std::string command = "ls -A '" + dir_ + "' | wc -l";
        FILE* p = popen(command.c_str(), "r");
        // Stays -1 when the command or the scan fails, which no expected count equals, so a failed
        // count cannot pass for a clean folder.
        int n = -1;
        if (p != nullptr) {
            if (std::fscanf(p, "%d", &n) != 1)
                n = -1;
            pclose(p);
        }
        return n;
    }

    std::string dir_;
};

// A page with every grey level and distinct colours.
Page TestPage(int channels, int width = 37, int height = 23, double dpi = 300) {
    Page page;
    page.width = width;
    page.height = height;
    page.channels = channels;
    page.xDpi = dpi;
    // The two axes differ, 300 and 200 by default, so a format that swaps them or stores only one
    // is noticed.
    page.yDpi = dpi * 2 / 3;
    page.pixels.resize(page.RowBytes() * static_cast<size_t>(height));
    // Neighbouring bytes differ by 7 and each new row adds 13 more, all modulo 256. With 37-byte
    // rows the first byte of row 1 is 37 * 7 + 13 = 272, stored as 16, so shifted or repeated rows
    // do not compare equal.
    for (size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = static_cast<uint8_t>((i * 7 + i / page.RowBytes() * 13) & 0xFF);
    return page;
}

// A page without sharp edges, for lossy formats.
Page SmoothPage(int channels) {
    Page page = TestPage(channels, 48, 32);
    // Samples rise by 2 per pixel, and the largest is 20 + 2 * 47 + 2 * 31 + 20 * 2 = 216. The
    // cast therefore never wraps, which would put a sharp edge into the page.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            for (int c = 0; c < channels; ++c)
                page.Row(y)[x * channels + c] = static_cast<uint8_t>(20 + 2 * x + 2 * y + 20 * c);
    return page;
}

// Pages can only be reached in order, so this reads all pages up to index, counted from 0, and
// returns the last. The checks are EXPECT because ASSERT needs a function returning void; after a
// failure the caller still gets a page.
Page Read(const std::string& path, int index = 0) {
    PageReader reader;
    std::string error;
    Page page;
    EXPECT_TRUE(reader.Open(path, error)) << error;
    for (int i = 0; i <= index; ++i)
        EXPECT_TRUE(reader.ReadPage(page, error)) << error;
    return page;
}

// The format is left Unknown, so the writer picks it from the file name's extension. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void Write(const std::string& path, const std::vector<Page>& pages,
           const WriteOptions& options = WriteOptions()) {
    PageWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, FileFormat::Unknown, options, error)) << error;
    for (const Page& page : pages)
        ASSERT_TRUE(writer.WritePage(page, error)) << error;
    // The target is replaced only here; a writer that is discarded instead leaves the old file as
    // it was.
    ASSERT_TRUE(writer.Commit(error)) << error;
}

// The largest difference of two pages' samples; a grey page compares with
// each channel of a colour one.
int Difference(const Page& a, const Page& b) {
    // Larger than any difference of two 8-bit samples, so pages of unequal size fail every
    // tolerance.
    if (a.width != b.width || a.height != b.height)
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // A one-channel page gives the same sample for all three values of c. Pages with
                // different channel counts can thus have a difference of 0, which is why the tests
                // check the channel count separately.
                int va = a.Row(y)[x * a.channels + (a.channels == 1 ? 0 : c)];
                int vb = b.Row(y)[x * b.channels + (b.channels == 1 ? 0 : c)];
                worst = std::max(worst, std::abs(va - vb));
            }
    return worst;
}

// A page's packed DIB holds its rows bottom-up, colour as B, G, R, with zero
// padding to whole words (the block is not cleared first: every byte is
// written), and reads back as the same page. Widths 1 to 6 give every
// padding; blocks freed full of ones beforehand make stale bytes likely.
TEST(DibPage, RowsCrossBothWaysWithZeroPadding) {
    for (int channels : {1, 3})
        for (int width = 1; width <= 6; ++width) {
            const Page page = TestPage(channels, width, 5);
            HGLOBAL stale = GlobalAlloc(GMEM_MOVEABLE, DibBlockBytesOfPage(width, 5, channels));
            ASSERT_NE(stale, nullptr);
            std::memset(GlobalLock(stale), 0xFF, GlobalSize(stale));
            GlobalUnlock(stale);
            GlobalFree(stale);
            std::string error;
            HGLOBAL dib = DibOfPage(page, error);
            ASSERT_NE(dib, nullptr) << error;
            ASSERT_EQ(GlobalSize(dib), DibBlockBytesOfPage(width, 5, channels));
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
            const uint8_t* rows = bytes + sizeof(BITMAPINFOHEADER) + (channels == 1 ? 1024 : 0);
            const size_t stride = (static_cast<size_t>(width) * channels + 3) / 4 * 4;
            for (int y = 0; y < 5; ++y) {
                const uint8_t* dibRow = rows + stride * static_cast<size_t>(4 - y);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(dibRow[x * channels + c],
                                  page.Row(y)[x * channels + (channels == 3 ? 2 - c : 0)])
                            << width << " wide, row " << y;
                for (size_t pad = static_cast<size_t>(width) * channels; pad < stride; ++pad)
                    ASSERT_EQ(dibRow[pad], 0) << width << " wide, row " << y;
            }
            GlobalUnlock(dib);
            Page back;
            ASSERT_TRUE(PageOfDib(dib, back, error)) << error;
            EXPECT_EQ(back.pixels, page.pixels) << channels << " x " << width;
            GlobalFree(dib);
        }
}

// A page given up to its DIB (its rows' memory handed back to the system as
// they cross, here several megabytes of them) gives the DIB of a page kept.
TEST(DibPage, APageGivenUpGivesTheSameDib) {
    for (int channels : {1, 3}) {
        Page page = TestPage(channels, 1203, 1601);
        std::string error;
        HGLOBAL kept = DibOfPage(static_cast<const Page&>(page), error);
        ASSERT_NE(kept, nullptr) << error;
        HGLOBAL givenUp = DibOfPage(std::move(page), error);
        ASSERT_NE(givenUp, nullptr) << error;
        ASSERT_EQ(GlobalSize(givenUp), GlobalSize(kept));
        EXPECT_EQ(std::memcmp(GlobalLock(givenUp), GlobalLock(kept), GlobalSize(kept)), 0)
            << channels;
        GlobalUnlock(givenUp);
        GlobalUnlock(kept);
        GlobalFree(givenUp);
        GlobalFree(kept);
    }
}

TEST_F(PageFilesTest, EveryWriterReadsBackWithItsResolution) {
    struct Case {
        const char* name;
        // Largest sample difference allowed. A value of 0 also selects the harsh TestPage;
        // anything else selects SmoothPage, which lossy compression can keep within a few levels.
        int tolerance;
        // False for PNM, whose header has no place for a resolution; such a page reads back with
        // 0.
        bool keepsDpi;
    };
    const Case cases[] = {{"p.bmp", 0, true},
                          {"p.tif", 0, true},
                          {"p.png", 0, true},
                          {"p.pnm", 0, false},
                          {"p.jpg", 8, true}};
    for (int channels : {1, 3})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " channels " + std::to_string(channels));
            Page page = c.tolerance == 0 ? TestPage(channels) : SmoothPage(channels);
            Write(Path(c.name), {page});
            Page back = Read(Path(c.name));
            EXPECT_EQ(back.channels, channels);
            EXPECT_LE(Difference(page, back), c.tolerance);
            // The margin covers formats that store whole pixels per metre: 300 dpi becomes 11811
            // per metre, which reads back as 299.9994.
            EXPECT_NEAR(back.xDpi, c.keepsDpi ? 300 : 0, 0.5);
            EXPECT_NEAR(back.yDpi, c.keepsDpi ? 200 : 0, 0.5);
            EXPECT_EQ(back.converted, false);
        }
}

TEST_F(PageFilesTest, BilevelOutputIsThresholdedAtMiddleGrey) {
    Page page = TestPage(3);
    WriteOptions options;
    options.bilevel = true;
    for (const char* name : {"b.tif", "b.png", "b.bmp", "b.pbm"}) {
        SCOPED_TRACE(name);
        Write(Path(name), {page}, options);
        Page back = Read(Path(name));
        // Must stop the test on failure, since the loop below indexes the row with one byte per
        // pixel.
        ASSERT_EQ(back.channels, 1);
        EXPECT_TRUE(back.bilevel);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const uint8_t* p = page.Row(y) + 3 * x;
                // Weighted grey in thousandths, with 500 added to round to the nearest level. For
                // (127, 128, 127) the sum is 127587, giving 128 and white; for (128, 127, 128) it
                // is 127413, giving 127 and black.
                int grey = (p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000;
                ASSERT_EQ(back.Row(y)[x], grey >= 128 ? 255 : 0) << x << "," << y;
            }
    }
    EXPECT_NE(Read(Path("b.tif")).source.find("Group 4"), std::string::npos);
}

TEST_F(PageFilesTest, MultiPageTiffKeepsItsPagesAndOtherFormatsHoldOne) {
    std::vector<Page> pages = {TestPage(1, 10, 5), TestPage(3, 7, 9, 150), TestPage(1, 3, 2)};
    Write(Path("m.tif"), pages);
    PageReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(Path("m.tif"), error)) << error;
    EXPECT_EQ(reader.PageCount(), 3);
    Page page;
    for (const Page& expected : pages) {
        ASSERT_TRUE(reader.ReadPage(page, error)) << error;
        EXPECT_EQ(Difference(expected, page), 0);
        EXPECT_EQ(page.channels, expected.channels);
    }
    // The end of the file is a false return with an empty error; a real failure fills the error.
    // Callers need both to tell the two apart, and SkipPage follows the same rule.
    EXPECT_FALSE(reader.ReadPage(page, error));
    EXPECT_EQ(error, "");

    // Passing over pages lands on the page that reading them would.
    ASSERT_TRUE(reader.Open(Path("m.tif"), error)) << error;
    ASSERT_TRUE(reader.SkipPage(error)) << error;
    ASSERT_TRUE(reader.SkipPage(error)) << error;
    ASSERT_TRUE(reader.ReadPage(page, error)) << error;
    EXPECT_EQ(Difference(pages[2], page), 0);
    EXPECT_FALSE(reader.SkipPage(error));
    EXPECT_EQ(error, "");

    // A page chain cut off before its last page refuses the file instead of
    // reading as a shorter one, so no batch loses the pages after the cut.
    std::ifstream in(Path("m.tif"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The walk below decodes little-endian numbers only, which this byte-order mark confirms.
    ASSERT_EQ(bytes.substr(0, 2), "II");
    // Reads size bytes at an offset as a little-endian number, starting from the highest byte: 08
    // 00 00 00 gives 8.
    auto word = [&](size_t at, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return v;
    };
    std::vector<uint32_t> directories;
    // Follows the TIFF directory chain. The offset at byte 4 leads to the first directory; each
    // has a 2-byte entry count, 12 bytes per entry, then the offset of the next, with 0 at the
    // end. A directory at 8 with 10 entries has its link at 8 + 2 + 120 = 130.
    for (uint32_t at = word(4, 4); at != 0; at = word(at + 2u + 12u * word(at, 2), 4))
        directories.push_back(at);
    ASSERT_EQ(directories.size(), 3u);
    // Cuts the file exactly where the third directory begins, while the second one's link still
    // points there. The unnamed stream closes at the end of the statement, so the data is on disk
    // before the reader opens it.
    std::ofstream(Path("cut-chain.tif"), std::ios::binary) << bytes.substr(0, directories[2]);
    EXPECT_FALSE(reader.Open(Path("cut-chain.tif"), error));
    // rfind from position 0 tests for a prefix, leaving the rest of the message free. Page numbers
    // in messages start at 1.
    EXPECT_EQ(error.rfind(Path("cut-chain.tif") + ": page 3: ", 0), 0u) << error;

    PageWriter writer;
    ASSERT_TRUE(writer.Open(Path("one.png"), FileFormat::Unknown, WriteOptions(), error));
    ASSERT_TRUE(writer.WritePage(pages[0], error));
    EXPECT_FALSE(writer.WritePage(pages[1], error));
    EXPECT_NE(error.find("holds one page"), std::string::npos) << error;
}

TEST_F(PageFilesTest, ReadErrorsNameTheFileAndTheReason) {
    std::string error;
    PageReader reader;
    EXPECT_FALSE(reader.Open(Path("missing.png"), error));
    EXPECT_EQ(error, Path("missing.png") + ": No such file or directory");
    std::ofstream(Path("text.png")) << "hello, world";
    EXPECT_FALSE(reader.Open(Path("text.png"), error));
    EXPECT_EQ(error, Path("text.png") + ": not a BMP, TIFF, PNG, JPEG, PNM or PDF file");
    // A file cut short: the library's own message, with the name.
    Write(Path("whole.png"), {TestPage(3, 200, 100)});
    std::ifstream whole(Path("whole.png"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    for (const char* name : {"cut.png", "cut.tif", "cut.jpg", "cut.bmp", "cut.pnm"}) {
        Write(Path(std::string("whole") + (name + 3)), {TestPage(3, 200, 100)});
        std::ifstream in(Path(std::string("whole") + (name + 3)), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(Path(name), std::ios::binary) << all.substr(0, all.size() / 2);
        Page page;
        bool read = reader.Open(Path(name), error) && reader.ReadPage(page, error);
        EXPECT_FALSE(read) << name;
        EXPECT_EQ(error.rfind(Path(name) + ": ", 0), 0u) << error;
    }
    // Headers that claim far more pixels than the file holds fail before the
    // page is made.
    std::string bmp;
    {
        Write(Path("small.bmp"), {TestPage(3, 4, 4)});
        std::ifstream in(Path("small.bmp"), std::ios::binary);
        bmp.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t side = 40000;
        bmp.replace(18, 4, reinterpret_cast<const char*>(&side), 4);
        bmp.replace(22, 4, reinterpret_cast<const char*>(&side), 4);
        std::ofstream(Path("huge.bmp"), std::ios::binary) << bmp;
        std::ofstream(Path("huge.pgm"), std::ios::binary) << "P5 40000 40000 255\n" << bmp;
    }
    for (const char* name : {"huge.bmp", "huge.pgm"}) {
        Page page;
        EXPECT_TRUE(reader.Open(Path(name), error)) << error;
        EXPECT_FALSE(reader.ReadPage(page, error));
        EXPECT_NE(error.find("truncated"), std::string::npos) << error;
        EXPECT_TRUE(page.pixels.empty());
    }
    EXPECT_FALSE(PageWriter().Open(Path("x.xyz"), FileFormat::Unknown, WriteOptions(), error));
    EXPECT_NE(error.find("--format"), std::string::npos);
}

// The bytes of a file.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A TIFF of one page in one strip of data, of the given size, bits per
// sample, compression, photometric figure and samples a pixel.
std::string OneStripTiff(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression,
                         uint16_t photometric, const std::string& data, uint16_t samples = 1) {
    const struct {
        uint16_t tag;
        uint32_t value;
    } tags[] = {{256, width},       {257, height},      {258, bits},
                {259, compression}, {262, photometric}, {273, 0},
                {277, samples},     {278, height},      {279, static_cast<uint32_t>(data.size())}};
    const uint32_t count = sizeof tags / sizeof tags[0];
    const uint32_t dataAt = 8 + 2 + 12 * count + 4;
    std::string file("II*\0", 4);
    auto put = [&file](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(8, 4);
    put(count, 2);
    for (const auto& t : tags) {
        put(t.tag, 2);
        put(4, 2); // LONG
        put(1, 4);
        put(t.tag == 273 ? dataAt : t.value, 4);
    }
    put(0, 4);
    return file + data;
}

// A page's rows are taken only as the file's data gives them: the codecs
// that make up rows once a strip's data ends (fax as white, JPEG as grey)
// fail there, so that a few bytes cannot claim a large page.
TEST_F(PageFilesTest, TiffRowsComeOnlyFromTheFilesData) {
    std::string error;
    {
        // 64 bytes of 1 bits are 512 rows of Group 4 "as the row above", all
        // white; the 4000 rows claimed are refused when the data ends, having
        // cost no more than the rows it holds.
        std::ofstream(Path("fax.tif"), std::ios::binary)
            << OneStripTiff(3000, 4000, 1, 4, 0, std::string(64, '\xFF'));
        PageReader reader;
        Page page;
        ASSERT_TRUE(reader.Open(Path("fax.tif"), error)) << error;
        EXPECT_FALSE(reader.ReadPage(page, error));
        EXPECT_NE(error.find("Premature EOF at line 512"), std::string::npos) << error;
        EXPECT_LE(page.pixels.size(), 513u * 3000u);
    }
    // A JPEG stream as the strip: whole, without its end marker, and cut.
    Write(Path("page.jpg"), {TestPage(1, 48, 160)});
    const std::string jpeg = Bytes(Path("page.jpg"));
    ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    const Page whole = Read(Path("page.jpg"));
    const struct {
        const char* name;
        size_t bytes;
        bool reads;
    } cases[] = {{"whole.tif", jpeg.size(), true},
                 {"no-end-marker.tif", jpeg.size() - 2, true},
                 {"half.tif", jpeg.size() / 2, false}};
    for (const auto& c : cases) {
        std::ofstream(Path(c.name), std::ios::binary)
            << OneStripTiff(48, 160, 8, 7, 1, jpeg.substr(0, c.bytes));
        PageReader reader;
        Page page;
        ASSERT_TRUE(reader.Open(Path(c.name), error)) << error;
        EXPECT_EQ(reader.ReadPage(page, error), c.reads) << c.name << ": " << error;
        if (c.reads)
            EXPECT_EQ(Difference(page, whole), 0) << c.name;
        else
            EXPECT_NE(error.find("Premature end of JPEG file"), std::string::npos) << error;
    }
    // Samples of a pixel beyond what it shows are passed over: grey, then two
    // samples of no stated meaning.
    std::ofstream(Path("extra.tif"), std::ios::binary)
        << OneStripTiff(2, 1, 8, 1, 1, std::string("\x10\xFF\xFF\x20\x00\x00", 6), 3);
    const Page extra = Read(Path("extra.tif"));
    EXPECT_EQ(std::vector<int>(extra.pixels.begin(), extra.pixels.end()),
              (std::vector<int>{0x10, 0x20}));
}

// Runs ImageMagick; false when it is not installed.
bool Magick(const std::string& arguments) {
    // The arguments pass through the shell, so callers quote colours with parentheses themselves.
    // A missing program gives a nonzero status just as a failed conversion does.
    return std::system(("convert " + arguments + " 2>/dev/null").c_str()) == 0;
}

TEST_F(PageFilesTest, FilesOfImageMagickReadAsItReadsThem) {
    if (!Magick("-size 1x1 xc:white " + Path("probe.png")))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // A scan-like source: smooth gradients in colour, at 300 dpi.
    Write(Path("source.ppm"), {TestPage(3, 61, 29)});
    struct Case {
        const char* name;    // the fixture
        const char* options; // how convert makes it from the source
        int channels;        // what the page becomes
        int tolerance;       // against ImageMagick's own reading of the fixture
        // Whether the reader reports that the stored form was changed: true here for bilevel,
        // palette, 16-bit, CMYK, RGB565 and tiled files, false for plain 8-bit grey or RGB.
        bool converted;
    };
    // Even the JPEG fixtures can ask for a difference of 0, since both sides decode the same file
    // and the loss happened when it was made.
    const Case cases[] = {
        {"g4.tif", "-threshold 50% -type bilevel -compress Group4", 1, 0, true},
        {"g3.tif", "-threshold 50% -type bilevel -compress Fax", 1, 0, true},
        {"lzw.tif", "-compress LZW", 3, 0, false},
        {"zip.tif", "-colorspace Gray -compress Zip", 1, 0, false},
        {"packbits.tif", "-compress RLE", 3, 0, false},
        {"jpeg.tif", "-compress JPEG", 3, 0, false},
        {"tiled.tif", "-compress LZW -define tiff:tile-geometry=16x16", 3, 0, true},
        {"deep.tif", "-depth 16", 3, 0, true},
        // 16-bit colour map entries: the page takes their high byte, as libtiff does.
        {"palette.tif", "-colors 12 -type Palette", 3, 1, true},
        {"cmyk.tif", "-colorspace CMYK", 3, 2, true},
        {"grey.png", "-colorspace Gray", 1, 0, false},
        {"deep.png", "-depth 16", 3, 0, true},
        {"palette.png", "-colors 12 PNG8:", 3, 0, true},
        {"bilevel.png", "-threshold 50% -type bilevel", 1, 0, true},
        {"interlaced.png", "-interlace PNG PNG24:", 3, 0, false},
        {"grey.jpg", "-colorspace Gray", 1, 0, false},
        {"colour.jpg", "", 3, 0, false},
        {"cmyk.jpg", "-colorspace CMYK", 3, 2, true},
        {"v5.bmp", "", 3, 0, false},
        {"rle8.bmp", "-colorspace Gray -type Palette -compress RLE", 1, 0, true},
        {"ramp.bmp", "-colorspace Gray -colors 224 -type Palette -compress None", 1, 0, true},
        {"bits4.bmp", "-colors 16 -type Palette BMP3:", 3, 0, true},
        {"bits1.bmp", "-threshold 50% -type bilevel", 1, 0, true},
        {"rgb565.bmp", "-define bmp:subtype=RGB565", 3, 0, true},
        {"plain.pgm", "-colorspace Gray -compress None", 1, 0, false},
        {"plain.ppm", "-compress None", 3, 0, false},
        {"plain.pbm", "-threshold 50% -compress None", 1, 0, true},
        // ImageMagick takes the high byte of 16 bits; the page rounds.
        {"deep.pgm", "-colorspace Gray -depth 16", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options = c.options;
        std::string prefix;
        // For "-colors 12 PNG8:" the prefix becomes "PNG8:" and the options "-colors 12", so the
        // command ends in PNG8: joined to the path. An option that is a coder alone has no space
        // and moves to the prefix whole.
        if (!options.empty() && options.back() == ':') { // a coder goes before the file name
            size_t space = options.rfind(' ');
            prefix = options.substr(space == std::string::npos ? 0 : space + 1);
            options.erase(space == std::string::npos ? 0 : space);
        }
        std::string fixture = Path(c.name);
        ASSERT_TRUE(Magick(Path("source.ppm") + " -density 300 -units PixelsPerInch " + options +
                           " " + prefix + fixture));
        // ImageMagick's reading is saved as an 8-bit PPM and then loaded with our own reader, so
        // these comparisons also depend on the PPM reader being right.
        ASSERT_TRUE(Magick(fixture + " -depth 8 " + fixture + ".ppm"));
        Page expected = Read(fixture + ".ppm");
        Page page = Read(fixture);
        EXPECT_EQ(page.channels, c.channels) << page.source;
        EXPECT_LE(Difference(page, expected), c.tolerance) << page.source;
        EXPECT_EQ(page.converted, c.converted) << page.source;
        // Leaves out names whose extension starts with p, the PNG and PNM fixtures, so the
        // resolution is checked for TIFF, JPEG and BMP. "palette.tif" is still checked, as its p
        // does not follow a dot.
        if (std::string(c.name).find(".p") == std::string::npos) {
            EXPECT_NEAR(page.xDpi, 300, 0.5) << page.source;
        }
    }
}

TEST_F(PageFilesTest, AlphaIsCompositedOnWhite) {
    if (!Magick("-size 1x1 xc:white " + Path("probe.png")))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const char* name : {"a.png", "a.tif", "a.bmp"}) {
        SCOPED_TRACE(name);
        // Half-transparent red over white keeps red at 255 and gives green and blue 0.5 * 255 =
        // 127.5. The margin of 1 allows for alpha itself being rounded to 8 bits.
        ASSERT_TRUE(Magick("-size 4x2 xc:'rgba(255,0,0,0.5)' " + Path(name)));
        Page page = Read(Path(name));
        ASSERT_EQ(page.channels, 3);
        EXPECT_EQ(page.pixels[0], 255);
        EXPECT_NEAR(page.pixels[1], 128, 1);
        EXPECT_NEAR(page.pixels[2], 128, 1);
    }
    // Black at a quarter opacity leaves 0.75 * 255 = 191.25 of the white, and a grey page with
    // alpha has to stay one channel.
    ASSERT_TRUE(Magick("-size 4x2 xc:'graya(0,0.25)' " + Path("ga.png")));
    Page grey = Read(Path("ga.png"));
    EXPECT_EQ(grey.channels, 1);
    EXPECT_NEAR(grey.pixels[0], 191, 1);
}

TEST_F(PageFilesTest, TopDownBmpReadsTopRowFirst) {
    Page page = TestPage(3, 5, 4);
    Write(Path("up.bmp"), {page});
    std::ifstream in(Path("up.bmp"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pixels follow a 14-byte file header and a 40-byte info header. A row of 5 * 3 = 15 bytes
    // is padded to a multiple of 4, hence 16.
    const size_t offset = 54, stride = 16;
    std::string flipped = bytes.substr(0, offset);
    for (int row = 3; row >= 0; --row)
        flipped += bytes.substr(offset + stride * static_cast<size_t>(row), stride);
    // A negative height marks a BMP as stored from the top down. The rows were reversed to match,
    // so the picture has to come out unchanged.
    int32_t height = -4;
    flipped.replace(22, 4, reinterpret_cast<const char*>(&height), 4);
    std::ofstream(Path("down.bmp"), std::ios::binary) << flipped;
    EXPECT_EQ(Difference(Read(Path("down.bmp")), page), 0);
}

// An RLE8 or RLE4 BMP of a grey ramp palette around its data.
std::string RleBmp(int32_t width, int32_t height, bool four, const std::string& data) {
    const uint32_t colours = four ? 16 : 256;
    const uint32_t offset = 14 + 40 + 4 * colours;
    std::string file = "BM";
    auto put = [&file](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(offset + static_cast<uint32_t>(data.size()), 4);
    put(0, 4);
    put(offset, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        put(v, 4);
    put(1, 2);
    put(four ? 4 : 8, 2);
    for (uint32_t v :
         {four ? 2u : 1u, static_cast<uint32_t>(data.size()), 2835u, 2835u, colours, colours})
        put(v, 4);
    for (uint32_t i = 0; i < colours; ++i)
        put((i * 255 / (colours - 1)) * 0x010101u, 4);
    return file + data;
}

// Runs, literal runs, ends of line, deltas and the end of the bitmap, from
// the bottom row up; what the data skips is index 0. A page the data cannot
// describe at any sensible ratio is refused before a row is made.
TEST_F(PageFilesTest, RleBmpDecodesEveryCodeAndRefusesClaimsBeyondItsData) {
    const std::string codes("\x03\x0A\x00\x00"         // 3 x 10, end of line
                            "\x00\x04\x01\x02\x03\x04" // literal 1 2 3 4
                            "\x00\x02\x00\x01\x01\x32" // delta one row up, 1 x 50
                            "\x00\x01",                // end of bitmap
                            18);
    const struct {
        const char* name;
        bool four;
        std::string data;
        std::vector<int> rows; // the page from its top
    } cases[] = {
        {"rle8.bmp", false, codes, {0, 0, 0, 0, 0, 0,  0,  0,  0, 50,
                                    1, 2, 3, 4, 0, 10, 10, 10, 0, 0}},
        {"rle4.bmp",
         true,
         std::string("\x05\xA5\x00\x00\x00\x03\x12\x30\x00\x01", 10),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 34, 51, 0, 0, 170, 85, 170, 85, 170}},
    };
    for (const auto& c : cases) {
        std::ofstream(Path(c.name), std::ios::binary) << RleBmp(5, 4, c.four, c.data);
        const Page page = Read(Path(c.name));
        ASSERT_EQ(page.channels, 1) << c.name;
        EXPECT_EQ(std::vector<int>(page.pixels.begin(), page.pixels.end()), c.rows) << c.name;
    }
    // 46000 x 46000 grey (2 GB) from 1 MB of ends of line: refused, headers
    // only too.
    std::ofstream(Path("claim.bmp"), std::ios::binary)
        << RleBmp(46000, 46000, false, std::string(1 << 20, '\0'));
    for (bool headersOnly : {false, true}) {
        PageReader reader;
        Page page;
        std::string error;
        ASSERT_TRUE(reader.Open(Path("claim.bmp"), error)) << error;
        EXPECT_FALSE(headersOnly ? reader.ReadHeader(page, error) : reader.ReadPage(page, error));
        EXPECT_NE(error.find("RLE data too short"), std::string::npos) << error;
        EXPECT_TRUE(page.pixels.empty());
    }
}

TEST_F(PageFilesTest, OutputThroughALinkReplacesItsTargetAndKeepsTheLink) {
    std::ofstream(Path("real.png")) << "old";
    // An unusual mode, so that permissions carried over from the old file can be told from the
    // defaults of a new one.
    chmod(Path("real.png").c_str(), 0640);
    // The link's target is relative and resolves against the link's own folder, not the working
    // directory of the test.
    ASSERT_EQ(symlink("real.png", Path("link.png").c_str()), 0);
    Write(Path("link.png"), {TestPage(1)});
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and hide that the link had been
    // replaced by a plain file.
    ASSERT_EQ(lstat(Path("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(Path("real.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(Path("real.png")).width, 37);
    // Just the link and its target; a third entry would be a leftover temporary file.
    EXPECT_EQ(Entries(), 2);
}

TEST_F(PageFilesTest, UnsafeTargetsAreRefusedOrWrittenInPlace) {
    std::string error;
    ASSERT_EQ(mkdir(Path("dir.png").c_str(), 0755), 0);
    PageWriter writer;
    EXPECT_FALSE(writer.Open(Path("dir.png"), FileFormat::Unknown, WriteOptions(), error));
    EXPECT_EQ(error, Path("dir.png") + ": Is a directory");

    std::ofstream(Path("kept.png")) << "keep";
    WriteOptions noClobber;
    noClobber.noClobber = true;
    EXPECT_FALSE(writer.Open(Path("kept.png"), FileFormat::Unknown, noClobber, error));
    EXPECT_EQ(error, Path("kept.png") + ": File exists");

    // A failed or abandoned page leaves the old file and no temporary file.
    ASSERT_TRUE(writer.Open(Path("kept.png"), FileFormat::Unknown, WriteOptions(), error));
    ASSERT_TRUE(writer.WritePage(TestPage(3), error));
    // A PNG holds one page, so the second is an easy way to make an output fail after it has
    // begun.
    EXPECT_FALSE(writer.WritePage(TestPage(3), error));
    writer.Discard();
    std::ifstream kept(Path("kept.png"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    // The folder dir.png and the file kept.png.
    EXPECT_EQ(Entries(), 2);

    // A device is written directly and stays a device.
    ASSERT_TRUE(writer.Open("/dev/null", FileFormat::Png, WriteOptions(), error)) << error;
    ASSERT_TRUE(writer.WritePage(TestPage(3), error));
    ASSERT_TRUE(writer.Commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // Renaming a finished file over the path would have turned the device into a regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(PageFilesTest, ASignalRemovesTheTemporaryFileAndKeepsTheOldOutput) {
    std::ofstream(Path("out.png")) << "keep";
    // The signal ends the process that receives it, so the output is written in a child and the
    // parent inspects what is left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through the signal or _exit, so it never returns into the test
    // framework or runs TearDown on the folder it shares with the parent.
    if (child == 0) {
        RemoveOutputsOnSignals();
        OutputFile output;
        std::string error;
        if (!output.Open(Path("out.png"), false, error))
            _exit(3);
        std::fputs("partial", output.Stream());
        raise(SIGTERM);
        // Reached only if the signal did not end the process. This status, like the 3 for a failed
        // Open, makes WIFSIGNALED false in the parent.
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child has to die of the signal itself; cleaning up and then exiting normally would hide
    // the reason from whoever started it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Only out.png remains, so the temporary file of the unfinished output is gone.
    EXPECT_EQ(Entries(), 1);
    std::ifstream kept(Path("out.png"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

} // namespace
