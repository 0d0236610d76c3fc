#include "pagefiles/pdf_fax.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<FILE, FileCloser>;

// libtiff over a descriptor of its own, so that closing it leaves the
// temporary file open.
TIFF* OpenTiffOn(FILE* file, const char* mode) {
    int fd = dup(fileno(file));
    if (fd < 0)
        return nullptr;
    TIFF* tiff = TIFFFdOpen(fd, "fax", mode);
    if (tiff == nullptr)
        close(fd);
    return tiff;
}

// One strip of Group 4 data; inverted: a 0 bit is black.
void SetGroup4Fields(TIFF* tiff, int width, int height, bool inverted) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 inverted ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

} // namespace

bool DecodeFax(const std::string& data, const FaxParameters& p, Page& page, std::string& reason) {
    if (p.k >= 0 || p.columns <= 0 || p.rows <= 0 ||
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
    SetGroup4Fields(tiff, p.columns, p.rows, p.inverted);
    bool written = TIFFWriteRawStrip(tiff, 0, const_cast<char*>(data.data()),
                                     static_cast<tmsize_t>(data.size())) >= 0 &&
                   TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!written || std::fflush(temp.get()) != 0 || std::fseek(temp.get(), 0, SEEK_SET) != 0) {
        reason = "cannot write the fax image to a temporary file";
        return false;
    }
    std::unique_ptr<PageDecoder> decoder = OpenTiffDecoder(temp.get(), reason);
    if (!decoder)
        return false;
    if (decoder->Next(page, reason))
        return true;
    if (reason.empty())
        reason = "unreadable fax image";
    return false;
}

bool EncodeGroup4(const Page& page, std::string& data, std::string& reason) {
    TempFile temp(std::tmpfile());
    TIFF* tiff = temp ? OpenTiffOn(temp.get(), "w") : nullptr;
    if (tiff == nullptr) {
        reason = "cannot make a temporary file for the Group 4 image";
        return false;
    }
    SetGroup4Fields(tiff, page.width, page.height, false);
    std::vector<uint8_t> packed;
    bool written = true;
    for (int y = 0; y < page.height && written; ++y) {
        PackBilevelRow(GreyRowOf(page, y), 1, packed);
        written = TIFFWriteScanline(tiff, packed.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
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
    uint64_t* sizes = nullptr;
    bool read = TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1 && sizes != nullptr;
    if (read) {
        data.resize(static_cast<size_t>(sizes[0]));
        read = TIFFReadRawStrip(tiff, 0, &data[0], static_cast<tmsize_t>(data.size())) ==
               static_cast<tmsize_t>(data.size());
    }
    TIFFClose(tiff);
    if (!read)
        reason = "cannot encode the page as Group 4";
    return read;
}
