// TIFF files through libtiff: every page of a multi-page file in turn
// (reduced-resolution images skipped), any compression libtiff decodes.
// Written with LZW for grey and colour, bilevel pages as Group 4.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>
#include <limits>
#include <vector>

#include <tiffio.h>

#include "image/dib_image.h"

#include "pagefiles/page_limit.h"
#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// libjpeg's words for a stream that ends without its end marker. It reads
// its data ahead of the rows it gives, so that it says so as it decodes the
// stream's last row of blocks (16 rows at most), even when every block is
// there.
constexpr const char* kJpegEnded = "Premature end of JPEG file";
constexpr uint32_t kJpegBlockRows = 16;

// The pixels of a band that libtiff's own conversion decodes at a time.
constexpr uint32_t kRgbaBandPixels = 1u << 20;

// libtiff reads and writes through these over a stdio stream.
tsize_t StreamRead(thandle_t h, tdata_t data, tsize_t n) {
    return static_cast<tsize_t>(std::fread(data, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
tsize_t StreamWrite(thandle_t h, tdata_t data, tsize_t n) {
    return static_cast<tsize_t>(
        std::fwrite(data, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
    FILE* f = static_cast<FILE*>(h);
    if (offset > static_cast<toff_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(f, static_cast<off_t>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(f));
}
int StreamClose(thandle_t) {
    return 0;
}
toff_t StreamSize(thandle_t h) {
    FILE* f = static_cast<FILE*>(h);
    off_t here = ftello(f);
    fseeko(f, 0, SEEK_END);
    off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return static_cast<toff_t>(size);
}
int NoMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void NoUnmap(thandle_t, tdata_t, toff_t) {}

int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::string*>(user)->assign(text);
    return 1;
}
// Whether a codec's warning says that the data of a strip or tile ended
// before its rows did. The fax codecs then give the rows left as white and
// libjpeg gives them as grey: rows that cost the file nothing, so that a few
// bytes could claim a page of any size.
bool SaysDataEnded(const char* text) {
    return std::strncmp(text, "Premature EOF", 13) == 0 ||
           std::strstr(text, kJpegEnded) != nullptr ||
           std::strstr(text, "premature end of data segment") != nullptr;
}

// Other warnings are dropped; the first that says the data ended is kept
// where user points (when it points anywhere).
int NoteWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    std::string* ended = static_cast<std::string*>(user);
    if (ended == nullptr || !ended->empty())
        return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (SaysDataEnded(text))
        ended->assign(text);
    return 1;
}

TIFF* OpenStream(FILE* file, const char* mode, std::string* lastError,
                 std::string* dataEnded = nullptr) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, lastError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, NoteWarning, dataEnded);
    TIFF* tiff =
        TIFFClientOpenExt("page", mode, static_cast<thandle_t>(file), StreamRead, StreamWrite,
                          StreamSeek, StreamClose, StreamSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

bool HostIsBigEndian() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

const char* CompressionName(uint16_t c) {
    switch (c) {
    case COMPRESSION_NONE:
        return "uncompressed";
    case COMPRESSION_LZW:
        return "LZW";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return "Deflate";
    case COMPRESSION_PACKBITS:
        return "PackBits";
    case COMPRESSION_CCITTRLE:
        return "CCITT RLE";
    case COMPRESSION_CCITTFAX3:
        return "Group 3";
    case COMPRESSION_CCITTFAX4:
        return "Group 4";
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return "JPEG";
    default:
        return nullptr;
    }
}

bool IsReduced(TIFF* tiff) {
    uint32_t type = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &type) == 1 && (type & FILETYPE_REDUCEDIMAGE);
}

class TiffDecoder : public PageDecoder {
public:
    TiffDecoder(TIFF* tiff, std::unique_ptr<std::string> lastError,
                std::unique_ptr<std::string> dataEnded)
        : tiff_(tiff), lastError_(std::move(lastError)), dataEnded_(std::move(dataEnded)) {
        do
            pages_ += IsReduced(tiff_) ? 0 : 1;
        while (TIFFReadDirectory(tiff_));
        // A page chain that breaks off before its end would otherwise count as a
        // shorter file, and the pages after the break would be lost unnoticed.
        chainBroken_ = !lastError_->empty();
        if (chainBroken_)
            chainError_ = *lastError_;
        TIFFSetDirectory(tiff_, 0);
        lastError_->clear();
    }
    // The reason the file's pages cannot all be reached, or empty.
    const std::string& ChainError() const { return chainError_; }
    bool ChainBroken() const { return chainBroken_; }
    ~TiffDecoder() override { TIFFClose(tiff_); }
    int PageCount() const override { return pages_; }
    bool Next(Page& page, std::string& reason) override;
    bool Skip(std::string& reason) override;

private:
    // Moves to the next full-resolution page: true there, false at the end
    // (reason left empty) or on failure.
    bool NextDirectory(std::string& reason);
    bool Fail(std::string& reason, const char* why) {
        reason = lastError_->empty() ? why : *lastError_;
        return false;
    }
    bool ReadScanlines(Page& page, const SampleLayout& layout, std::string& reason);
    void ReadNature(Page& page, uint16_t compression);
    bool ReadRgba(Page& page, bool grey, std::string& reason, uint16_t orientation);

    TIFF* tiff_;
    std::unique_ptr<std::string> lastError_; // where libtiff's handler leaves its message
    // Where the warning handler leaves a codec's word that the data of a
    // strip or tile ended before its rows (SaysDataEnded).
    std::unique_ptr<std::string> dataEnded_;
    int pages_ = 0;
    bool started_ = false;
    bool chainBroken_ = false;
    std::string chainError_;
};

// The page's colour profile, and the quality of its JPEG tables.
void TiffDecoder::ReadNature(Page& page, uint16_t compression) {
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &count, &data) && data != nullptr && count > 0)
        page.nature.icc.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
    if (compression == COMPRESSION_JPEG && TIFFGetField(tiff_, TIFFTAG_JPEGTABLES, &count, &data) &&
        data != nullptr)
        page.nature.jpegQuality = JpegQualityOfSegments(static_cast<uint8_t*>(data), count);
}

bool TiffDecoder::ReadScanlines(Page& page, const SampleLayout& layout, std::string& reason) {
    std::vector<unsigned char> line(static_cast<size_t>(TIFFScanlineSize(tiff_)));
    const size_t needed =
        (static_cast<size_t>(page.width) * static_cast<size_t>(layout.samplesPerPixel) *
             static_cast<size_t>(layout.bits) +
         7u) /
        8u;
    if (line.size() < needed)
        return Fail(reason, "inconsistent scanline size");
    uint32_t strip = 0;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &strip);
    const uint32_t height = static_cast<uint32_t>(page.height);
    strip = std::max<uint32_t>(1u, std::min(strip, height));
    dataEnded_->clear();
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff_, line.data(), y, 0) < 0)
            return Fail(reason, "cannot read the page's rows");
        // Data that ends within a strip's last row (a fax strip cut in its
        // last row), or a JPEG stream that lacks its end marker as its last
        // blocks are decoded, costs the page little; ending before, the rows
        // left would be made up, and the page is no page.
        if (!dataEnded_->empty()) {
            const uint32_t left = std::min(strip - 1u - y % strip, height - 1u - y);
            const uint32_t slack =
                dataEnded_->find(kJpegEnded) != std::string::npos ? kJpegBlockRows : 1u;
            if (left >= slack) {
                reason = *dataEnded_;
                return false;
            }
            dataEnded_->clear();
        }
        ConvertRow(layout, line.data(), page, static_cast<int>(y));
    }
    return true;
}

