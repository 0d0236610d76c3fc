// BMP files: the 12-byte core header and the 40, 52, 56, 64, 108 and 124-byte
// info headers, rows bottom-up or top-down, 1 to 32 bits per pixel,
// uncompressed, RLE4, RLE8 and bit fields. Written as 40-byte headers,
// bottom-up: 24-bit colour, 8-bit grey or, bilevel, 1 bit per pixel.
#include <cstring>
#include <limits>
#include <vector>

#include "pagefiles/bmp_layout.h"
#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

const uint32_t kRgb = kBmpRgb, kRle8 = kBmpRle8, kRle4 = kBmpRle4, kBitFields = kBmpBitFields,
               kAlphaBitFields = kBmpAlphaBitFields;
const long long kMaxPixels = 1ll << 31;
// Runs and skips let RLE hold many pixels in few bytes, but not without end:
// pages up to this many pixels are always taken, larger ones need a byte of
// data for so many bytes of the page, as deflate's most. A writer that codes
// every row, in runs of at most 255 pixels, makes fewer than 128 pixels of a
// byte.
const long long kRlePixelsAlways = 1ll << 26;
const unsigned long long kRlePageBytesPerByte = kDeflateMostRatio;
// The headers, bit fields and the largest colour table lie within the
// file's first bytes.
const size_t kBmpHeadBytes = 2048;

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// A channel of a bit-field pixel widened to 8 bits by repeating its bits, as
// 5 and 6-bit channels are usually shown, or cut to its top 8 bits.
struct BitField {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;

    explicit BitField(uint32_t m = 0) : mask(m) {
        if (mask == 0)
            return;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        while (width < 32 - shift && ((mask >> (shift + width)) & 1u) != 0)
            ++width;
    }
    unsigned Of(uint32_t pixel) const {
        if (width == 0)
            return 0;
        uint64_t v = (pixel >> shift) & ((1ull << width) - 1u);
        uint64_t wide = 0;
        int filled = 0;
        while (filled < 8) {
            wide = (wide << width) | v;
            filled += width;
        }
        return static_cast<unsigned>(wide >> (filled - 8));
    }
};

class BmpDecoder : public SinglePageDecoder {
public:
    explicit BmpDecoder(FILE* file) : file_(file) {}

    bool ReadOnly(Page& page, std::string& reason) override;

private:
    bool Fail(std::string& reason, const char* why) {
        reason = why;
        return false;
    }
    bool DecodeRle(const std::vector<unsigned char>& data, const SampleLayout& eight, bool four,
                   Page& page);

    FILE* file_;
};

// The runs come in the file's order of rows, from the bottom, and rows are
// only ever left for later ones: each is converted into the page as the data
// leaves it, through a row of palette indices (one a byte). Pixels the data
// skips, by a delta, an end of line or of the bitmap or an end of the data,
// keep index 0.
bool BmpDecoder::DecodeRle(const std::vector<unsigned char>& data, const SampleLayout& eight,
                           bool four, Page& page) {
    const int width = page.width, height = page.height;
    GrowPage(page, height); // the first row the data gives is the page's last
    std::vector<unsigned char> row(static_cast<size_t>(width), 0);
    int x = 0, y = 0; // y counts rows as stored, bottom row first
    int left = 0;     // the stored rows below left are in the page
    auto leave = [&](int below) {
        for (; left < below && left < height; ++left) {
            ConvertRow(eight, row.data(), page, height - 1 - left);
            std::fill(row.begin(), row.end(), 0);
        }
    };
    auto put = [&](unsigned char v) {
        if (x < width)
            row[static_cast<size_t>(x)] = v;
        ++x;
    };
    size_t i = 0;
    while (i + 1 < data.size() && y < height) {
        unsigned count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (unsigned k = 0; k < count; ++k)
                put(static_cast<unsigned char>(four ? ((k % 2 == 0) ? value >> 4 : value & 15u)
                                                    : value));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= data.size())
                return false;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // a literal run, padded to a 16-bit boundary
            size_t bytes = four ? (value + 1u) / 2u : value;
            if (i + bytes > data.size())
                return false;
            for (unsigned k = 0; k < value; ++k)
                put(four ? static_cast<unsigned char>((k % 2 == 0) ? data[i + k / 2] >> 4
                                                                   : data[i + k / 2] & 15u)
                         : data[i + k]);
            i += (bytes + 1) & ~static_cast<size_t>(1);
        }
        leave(y);
    }
    leave(height); // a missing end marker leaves the rest at index 0
    return true;
}

