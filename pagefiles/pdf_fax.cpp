/*
 * Converts between CCITT fax streams and pages by way of a temporary TIFF file, leaving the coding
 * to libtiff. Decoding stores the stream untouched as the only strip, reopens the file and reads
 * it row by row into the page. Encoding goes the other way: it writes packed rows, reopens the
 * file and takes the coded strip out raw. In both, the writing handle must be closed and the file
 * rewound before it is opened for reading. Nothing is kept between calls.
 */
#include "pagefiles/pdf_fax.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// unique_ptr does not call this for a null pointer, so a failed tmpfile needs no check here.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<FILE, FileCloser>;

// Each message replaces the one before, cut to 511 characters. Returning 1 tells libtiff that the
// error is dealt with, so its global handler does not print it.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (user != nullptr)
        static_cast<std::string*>(user)->assign(text);
    return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff over a descriptor of its own, so that closing it leaves the
// temporary file open; its last error goes to error (when given).
TIFF* OpenTiffOn(FILE* file, const char* mode, std::string* error = nullptr) {
    // The duplicate shares its file position with the original, so a seek on the temporary file
    // also sets where libtiff starts reading.
    int fd = dup(fileno(file));
    if (fd < 0)
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        close(fd);
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    TIFF* tiff = TIFFFdOpenExt(fd, "fax", mode, options);
    TIFFOpenOptionsFree(options);
    // Only a successful open hands the descriptor to libtiff, whose TIFFClose then closes it.
    if (tiff == nullptr)
        close(fd);
    return tiff;
}

// Whether fax data starts with an end-of-line code (at least 11 zero bits,
// fill bits before it included, then a 1).
bool StartsWithEndOfLine(const std::string& data) {
    // Bytes 00 10 hold 8 + 3 = 11 zeros before the first 1 and pass; 00 20 hold only 10 and fail.
    // Empty or all-zero data has no 1 and gives false.
    int zeros = 0;
    for (unsigned char byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1)
                return zeros >= 11;
            ++zeros;
        }
    }
    return false;
}

// One strip of Group 4 data (a caller sets another compression after it);
// inverted: a 0 bit is black.
void SetFaxFields(TIFF* tiff, int width, int height, bool inverted) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 inverted ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // All rows in one strip, so that strip 0 is the whole fax stream.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

} // namespace

bool FaxDecodable(const FaxParameters& p) {
    // libtiff's Group 3 two-dimensional decoder finds each row's tag after
    // its end-of-line code; its Group 4 decoder takes no aligned rows.
    return p.k < 0 ? !p.byteAligned : (p.k == 0 || p.endOfLine);
}

bool DecodeFax(const std::string& data, const FaxParameters& p, Page& page, std::string& reason) {
    // The sizes are known to be positive before the casts, and the product is taken in 64 bits so
    // that it cannot overflow before it is compared with the limit of 2^31 pixels.
    if (!FaxDecodable(p) || p.columns <= 0 || p.rows <= 0 ||
        static_cast<unsigned long long>(p.columns) * static_cast<unsigned long long>(p.rows) >
            (1ull << 31)) {
        reason = "unsupported fax image";
        return false;
    }
    TempFile temp(std::tmpfile());
    TIFF* tiff = temp ? OpenTiffOn(temp.get(), "w") : nullptr;
    if (tiff == nullptr) {
        reason = "cannot make a temporary file for the fax image";
        return false;
    }
    // The data itself is looked at too, since a stream may contain the codes without its
    // parameters saying so.
    const bool eol = p.k >= 0 && (p.endOfLine || StartsWithEndOfLine(data));
    SetFaxFields(tiff, p.columns, p.rows, false);
    if (p.k >= 0) {
        // Group 3 with end-of-line codes, else (one-dimensional) the same
        // codes without them, as CCITT RLE stores them.
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, eol ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTRLE);
        // This tag belongs to the Group 3 codec and is known to libtiff only once that compression
        // is set.
        if (eol)
            TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS,
                         static_cast<uint32_t>(p.k > 0 ? GROUP3OPT_2DENCODING : 0));
    }
    // The raw write stores the bytes without coding them again; the directory then records the
    // strip's size.
    bool written = TIFFWriteRawStrip(tiff, 0, const_cast<char*>(data.data()),
                                     static_cast<tmsize_t>(data.size())) >= 0 &&
                   TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!written || std::fflush(temp.get()) != 0 || std::fseek(temp.get(), 0, SEEK_SET) != 0) {
        reason = "cannot write the fax image to a temporary file";
        return false;
    }
    std::string error;
    tiff = OpenTiffOn(temp.get(), "r", &error);
    if (tiff == nullptr) {
        reason = error.empty() ? "unreadable fax image" : error;
        return false;
    }
    // The fax mode is not stored in the file, so it is set on the reading handle, before the first
    // row. libtiff's RLE codec expects byte-aligned rows by default, which would misread rows that
    // follow each other without padding.
    if (p.k >= 0 && !eol)
        TIFFSetField(tiff, TIFFTAG_FAXMODE,
                     FAXMODE_NORTC | FAXMODE_NOEOL | (p.byteAligned ? FAXMODE_BYTEALIGN : 0));
    SampleLayout layout;
    layout.bits = 1;
    layout.maxValue = 1;
    layout.whiteIsZero = !p.inverted; // the codec's black runs are 1 bits
    bool read = PreparePage(page, p.columns, p.rows, layout, reason);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    // Rows are read in order, as each follows from the compressed data before it. A failed row
    // ends the loop with libtiff's last message, leaving the page partly filled.
    for (int y = 0; read && y < p.rows; ++y) {
        read = TIFFReadScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        if (read)
            ConvertRow(layout, row.data(), page, y);
        else
            reason = error.empty() ? "unreadable fax image" : error;
    }
    TIFFClose(tiff);
    return read;
}

bool EncodeGroup4(const Page& page, std::string& data, std::string& reason) {
    TempFile temp(std::tmpfile());
    TIFF* tiff = temp ? OpenTiffOn(temp.get(), "w") : nullptr;
    if (tiff == nullptr) {
        reason = "cannot make a temporary file for the Group 4 image";
        return false;
    }
    SetFaxFields(tiff, page.width, page.height, false);
    std::vector<uint8_t> packed;
    bool written = true;
    for (int y = 0; y < page.height && written; ++y) {
        // Colour pages are reduced to grey row by row; packed is reused for every row.
        PackBilevelRow(GreyRowOf(page, y), 1, packed);
        written = TIFFWriteScanline(tiff, packed.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    // Writing the directory also flushes the coded data still buffered.
    written = written && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!written || std::fflush(temp.get()) != 0 || std::fseek(temp.get(), 0, SEEK_SET) != 0) {
        reason = "cannot encode the page as Group 4";
        return false;
    }
    tiff = OpenTiffOn(temp.get(), "r");
    if (tiff == nullptr) {
        reason = "cannot encode the page as Group 4";
        return false;
    }
    // The array belongs to libtiff and is valid only until TIFFClose, so the size is used before
    // that.
    uint64_t* sizes = nullptr;
    bool read = TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1 && sizes != nullptr;
    if (read) {
        data.resize(static_cast<size_t>(sizes[0]));
        // A count below the recorded size is a failure, so a shortened strip is not returned as
        // success.
        read = TIFFReadRawStrip(tiff, 0, &data[0], static_cast<tmsize_t>(data.size())) ==
               static_cast<tmsize_t>(data.size());
    }
    TIFFClose(tiff);
    if (!read)
        reason = "cannot encode the page as Group 4";
    return read;
}