bool TiffDecoder::ReadRgba(Page& page, bool grey, std::string& reason, uint16_t orientation) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff_, message))
        return Fail(reason, message[0] != '\0' ? message : "unsupported TIFF layout");
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff_, 0, message))
        return Fail(reason, message[0] != '\0' ? message : "unsupported TIFF layout");
    image.req_orientation = ORIENTATION_TOPLEFT;
    // The page in bands of the file's rows, each decoded into a raster of its
    // own as its data arrives. libtiff turns a band upside down for a file
    // stored from the bottom: its rows are then the page's from the bottom up.
    const bool fromBottom =
        orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
        orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
    const uint32_t width = static_cast<uint32_t>(page.width);
    const uint32_t height = static_cast<uint32_t>(page.height);
    uint32_t unit = 1; // the rows a strip or a row of tiles holds: bands of whole ones
    if (TIFFIsTiled(tiff_))
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::max<uint32_t>(1u, std::min(unit, height));
    // A band's raster takes four bytes a pixel: one strip (or row of tiles)
    // whose raster would pass the library's limit of a page is refused
    // before it is allocated.
    if (4ull * width * unit > kMaxDibBytes) {
        TIFFRGBAImageEnd(&image);
        return Fail(reason, "the page's strips are too large to convert");
    }
    const uint32_t band =
        std::min(height, std::max<uint32_t>(1u, kRgbaBandPixels / width / unit) * unit);
    std::vector<uint32_t> raster;
    SampleLayout rgba;
    rgba.kind = SampleKind::Rgb;
    rgba.samplesPerPixel = 4;
    rgba.hasAlpha = true;
    rgba.premultiplied = true;
    std::vector<uint32_t> values(static_cast<size_t>(page.width) * 4u);
    Page colour;
    colour.width = page.width;
    colour.height = 1;
    colour.channels = 3;
    bool read = true;
    // Bands in the order of the page's rows, from its top: a file stored from
    // the bottom is read from its last band, so that the page grows only as
    // rows arrive. libtiff decodes whole strips and tiles here: data that
    // ends early in any of them cannot be told from data that only lacks its
    // end code, and fails.
    const uint32_t bands = (height + band - 1) / band;
    dataEnded_->clear();
    for (uint32_t k = 0; read && k < bands; ++k) {
        const uint32_t first = (fromBottom ? bands - 1 - k : k) * band;
        const uint32_t rows = std::min(band, height - first);
        raster.resize(static_cast<size_t>(width) * rows);
        image.row_offset = static_cast<int>(first);
        image.col_offset = 0;
        read = TIFFRGBAImageGet(&image, raster.data(), width, rows) != 0;
        if (read && !dataEnded_->empty()) {
            TIFFRGBAImageEnd(&image);
            reason = *dataEnded_;
            return false;
        }
        for (uint32_t i = 0; read && i < rows; ++i) {
            const int y = static_cast<int>(fromBottom ? height - first - rows + i : first + i);
            const uint32_t* p = &raster[static_cast<size_t>(i) * width];
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t* v = &values[static_cast<size_t>(x) * 4u];
                v[0] = TIFFGetR(p[x]);
                v[1] = TIFFGetG(p[x]);
                v[2] = TIFFGetB(p[x]);
                v[3] = TIFFGetA(p[x]);
            }
            if (grey) {
                ConvertValues(rgba, values.data(), colour, 0);
                GrowPage(page, y + 1);
                uint8_t* out = page.Row(y);
                for (int x = 0; x < page.width; ++x)
                    out[x] = colour.pixels[3u * x];
            } else {
                ConvertValues(rgba, values.data(), page, y);
            }
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!read)
        return Fail(reason, "cannot decode the page");
    return true;
}