bool BmpDecoder::ReadOnly(Page& page, std::string& reason) {
    // The headers and the colour table from the file's first bytes; its rows
    // only once they are wanted, from where they begin.
    const long long fileBytes = BytesLeftIn(file_);
    if (fileBytes < 0)
        return Fail(reason, "cannot tell the BMP file's size");
    const size_t size = static_cast<size_t>(fileBytes);
    std::vector<unsigned char> file(std::min(size, kBmpHeadBytes));
    if (std::fread(file.data(), 1, file.size(), file_) != file.size())
        return Fail(reason, "cannot read the BMP file");
    BmpLayout stated;
    switch (ReadBmpLayout(file.data(), file.size(), stated)) {
    case BmpHeaders::Cut:
        return Fail(reason, "truncated BMP header");
    case BmpHeaders::Unknown:
        return Fail(reason, "unknown BMP header size");
    case BmpHeaders::Read:
        break;
    }
    const uint32_t headerBytes = stated.headerBytes;
    const bool core = stated.core;
    const unsigned char* h = &file[kBmpFileHeaderBytes];
    long long width = stated.width;
    long long height = stated.height;
    int planes = stated.planes;
    int bits = stated.bits;
    uint32_t compression = stated.compression;
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || planes != 1 || width * height > kMaxPixels)
        return Fail(reason, "unreadable BMP header (size or planes)");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(reason, "unsupported BMP bit count");
    if (compression == 4 || compression == 5)
        return Fail(reason, "BMP with an embedded JPEG or PNG is not supported");
    if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) ||
        ((compression == kBitFields || compression == kAlphaBitFields) && bits != 16 &&
         bits != 32) ||
        compression > kAlphaBitFields || compression == 4 || compression == 5)
        return Fail(reason, "unsupported BMP compression");
    if (!core && (compression == kRle8 || compression == kRle4) && topDown)
        return Fail(reason, "a compressed BMP cannot be top-down");

    // Bit fields follow a 40-byte header; larger headers hold them.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t tableAt = 14u + headerBytes;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        int count = compression == kAlphaBitFields ? 4 : 3;
        const unsigned char* m = h + 40;
        if (headerBytes == 40) {
            if (file.size() < tableAt + 4u * static_cast<unsigned>(count))
                return Fail(reason, "truncated BMP bit fields");
            m = &file[tableAt];
            tableAt += 4u * static_cast<unsigned>(count);
        } else if (headerBytes < 56) {
            count = 3;
        } else {
            count = 4;
        }
        for (int i = 0; i < count; ++i)
            masks[i] = BmpU32(m + 4 * i);
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }

    SampleLayout layout;
    std::string compressionName;
    if (bits <= 8) {
        uint32_t colours = stated.colours;
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
        const size_t entry = core ? 3 : 4;
        if (file.size() < tableAt + entry * colours)
            return Fail(reason, "truncated BMP colour table");
        layout.kind = SampleKind::Palette;
        layout.bits = bits;
        for (uint32_t i = 0; i < colours; ++i) {
            const unsigned char* e = &file[tableAt + entry * i];
            layout.palette.push_back(PaletteEntry{e[2], e[1], e[0], 255});
        }
        // A two-colour black and white table is a bilevel page.
        if (colours == 2 && bits == 1 && PaletteIsGrey(layout.palette) &&
            ((layout.palette[0].red == 0 && layout.palette[1].red == 255) ||
             (layout.palette[0].red == 255 && layout.palette[1].red == 0))) {
            layout.kind = SampleKind::Grey;
            layout.maxValue = 1;
            layout.whiteIsZero = layout.palette[0].red == 255;
            layout.palette.clear();
        }
        if (compression == kRle8 || compression == kRle4) {
            compressionName = compression == kRle8 ? ", RLE8" : ", RLE4";
        }
    } else {
        layout.kind = SampleKind::Rgb;
        layout.samplesPerPixel = masks[3] != 0 ? 4 : 3;
        layout.hasAlpha = masks[3] != 0;
        if (compression == kBitFields || compression == kAlphaBitFields)
            compressionName = ", bit fields";
    }
    const uint32_t offset = stated.offset;
    if (offset > size || offset < tableAt)
        return Fail(reason, "BMP pixel offset out of range");
    const int w = static_cast<int>(width), hgt = static_cast<int>(height);
    // The file must hold the rows it claims before the page is made for them.
    const size_t stride = ((static_cast<size_t>(bits) * static_cast<size_t>(w) + 31u) / 32u) * 4u;
    const size_t available = size - offset;
    const bool rle = compression == kRle8 || compression == kRle4;
    if (!rle && available / stride < static_cast<size_t>(hgt))
        return Fail(reason, "truncated BMP pixel data");
    if (rle && width * height > kRlePixelsAlways &&
        static_cast<unsigned long long>(width * height) *
                static_cast<unsigned>(PageChannelsOf(layout)) / kRlePageBytesPerByte >
            available)
        return Fail(reason, "RLE data too short for the page it claims");
    if (!PreparePage(page, w, hgt, layout, reason))
        return false;
    if (bits >= 16) {
        page.source = std::to_string(bits) + "-bit " + (layout.hasAlpha ? "RGB with alpha" : "RGB");
        page.converted = bits != 24 || compression != kRgb;
    }
    page.source += compressionName;
    double xPpm = stated.xPelsPerMeter;
    double yPpm = stated.yPelsPerMeter;
    page.xDpi = xPpm > 0 ? DpiOfPerMetre(xPpm) : 0;
    page.yDpi = yPpm > 0 ? DpiOfPerMetre(yPpm) : 0;
    if (headersOnly_)
        return true;

    file.clear();
    file.shrink_to_fit();
    // The rows' data as far as the page needs it.
    std::vector<unsigned char> data(rle ? available : stride * static_cast<size_t>(hgt));
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), file_) != data.size())
        return Fail(reason, "cannot read the BMP file");
    if (rle) {
        SampleLayout eight = layout; // the runs are decoded to one index a byte
        eight.bits = 8;
        if (!DecodeRle(data, eight, compression == kRle4, page))
            return Fail(reason, "damaged RLE data");
        return true;
    }
    const BitField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    bool anyAlpha = false;
    if (layout.hasAlpha)
        for (int y = 0; y < hgt && !anyAlpha; ++y)
            for (int x = 0; x < w && !anyAlpha; ++x) {
                const unsigned char* p =
                    &data[stride * static_cast<size_t>(y) + static_cast<size_t>(x) * (bits / 8u)];
                anyAlpha = ((bits == 16 ? BmpU16(p) : BmpU32(p)) & masks[3]) != 0;
            }
    std::vector<uint32_t> values(static_cast<size_t>(w) * 4u);
    for (int y = 0; y < hgt; ++y) {
        const unsigned char* row = &data[stride * static_cast<size_t>(topDown ? y : hgt - 1 - y)];
        if (bits <= 8) {
            ConvertRow(layout, row, page, y);
        } else if (bits == 24) {
            GrowPage(page, y + 1);
            uint8_t* out = page.Row(y);
            for (int x = 0; x < w; ++x, row += 3, out += 3) {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
        } else {
            for (int x = 0; x < w; ++x) {
                uint32_t pixel = bits == 16 ? BmpU16(row + 2 * x) : BmpU32(row + 4 * x);
                uint32_t* v = &values[static_cast<size_t>(x) * 4u];
                v[0] = red.Of(pixel);
                v[1] = green.Of(pixel);
                v[2] = blue.Of(pixel);
                // All alpha zero means the field is not used: the page is opaque.
                v[3] = anyAlpha ? alpha.Of(pixel) : 255u;
            }
            SampleLayout eight = layout;
            eight.samplesPerPixel = 4;
            eight.hasAlpha = true;
            ConvertValues(eight, values.data(), page, y);
        }
    }
    return true;
}

