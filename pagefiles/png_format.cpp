// PNG files through libpng: every colour type and depth, interlaced or not,
// transparency composited on white; the physical pixel size as resolution.
// Written as 8-bit grey, 24-bit colour or, bilevel, 1-bit grey.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// Holds the text of libpng's error. It is a member of the decoder or encoder, so it is still there
// after the long jump out of the failed call.
struct PngMessage {
    char text[256] = "";
};

// libpng requires that its error handler does not return. The jump lands at the setjmp in Decode
// or Encode, which then returns false. A long message is cut to fit the buffer.
void OnPngError(png_structp png, png_const_charp message) {
    PngMessage* m = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "%s", message);
    png_longjmp(png, 1);
}
// Warnings are dropped, where libpng's default handler would print them, and the work goes on.
void OnPngWarning(png_structp, png_const_charp) {}

// Reads one page through libpng. The row buffers and the layout are members rather than locals of
// Decode, because a long jump out of libpng does not run the destructors of locals; members are
// released with the decoder.
class PngDecoder : public SinglePageDecoder {
public:
    explicit PngDecoder(FILE* file) : file_(file) {}
    // Also covers a failed start, where png_ was made but info_ was not, and a decoding that ended
    // in an error.
    ~PngDecoder() override {
        if (png_ != nullptr)
            png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }

protected:
    bool ReadOnly(Page& page, std::string& reason) override;

private:
    bool Decode(Page& page); // false after libpng's error, message in error_

    FILE* file_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngMessage error_;
    std::string why_; // a reason of ours, kept here across libpng's long jump
    SampleLayout layout_;
    std::vector<png_byte> image_;
    // Points into image_, one entry per row, and is filled only for interlaced files.
    std::vector<png_bytep> rows_;
};

// The bytes of the filtered rows of a PNG's image data before deflate: a
// filter byte and the packed samples of each row (of each pass when
// interlaced, which adds at most a filter byte per pass and row).
unsigned long long FilteredBytes(png_uint_32 width, png_uint_32 height, int depth, int colourType) {
    // The last case is the palette, with one index per pixel.
    int samples = colourType == PNG_COLOR_TYPE_GRAY         ? 1
                  : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                  : colourType == PNG_COLOR_TYPE_RGB        ? 3
                  : colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                            : 1;
    // Ten pixels of 1 bit take two bytes, three with the filter byte. The sum is done in 64 bits,
    // as width times bits may pass 32.
    unsigned long long rowBytes =
        (static_cast<unsigned long long>(width) * static_cast<unsigned>(samples * depth) + 7u) / 8u;
    return (rowBytes + 1u) * height;
}

bool PngDecoder::Decode(Page& page) {
    // Every libpng error below comes back here a second time with a nonzero value. Nothing changed
    // in between is read on that path except members.
    if (setjmp(png_jmpbuf(png_)))
        return false;
    // Taken before libpng reads anything, so it counts the signature and headers too. A negative
    // result skips the size check below.
    const long long fileBytes = BytesLeftIn(file_);
    png_init_io(png_, file_);
    // libpng refuses sides above a million pixels by default. This lifts that to the largest side
    // PNG allows, and the area is limited below instead.
    png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png_, info_);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png_, info_, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // 50000 x 50000 is 2.5 thousand million pixels, above 2^31, and is refused. png_error does not
    // return, so no else is needed.
    if (static_cast<unsigned long long>(width) * height > (1ull << 31))
        png_error(png_, "the page's size is out of range");
    // The image data is deflated: the file cannot hold a page whose rows
    // would need more than deflate's most of its bytes. Refused before a row
    // is allocated.
    if (fileBytes >= 0 && FilteredBytes(width, height, depth, colourType) / kDeflateMostRatio >
                              static_cast<unsigned long long>(fileBytes))
        png_error(png_, "the file holds too little data for the page it claims");
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    // For a palette, tRNS gives an alpha for each of the first alphaCount entries; for grey and
    // RGB it names one transparent colour.
    bool transparency = png_get_tRNS(png_, info_, &alphas, &alphaCount, &key) != 0;
    // libpng turns the transparent colour into an alpha channel. A palette is left out, as the
    // call would expand its indices to colours, and the layout below expects indices.
    if (transparency && colourType != PNG_COLOR_TYPE_PALETTE)
        png_set_tRNS_to_alpha(png_);
    // Must come before png_read_update_info. It gives 7 passes for an interlaced file and 1
    // otherwise.
    int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // Asked again, since the transformation may have changed the rows: 4-bit grey with a
    // transparent colour now arrives as 8-bit grey with alpha.
    colourType = png_get_color_type(png_, info_);
    layout_.bits = png_get_bit_depth(png_, info_);
    layout_.samplesPerPixel = png_get_channels(png_, info_);
    layout_.maxValue = (1u << layout_.bits) - 1u;
    layout_.bigEndian = true;
    layout_.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        layout_.kind = SampleKind::Palette;
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(png_, info_, &palette, &count);
        // tRNS may be shorter than the palette: with 16 entries and 3 alphas, entries 3 to 15 are
        // opaque.
        for (int i = 0; i < count; ++i)
            layout_.palette.push_back(PaletteEntry{
                palette[i].red, palette[i].green, palette[i].blue,
                static_cast<uint8_t>(transparency && i < alphaCount ? alphas[i] : 255)});
    } else {
        layout_.kind = (colourType & PNG_COLOR_MASK_COLOR) ? SampleKind::Rgb : SampleKind::Grey;
    }
    // The reason goes out through png_error, so it ends up in error_ like libpng's own messages
    // and ReadOnly reports both the same way.
    if (!PreparePage(page, static_cast<int>(width), static_cast<int>(height), layout_, why_))
        png_error(png_, why_.c_str());
    if (transparency && layout_.kind != SampleKind::Palette)
        page.source += " (transparent colour)";
    png_uint_32 xPpu = 0, yPpu = 0;
    int unit = 0;
    // Without the metre as unit, pHYs states only the shape of a pixel, not a resolution.
    if (png_get_pHYs(png_, info_, &xPpu, &yPpu, &unit) && unit == PNG_RESOLUTION_METER) {
        page.xDpi = DpiOfPerMetre(xPpu);
        page.yDpi = DpiOfPerMetre(yPpu);
    }
    png_charp profileName = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileBytes = 0;
    int profileCompression = 0;
    // The profile belongs to libpng and goes away with info_, so the page gets a copy.
    if (png_get_iCCP(png_, info_, &profileName, &profileCompression, &profile, &profileBytes) &&
        profile != nullptr)
        page.nature.icc.assign(profile, profile + profileBytes);
    // By now the size, source, resolution and profile are set; only the pixels are left out.
    if (headersOnly_)
        return true;
    size_t rowBytes = png_get_rowbytes(png_, info_);
    if (passes == 1) {
        image_.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png_, image_.data(), nullptr);
            ConvertRow(layout_, image_.data(), page, static_cast<int>(y));
        }
    } else {
        // Interlaced rows are completed over several passes, so the whole image is held before any
        // row is converted.
        image_.resize(rowBytes * height);
        rows_.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows_[y] = image_.data() + rowBytes * y;
        png_read_image(png_, rows_.data());
        for (png_uint_32 y = 0; y < height; ++y)
            ConvertRow(layout_, rows_[y], page, static_cast<int>(y));
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails, though the
    // page's rows are filled by then.
    png_read_end(png_, nullptr);
    return true;
}

