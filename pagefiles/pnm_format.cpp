// PNM files (PBM, PGM and PPM, plain and raw, up to 16 bits per sample).
// They state no resolution. Written raw: PGM grey, PPM colour, PBM bilevel.
#include <cctype>
#include <cstring>
#include <vector>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// Reads the header and the body in one go from the file's current position, so the order of the
// Number, Bit and fread calls is the order of the data.
class PnmDecoder : public SinglePageDecoder {
public:
    explicit PnmDecoder(FILE* file) : file_(file) {}

protected:
    bool ReadOnly(Page& page, std::string& reason) override;

private:
    // The next number of the header or of a plain body, skipping white space
    // and comments. False at the end or on anything else.
    bool Number(unsigned long& value) {
        int c = std::fgetc(file_);
        // White space and comments may follow one another in any order, so this goes round until
        // neither is next.
        for (;;) {
            while (c != EOF && std::isspace(c))
                c = std::fgetc(file_);
            if (c != '#')
                break;
            while (c != EOF && c != '\n')
                c = std::fgetc(file_);
        }
        if (c == EOF || !std::isdigit(c))
            return false;
        value = 0;
        while (c != EOF && std::isdigit(c)) {
            // Checked before the next digit is added, so the value stays at or below 1000000009,
            // which fits an unsigned long of 32 bits.
            if (value > 100000000ul)
                return false;
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Takes one character past the last digit. After "255", a newline is used up, and a
            // first sample byte of 0x20 behind it is left for the body.
            c = std::fgetc(file_);
        }
        // One white space character ends the header; a body byte may follow.
        if (c != EOF && !std::isspace(c))
            std::ungetc(c, file_);
        return true;
    }
    // A plain PBM's digits may stand without spaces between them.
    bool Bit(unsigned long& value) {
        // "1011" is four pixels here, where Number would read it as one value.
        int c = std::fgetc(file_);
        while (c != EOF && (std::isspace(c) || c == '#')) {
            if (c == '#')
                while (c != EOF && c != '\n')
                    c = std::fgetc(file_);
            // After a comment, c is its newline, and this steps past it. At the end of the file c
            // stays EOF and the test below fails.
            c = std::fgetc(file_);
        }
        if (c != '0' && c != '1')
            return false;
        value = static_cast<unsigned long>(c - '0');
        return true;
    }

    FILE* file_;
};

bool PnmDecoder::ReadOnly(Page& page, std::string& reason) {
    char magic[2] = {0, 0};
    // The types accepted are P1 to P6.
    if (std::fread(magic, 1, 2, file_) != 2 || magic[0] != 'P' || magic[1] < '1' ||
        magic[1] > '6') {
        reason = "not a PNM file";
        return false;
    }
    const int type = magic[1] - '0';
    // Types 1 to 3 are plain and 4 to 6 raw; in each group the order is bitmap, grey, colour.
    const bool bitmap = type == 1 || type == 4, plain = type <= 3;
    unsigned long width = 0, height = 0, maxValue = 1;
    // The calls run from left to right and stop at the first failure, so width, height and maximum
    // are read in the header's order. A bitmap states no maximum and keeps the 1 set above.
    if (!Number(width) || !Number(height) || (!bitmap && !Number(maxValue)) || width == 0 ||
        height == 0 || maxValue == 0 || maxValue > 65535 || width * height > (1ul << 31)) {
        reason = "unreadable PNM header";
        return false;
    }
    // The file must hold the samples it claims before the page is made for
    // them: raw rows byte for byte, plain samples at least a character each.
    const unsigned long long perPixel = (type == 3 || type == 6) ? 3u : 1u;
    const unsigned long long samples = static_cast<unsigned long long>(width) * height * perPixel;
    const unsigned long long sampleBytes = maxValue > 255 ? 2u : 1u;
    // Raw bitmap rows are padded to whole bytes: 10 x 4 pixels need 2 * 4 = 8 bytes, not 5.
    const unsigned long long needed =
        plain ? samples : (bitmap ? (width + 7) / 8 * height : samples * sampleBytes);
    long here = std::ftell(file_);
    // Where the position cannot be told, the check is skipped, and missing data shows up when a
    // row is read.
    if (here >= 0 && std::fseek(file_, 0, SEEK_END) == 0) {
        long end = std::ftell(file_);
        // Back to the first byte of the body, or the rows would be read from the end of the file.
        std::fseek(file_, here, SEEK_SET);
        if (end >= here && static_cast<unsigned long long>(end - here) < needed) {
            reason = "truncated PNM data";
            return false;
        }
    }
    SampleLayout layout;
    layout.kind = (type == 3 || type == 6) ? SampleKind::Rgb : SampleKind::Grey;
    layout.samplesPerPixel = ColourSamples(layout.kind);
    layout.maxValue = static_cast<uint32_t>(maxValue);
    // The maximum decides the bytes per sample and need not fill them: with a maximum of 100,
    // samples take 8 bits and 50 is scaled to 128.
    layout.bits = bitmap ? 1 : (maxValue > 255 ? 16 : 8);
    // A 1 in a bitmap is black.
    layout.whiteIsZero = bitmap;
    if (!PreparePage(page, static_cast<int>(width), static_cast<int>(height), layout, reason))
        return false;
    // The source then reads, for example, "8-bit grey (maximum 100)".
    if (maxValue != 255 && !bitmap)
        page.source += " (maximum " + std::to_string(maxValue) + ")";
    if (headersOnly_)
        return true;
    const size_t rowSamples =
        static_cast<size_t>(width) * static_cast<size_t>(layout.samplesPerPixel);
    std::vector<uint32_t> values(rowSamples);
    // One row as it lies in the file, rounded up to whole bytes for bitmaps.
    std::vector<uint8_t> raw((rowSamples * static_cast<size_t>(layout.bits) + 7) / 8);
    for (int y = 0; y < static_cast<int>(height); ++y) {
        bool ok = true;
        if (plain) {
            for (size_t i = 0; ok && i < rowSamples; ++i) {
                unsigned long v = 0;
                ok = bitmap ? Bit(v) : Number(v);
                // ConvertValues expects values up to the maximum, so a larger one in a plain file
                // counts as full intensity.
                values[i] = static_cast<uint32_t>(v > maxValue ? maxValue : v);
            }
            if (ok)
                ConvertValues(layout, values.data(), page, y);
        } else {
            ok = std::fread(raw.data(), 1, raw.size(), file_) == raw.size();
            if (ok)
                ConvertRow(layout, raw.data(), page, y);
        }
        // The rows before this one stay in the page; the incomplete row is not converted.
        if (!ok) {
            reason = "truncated PNM data";
            return false;
        }
    }
    return true;
}