class BmpEncoder : public SinglePageEncoder {
public:
    BmpEncoder(FILE* file, const WriteOptions& options) : file_(file), options_(options) {}

protected:
    bool WriteOnly(const Page& page, std::string& reason) override;
    const char* Name() const override { return "BMP"; }

private:
    FILE* file_;
    WriteOptions options_;
};

bool BmpEncoder::WriteOnly(const Page& page, std::string& reason) {
    const int bits = options_.bilevel || page.bilevel ? 1 : page.channels * 8;
    const uint32_t colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    const uint64_t stride =
        ((static_cast<uint64_t>(bits) * static_cast<uint64_t>(page.width) + 31u) / 32u) * 4u;
    const uint64_t imageBytes = stride * static_cast<uint64_t>(page.height);
    const uint64_t offset = 14u + 40u + 4u * colours;
    if (offset + imageBytes > std::numeric_limits<uint32_t>::max()) {
        reason = "the page is too large for a BMP file";
        return false;
    }
    std::vector<unsigned char> head;
    head.push_back('B');
    head.push_back('M');
    Put32(head, static_cast<uint32_t>(offset + imageBytes));
    Put32(head, 0);
    Put32(head, static_cast<uint32_t>(offset));
    Put32(head, 40);
    Put32(head, static_cast<uint32_t>(page.width));
    Put32(head, static_cast<uint32_t>(page.height));
    Put16(head, 1);
    Put16(head, static_cast<uint16_t>(bits));
    Put32(head, kRgb);
    Put32(head, static_cast<uint32_t>(imageBytes));
    Put32(head, static_cast<uint32_t>(PerMetreOfDpi(page.xDpi)));
    Put32(head, static_cast<uint32_t>(PerMetreOfDpi(page.yDpi)));
    Put32(head, colours);
    Put32(head, colours);
    for (uint32_t i = 0; i < colours; ++i) {
        unsigned char v = static_cast<unsigned char>(bits == 1 ? i * 255u : i);
        head.insert(head.end(), {v, v, v, 0});
    }
    std::fwrite(head.data(), 1, head.size(), file_);
    std::vector<unsigned char> row(static_cast<size_t>(stride), 0);
    std::vector<uint8_t> packed;
    for (int y = page.height - 1; y >= 0; --y) {
        const uint8_t* src = page.Row(y);
        if (bits == 1) {
            PackBilevelRow(GreyRowOf(page, y), 0, packed);
            std::memcpy(row.data(), packed.data(), packed.size());
        } else if (bits == 8) {
            std::memcpy(row.data(), src, static_cast<size_t>(page.width));
        } else {
            for (int x = 0; x < page.width; ++x) {
                row[3u * x] = src[3 * x + 2];
                row[3u * x + 1] = src[3 * x + 1];
                row[3u * x + 2] = src[3 * x];
            }
        }
        if (std::fwrite(row.data(), 1, row.size(), file_) != row.size()) {
            reason = "write error";
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<PageDecoder> OpenBmpDecoder(FILE* file, std::string&) {
    return std::make_unique<BmpDecoder>(file);
}

std::unique_ptr<PageEncoder> OpenBmpEncoder(FILE* file, const WriteOptions& options) {
    return std::make_unique<BmpEncoder>(file, options);
}
