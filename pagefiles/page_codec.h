// What each format provides to the page reader and writer: a decoder that
// yields the pages of an open file one at a time, and an encoder that writes
// pages to an open stream. Reasons come back without the file's name; the
// reader and writer add it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagefiles/page.h"
#include "pagefiles/page_writer.h"

class PageDecoder {
public:
    virtual ~PageDecoder() = default;
    // The number of pages in the file.
    virtual int PageCount() const { return 1; }
    // The next page. False at the end (reason left empty) or on failure.
    virtual bool Next(Page& page, std::string& reason) = 0;
    // Passes over the next page, without decoding it where the format can.
    // False at the end (reason left empty) or on failure.
    virtual bool Skip(std::string& reason) {
        Page page;
        return Next(page, reason);
    }
    // From now on Next describes each page (size, channels, source,
    // resolution) without allocating or decoding its rows.
    void SetHeadersOnly() { headersOnly_ = true; }
    // The document's information entries, for formats that keep them (PDF).
    virtual std::vector<std::pair<std::string, std::string>> DocumentInfo() const { return {}; }

protected:
    bool headersOnly_ = false;
};

class PageEncoder {
public:
    virtual ~PageEncoder() = default;
    virtual bool Write(const Page& page, std::string& reason) = 0;
    // Completes the file after its last page.
    virtual bool Finish(std::string& reason) = 0;
};

// Each takes a seekable stream positioned at the start of the file and keeps
// it for its lifetime without closing it. Null with a reason on failure.
std::unique_ptr<PageDecoder> OpenBmpDecoder(FILE* file, std::string& reason);
std::unique_ptr<PageDecoder> OpenTiffDecoder(FILE* file, std::string& reason);
std::unique_ptr<PageDecoder> OpenPngDecoder(FILE* file, std::string& reason);
std::unique_ptr<PageDecoder> OpenJpegDecoder(FILE* file, std::string& reason);
std::unique_ptr<PageDecoder> OpenPnmDecoder(FILE* file, std::string& reason);
// A JPEG stream inside another file (a PDF's image): its Exif orientation is
// not applied, as the file shows the samples as they stand.
std::unique_ptr<PageDecoder> OpenEmbeddedJpegDecoder(FILE* file);
// Pages that are not one image are rendered at renderDpi.
std::unique_ptr<PageDecoder> OpenPdfDecoder(FILE* file, double renderDpi, std::string& reason);

std::unique_ptr<PageEncoder> OpenBmpEncoder(FILE* file, const WriteOptions& options);
std::unique_ptr<PageEncoder> OpenTiffEncoder(FILE* file, const WriteOptions& options,
                                             std::string& reason);
std::unique_ptr<PageEncoder> OpenPngEncoder(FILE* file, const WriteOptions& options);
std::unique_ptr<PageEncoder> OpenJpegEncoder(FILE* file, const WriteOptions& options);
std::unique_ptr<PageEncoder> OpenPnmEncoder(FILE* file, const WriteOptions& options);
std::unique_ptr<PageEncoder> OpenPdfEncoder(FILE* file, const WriteOptions& options,
                                            std::string& reason);

// A decoder of formats that hold one page: reads it on the first call.
class SinglePageDecoder : public PageDecoder {
public:
    bool Next(Page& page, std::string& reason) override {
        if (done_)
            return false;
        done_ = true;
        return ReadOnly(page, reason);
    }

protected:
    virtual bool ReadOnly(Page& page, std::string& reason) = 0;

private:
    bool done_ = false;
};

// An encoder of formats that hold one page: writes it at the first call and
// refuses a second.
class SinglePageEncoder : public PageEncoder {
public:
    bool Write(const Page& page, std::string& reason) override;
    bool Finish(std::string& reason) override;

protected:
    virtual bool WriteOnly(const Page& page, std::string& reason) = 0;
    virtual const char* Name() const = 0;

private:
    int pages_ = 0;
};

// The bytes from the stream's position to its end, the stream left where it
// was; -1 when the stream cannot tell. A decoder bounds the page a file
// claims by the data the file can hold.
inline long long BytesLeftIn(FILE* file) {
    long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(file);
    if (std::fseek(file, at, SEEK_SET) != 0 || end < at)
        return -1;
    return static_cast<long long>(end - at);
}

// The most bytes deflate (PNG, and TIFF's Deflate) makes of one byte of its
// stream: 258 bytes from a code of two bits, a little over 1032 : 1.
constexpr unsigned long long kDeflateMostRatio = 1033;

// Resolution conversions between dots per inch and what the formats store.
inline double DpiOfPerMetre(double perMetre) {
    return perMetre * 0.0254;
}
inline double DpiOfPerCentimetre(double perCm) {
    return perCm * 2.54;
}
unsigned long PerMetreOfDpi(double dpi);