class PnmEncoder : public SinglePageEncoder {
public:
    PnmEncoder(FILE* file, const WriteOptions& options) : file_(file), options_(options) {}

protected:
    bool WriteOnly(const Page& page, std::string& reason) override {
        // The name's type (.pbm, .pgm, .ppm), else the page's own.
        const char kind = options_.pnmKind;
        // A type given by the name wins over both the option and the page: 'b' makes a colour page
        // bilevel, and a bilevel page with any kind other than 'b' or 'g' is written as P6.
        const bool bilevel = kind == 'b' || (kind == 0 && (options_.bilevel || page.bilevel));
        const bool grey = !bilevel && (kind == 'g' || (kind == 0 && page.channels == 1));
        // A single newline ends the header, as any further white space would be taken for samples.
        std::fprintf(file_, "P%d\n%d %d\n", bilevel ? 4 : (grey ? 5 : 6), page.width, page.height);
        // A bitmap has no maximum in its header.
        if (!bilevel)
            std::fputs("255\n", file_);
        std::vector<uint8_t> packed;
        for (int y = 0; y < page.height; ++y) {
            // Points at the page's own row, which is written as it is when the form matches; the
            // cases below redirect it to a converted copy in packed.
            const uint8_t* row = page.Row(y);
            size_t bytes = page.RowBytes();
            if (bilevel) {
                // Ink is 1 in PBM, the opposite of the PNG encoder's 0.
                PackBilevelRow(GreyRowOf(page, y), 1, packed);
                row = packed.data();
                bytes = packed.size();
            } else if (grey && page.channels == 3) {
                packed = GreyRowOf(page, y);
                row = packed.data();
                bytes = packed.size();
            } else if (!grey && page.channels == 1) {
                // A grey page written as PPM repeats each value for red, green and blue.
                packed.resize(3u * static_cast<size_t>(page.width));
                for (int x = 0; x < page.width; ++x)
                    packed[3u * x] = packed[3u * x + 1] = packed[3u * x + 2] = row[x];
                row = packed.data();
                bytes = packed.size();
            }
            if (std::fwrite(row, 1, bytes, file_) != bytes) {
                reason = "write error";
                return false;
            }
        }
        return true;
    }
    const char* Name() const override { return "PNM"; }

private:
    FILE* file_;
    WriteOptions options_;
};

} // namespace

// The header is not read here, so a file of another type is refused only when its page is read.
std::unique_ptr<PageDecoder> OpenPnmDecoder(FILE* file, std::string&) {
    return std::make_unique<PnmDecoder>(file);
}

std::unique_ptr<PageEncoder> OpenPnmEncoder(FILE* file, const WriteOptions& options) {
    return std::make_unique<PnmEncoder>(file, options);
}