bool TiffDecoder::NextDirectory(std::string& reason) {
    lastError_->clear();
    do {
        if (started_ && !TIFFReadDirectory(tiff_))
            return lastError_->empty() ? false : Fail(reason, "cannot read the next page");
        started_ = true;
    } while (IsReduced(tiff_));
    return true;
}

bool TiffDecoder::Skip(std::string& reason) {
    return NextDirectory(reason);
}

bool TiffDecoder::Next(Page& page, std::string& reason) {
    if (!NextDirectory(reason))
        return false;

    uint32_t width = 0, height = 0;
    uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, inkSet = INKSET_CMYK;
    if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height))
        return Fail(reason, "the page has no size");
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inkSet);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        static_cast<uint64_t>(width) * height > (1ull << 31))
        return Fail(reason, "the page's size is out of range");

    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    SampleLayout layout;
    layout.bits = bits;
    layout.samplesPerPixel = spp;
    layout.maxValue = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    layout.bigEndian = HostIsBigEndian();
    bool known = true;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        layout.kind = SampleKind::Grey;
        layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        break;
    case PHOTOMETRIC_RGB:
        layout.kind = SampleKind::Rgb;
        break;
    case PHOTOMETRIC_PALETTE: {
        layout.kind = SampleKind::Palette;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (bits > 8 || !TIFFGetField(tiff_, TIFFTAG_COLORMAP, &r, &g, &b))
            return Fail(reason, "a palette page without its colour map");
        size_t n = size_t(1) << bits;
        // Colour maps hold 16 bits; some writers put 8-bit values in them.
        bool sixteen = false;
        for (size_t i = 0; i < n; ++i)
            sixteen = sixteen || r[i] > 255 || g[i] > 255 || b[i] > 255;
        auto eight = [sixteen](uint16_t v) {
            return static_cast<uint8_t>(sixteen ? v >> 8 : v); // as libtiff's own conversion
        };
        for (size_t i = 0; i < n; ++i)
            layout.palette.push_back(PaletteEntry{eight(r[i]), eight(g[i]), eight(b[i]), 255});
        break;
    }
    case PHOTOMETRIC_SEPARATED:
        layout.kind = SampleKind::Cmyk;
        known = inkSet == INKSET_CMYK;
        break;
    default:
        known = false;
    }
    const int colours = ColourSamples(layout.kind);
    if (known && spp > colours) {
        uint16_t extras = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(tiff_, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 &&
            (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
            layout.hasAlpha = true;
            layout.premultiplied = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    known = known && spp >= colours && sampleFormat == SAMPLEFORMAT_UINT &&
            (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) &&
            !(layout.kind == SampleKind::Palette && bits > 8);

    if (!PreparePage(page, static_cast<int>(width), static_cast<int>(height), layout, reason))
        return false;
    page.nature.tiffCompression = compression;
    ReadNature(page, compression);
    const char* name = CompressionName(compression);
    page.source +=
        std::string(", ") +
        (name != nullptr ? name : ("compression " + std::to_string(compression)).c_str());
    float xRes = 0, yRes = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &xRes) && xRes > 0) {
        if (!TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &yRes) || !(yRes > 0))
            yRes = xRes;
        page.xDpi = unit == RESUNIT_CENTIMETER ? DpiOfPerCentimetre(xRes) : xRes;
        page.yDpi = unit == RESUNIT_CENTIMETER ? DpiOfPerCentimetre(yRes) : yRes;
    }
    if (known && !TIFFIsTiled(tiff_) && (planar == PLANARCONFIG_CONTIG || spp == 1) &&
        orientation == ORIENTATION_TOPLEFT)
        return headersOnly_ || ReadScanlines(page, layout, reason);
    // Tiles, separate planes, other orientations and other colour spaces:
    // libtiff's own conversion to RGBA.
    page.converted = true;
    bool grey = page.channels == 1 &&
                (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
                 photometric == PHOTOMETRIC_PALETTE);
    if (!grey && page.channels == 1) {
        page.channels = 3;
        if (!PageFitsLibrary(page.width, page.height, page.channels))
            return Fail(reason, "the page is too large for the library");
    }
    return headersOnly_ || ReadRgba(page, grey, reason, orientation);
}