bool PngDecoder::ReadOnly(Page& page, std::string& reason) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    // True when either structure could not be made, since info_ stays null without png_.
    if (info_ == nullptr) {
        reason = "not enough memory";
        return false;
    }
    if (Decode(page))
        return true;
    reason = error_.text[0] != '\0' ? error_.text : "unreadable PNG file";
    return false;
}

// Writes one page through libpng, with members outliving a long jump as in PngDecoder.
class PngEncoder : public SinglePageEncoder {
public:
    PngEncoder(FILE* file, const WriteOptions& options) : file_(file), options_(options) {}
    ~PngEncoder() override {
        if (png_ != nullptr)
            png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
    }

protected:
    bool WriteOnly(const Page& page, std::string& reason) override;
    const char* Name() const override { return "PNG"; }

private:
    bool Encode(const Page& page);

    FILE* file_;
    WriteOptions options_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngMessage error_;
    std::vector<uint8_t> packed_;
};

bool PngEncoder::Encode(const Page& page) {
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_init_io(png_, file_);
    // A page that was bilevel when read is written with 1 bit even without the option.
    const bool bilevel = options_.bilevel || page.bilevel;
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(page.width),
                 static_cast<png_uint_32>(page.height), bilevel ? 1 : 8,
                 bilevel || page.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    unsigned long xPpm = PerMetreOfDpi(page.xDpi), yPpm = PerMetreOfDpi(page.yDpi);
    // The resolution is written only when both directions have one.
    if (xPpm > 0 && yPpm > 0)
        png_set_pHYs(png_, info_, static_cast<png_uint_32>(xPpm), static_cast<png_uint_32>(yPpm),
                     PNG_RESOLUTION_METER);
    // The profile is matched against the channels as written: a colour page saved as bilevel
    // counts as one channel.
    if (IccFits(page.nature.icc, bilevel ? 1 : page.channels))
        png_set_iCCP(png_, info_, "ICC profile", PNG_COMPRESSION_TYPE_BASE, page.nature.icc.data(),
                     static_cast<png_uint_32>(page.nature.icc.size()));
    // Puts out the header chunks, so the size, resolution and profile must be set before it.
    png_write_info(png_, info_);
    for (int y = 0; y < page.height; ++y) {
        if (bilevel) {
            // In 1-bit grey PNG a 0 is black, so ink is 0.
            PackBilevelRow(GreyRowOf(page, y), 0, packed_);
            png_write_row(png_, packed_.data());
        } else {
            // libpng filters a copy of the row, so the page stays as it is despite the cast.
            png_write_row(png_, const_cast<png_bytep>(page.Row(y)));
        }
    }
    png_write_end(png_, nullptr);
    return true;
}

bool PngEncoder::WriteOnly(const Page& page, std::string& reason) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
        reason = "not enough memory";
        return false;
    }
    if (Encode(page))
        return true;
    reason = error_.text[0] != '\0' ? error_.text : "cannot write the PNG file";
    return false;
}

} // namespace

// Opening does not look at the file; one that is not a PNG is found out when its page is read. The
// decoder does not close the file.
std::unique_ptr<PageDecoder> OpenPngDecoder(FILE* file, std::string&) {
    return std::make_unique<PngDecoder>(file);
}

std::unique_ptr<PageEncoder> OpenPngEncoder(FILE* file, const WriteOptions& options) {
    return std::make_unique<PngEncoder>(file, options);
}