class TiffEncoder : public PageEncoder {
public:
    TiffEncoder(TIFF* tiff, std::unique_ptr<std::string> lastError, const WriteOptions& options)
        : tiff_(tiff), lastError_(std::move(lastError)), options_(options) {}
    ~TiffEncoder() override {
        if (tiff_ != nullptr)
            TIFFClose(tiff_);
    }
    bool Write(const Page& page, std::string& reason) override;
    bool Finish(std::string& reason) override;

private:
    bool Fail(std::string& reason, const char* why) {
        reason = lastError_->empty() ? why : *lastError_;
        return false;
    }

    TIFF* tiff_;
    std::unique_ptr<std::string> lastError_; // where libtiff's handler leaves its message
    WriteOptions options_;
    int pages_ = 0;
};

// The compression a page is written with: the input page's where it can
// hold the page, else LZW (Group 4 for a bilevel page).
uint16_t CompressionFor(const Page& page, bool bilevel) {
    const uint16_t kept = page.nature.tiffCompression;
    switch (kept) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
        return kept;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        if (bilevel)
            return kept;
        break;
    case COMPRESSION_JPEG:
        if (!bilevel)
            return kept;
        break;
    default:
        break;
    }
    return bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
}

bool TiffEncoder::Write(const Page& page, std::string& reason) {
    const bool bilevel = options_.bilevel || page.bilevel;
    const uint16_t compression = CompressionFor(page, bilevel);
    const uint16_t spp = bilevel ? 1 : static_cast<uint16_t>(page.channels);
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bilevel ? 1 : 8));
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const bool jpeg = compression == COMPRESSION_JPEG;
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                 bilevel ? PHOTOMETRIC_MINISWHITE
                         : (spp == 1 ? PHOTOMETRIC_MINISBLACK
                                     : (jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB)));
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, compression);
    uint32_t rows = TIFFDefaultStripSize(tiff_, 0);
    if (jpeg) {
        // Colour goes in as RGB and is stored as YCbCr; strips hold whole
        // blocks of 16 rows.
        const int quality = options_.jpegQuality > 0      ? options_.jpegQuality
                            : page.nature.jpegQuality > 0 ? page.nature.jpegQuality
                                                          : kDefaultJpegQuality;
        TIFFSetField(tiff_, TIFFTAG_JPEGQUALITY, quality);
        if (spp == 3)
            TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        rows = (rows + 15u) / 16u * 16u;
    } else if (!bilevel &&
               (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
                compression == COMPRESSION_DEFLATE)) {
        TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rows);
    if (IccFits(page.nature.icc, spp))
        TIFFSetField(tiff_, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(page.nature.icc.size()),
                     page.nature.icc.data());
    if (page.xDpi > 0 && page.yDpi > 0) {
        TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(page.xDpi));
        TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(page.yDpi));
    }
    TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    std::vector<uint8_t> packed, row;
    for (int y = 0; y < page.height; ++y) {
        void* data = nullptr;
        if (bilevel) {
            PackBilevelRow(GreyRowOf(page, y), 1, packed);
            data = packed.data();
        } else {
            row.assign(page.Row(y), page.Row(y) + page.RowBytes());
            data = row.data();
        }
        if (TIFFWriteScanline(tiff_, data, static_cast<uint32_t>(y), 0) < 0)
            return Fail(reason, "cannot write the page");
    }
    if (!TIFFWriteDirectory(tiff_))
        return Fail(reason, "cannot write the page");
    ++pages_;
    return true;
}

bool TiffEncoder::Finish(std::string& reason) {
    if (pages_ == 0) {
        reason = "no page to write";
        return false;
    }
    TIFFFlush(tiff_);
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!lastError_->empty()) {
        reason = *lastError_;
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<PageDecoder> OpenTiffDecoder(FILE* file, std::string& reason) {
    auto lastError = std::make_unique<std::string>();
    auto dataEnded = std::make_unique<std::string>();
    TIFF* tiff = OpenStream(file, "rm", lastError.get(), dataEnded.get());
    if (tiff == nullptr) {
        reason = lastError->empty() ? "not a readable TIFF file" : *lastError;
        return nullptr;
    }
    auto decoder = std::make_unique<TiffDecoder>(tiff, std::move(lastError), std::move(dataEnded));
    if (decoder->ChainBroken()) {
        reason = "page " + std::to_string(decoder->PageCount() + 1) + ": " + decoder->ChainError();
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<PageEncoder> OpenTiffEncoder(FILE* file, const WriteOptions& options,
                                             std::string& reason) {
    auto lastError = std::make_unique<std::string>();
    TIFF* tiff = OpenStream(file, "wm", lastError.get());
    if (tiff == nullptr) {
        reason = lastError->empty() ? "cannot start a TIFF file" : *lastError;
        return nullptr;
    }
    return std::make_unique<TiffEncoder>(tiff, std::move(lastError), options);
}
