/*
 * Serves the pages of an input file as packed DIBs, by one of two routes that Open picks. A BMP
 * whose image type the library takes is held here, its block in direct_ or its description in
 * header_, and the reader is dropped. Other input on the Linux build stays with reader_, which
 * decodes a page for each call. Next, NextHeader and Skip try the held page first, and directDone_
 * makes the call after it report the end. SetDpi has to come before Open, which passes the
 * resolution on to the reader.
 */
#include "pagefiles/dib_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pagefiles/bmp_file.h"
#include "image/dib_image.h"
#include "image/image_type.h"
#ifndef _WIN32
#include "pagefiles/dib_page.h"
#include "pagefiles/page_reader.h"
#endif

int LibraryTypeOf(HGLOBAL dib) {
    // The image only borrows the block: after a successful load it is detached again before the
    // delete, because the caller goes on using the DIB.
    DibImage* image = new DibImage;
    int type = IT_UNKNOWN;
    if (image->LoadDib(dib)) {
        type = image->Type();
        image->DetachDib();
    }
    delete image;
    return type;
}

bool LibraryTakes(int type) {
    return IsCorrectedType(type);
}

namespace {

// Sets both resolutions of a packed DIB to whole dots per inch.
void SetDibDpi(HGLOBAL dib, double dpi) {
    BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (header == nullptr)
        return;
    // Adding 0.5 before the truncating cast rounds to the nearest whole number: 299.6 becomes 300,
    // 200.4 becomes 200.
    LONG ppm = PelsPerMeterOfDpi(static_cast<LONG>(dpi + 0.5));
    header->biXPelsPerMeter = ppm;
    header->biYPelsPerMeter = ppm;
    GlobalUnlock(dib);
}

#ifndef _WIN32
// Whether the library takes the DIB whose header and colour table are read.
bool TakenAsItIs(HGLOBAL dib) {
    return LibraryTakes(LibraryTypeOf(dib));
}

// What the file held and how it was converted.
std::string DescriptionOf(const Page& page) {
    std::string description = page.source;
    if (page.converted)
        description += page.channels == 1 ? ", as 8-bit grey" : ", as 24-bit colour";
    return description;
}
#endif

} // namespace

DibSource::DibSource() = default;

DibSource::~DibSource() {
    // Still set only when the page was never handed out: Next clears it as it passes the block to
    // the caller.
    if (direct_ != nullptr)
        GlobalFree(direct_);
}

bool DibSource::Open(const std::string& path, std::string& error, bool headersOnly) {
    path_ = path;
    memoryFailed_ = false;
    headersOnly_ = headersOnly;
#ifdef _WIN32
    format_ = "bmp";
    if (headersOnly_) {
        // The header and colour table describe the page; the rows are not read.
        FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // The result doubles as the flag that lets NextHeader hand out header_ once.
        headerPending_ =
            DescribeBmpStream(in, path, error, &memoryFailed_, header_.header, header_.type);
        std::fclose(in);
        return headerPending_;
    }
    direct_ = ReadBmpFile(path, error, &memoryFailed_);
    return direct_ != nullptr;
#else
    reader_ = std::make_unique<PageReader>();
    reader_->SetRenderDpi(dpi_);
    if (!reader_->Open(path, error))
        return false;
    format_ = ::FormatName(reader_->Format());
    // The file is opened once. A BMP that holds a packed DIB the library
    // takes goes into its block as it stands (its rows are read only once its
    // header and colour table are found good); any other page is decoded from
    // the start.
    if (path != "-" && reader_->Format() == FileFormat::Bmp) {
        // Kept apart from error: a BMP refused here may still be decoded by the reader, so the
        // reason is passed on only where this route ends.
        std::string directError;
        bool outOfMemory = false;
        if (headersOnly_) {
            // The header and colour table decide; the rows are never read.
            const bool taken = DescribeBmpStream(reader_->Stream(), path, directError, &outOfMemory,
                                                 header_.header, header_.type) &&
                               LibraryTakes(header_.type);
            // Running out of memory ends the attempt as success does, without trying the reader.
            // Dropping the reader on success is what makes PageCount answer 1 and the later calls
            // use the held page.
            if (outOfMemory || taken) {
                reader_.reset();
                error = directError;
                memoryFailed_ = outOfMemory;
                headerPending_ = taken;
                return taken;
            }
            // Describing the BMP has moved the stream on, so the reader must start over before it
            // can decode.
            return reader_->Rewind(error);
        }
        direct_ = ReadBmpStream(reader_->Stream(), path, directError, &outOfMemory, TakenAsItIs);
        if (outOfMemory || direct_ != nullptr) {
            reader_.reset();
            error = directError;
            memoryFailed_ = outOfMemory;
            return direct_ != nullptr;
        }
        if (!reader_->Rewind(error))
            return false;
    }
    return true;
#endif
}

std::vector<std::pair<std::string, std::string>> DibSource::DocumentInfo() const {
#ifndef _WIN32
    if (reader_)
        return reader_->DocumentInfo();
#endif
    return {};
}

int DibSource::PageCount() const {
#ifndef _WIN32
    if (reader_)
        return reader_->PageCount();
#endif
    return 1;
}

bool DibSource::Next(HGLOBAL& dib, std::string& description, std::string& error) {
    error.clear();
    description.clear();
    dib = nullptr;
    memoryFailed_ = false;
    if (direct_ != nullptr || directDone_) {
        if (directDone_)
            return false;
        // From here the block is the caller's to free. The next call finds directDone_ set and
        // returns false with an empty error, which means the end.
        directDone_ = true;
        nature_ = PageNature();
        dib = direct_;
        direct_ = nullptr;
        if (dpi_ > 0)
            SetDibDpi(dib, dpi_);
        return true;
    }
#ifdef _WIN32
    return false;
#else
    if (!reader_)
        return false;
    Page page;
    if (!reader_->ReadPage(page, error)) {
        memoryFailed_ = reader_->MemoryFailed();
        return false;
    }
    // The replacement comes before the nature is noted and the DIB is made, so both see it: with a
    // resolution of 300 set, a page that stated none counts as having stated one.
    if (dpi_ > 0)
        page.xDpi = page.yDpi = dpi_;
    nature_ = page.nature;
    nature_.bilevel = page.bilevel;
    nature_.resolutionStated = page.xDpi > 0 && page.yDpi > 0;
    description = DescriptionOf(page);
    // The page is moved from here, so its nature and description had to be taken above.
    dib = DibOfPage(std::move(page), error, &memoryFailed_);
    if (dib == nullptr)
        error = path_ + ": " + error;
    return dib != nullptr;
#endif
}

bool DibSource::NextHeader(DibHeader& page, std::string& description, std::string& error) {
    error.clear();
    description.clear();
    memoryFailed_ = false;
    if (headerPending_ || directDone_) {
        if (directDone_)
            return false;
        directDone_ = true;
        headerPending_ = false;
        page = header_;
        return true;
    }
#ifdef _WIN32
    return false;
#else
    Page described;
    // Without a reader this is the end: false with error left empty.
    if (!reader_ || !reader_->ReadHeader(described, error)) {
        memoryFailed_ = reader_ && reader_->MemoryFailed();
        return false;
    }
    description = DescriptionOf(described);
    // As DibOfPage makes the page's packed DIB.
    BITMAPINFOHEADER& h = page.header;
    h = BITMAPINFOHEADER();
    h.biSize = sizeof h;
    h.biWidth = described.width;
    h.biHeight = described.height;
    h.biPlanes = 1;
    // One channel gives 8 bits with a 256-entry colour table, anything else 24 bits with no table.
    // Bits, biClrUsed and type must agree, and must change together with DibOfPage.
    h.biBitCount = described.channels == 1 ? 8 : 24;
    h.biXPelsPerMeter = PelsPerMeterOfPageDpi(described.xDpi);
    h.biYPelsPerMeter = PelsPerMeterOfPageDpi(described.yDpi);
    h.biClrUsed = described.channels == 1 ? 256 : 0;
    page.type = described.channels == 1 ? IT_GRAY256 : IT_RGB24;
    return true;
#endif
}

bool DibSource::Skip(std::string& error) {
    error.clear();
    memoryFailed_ = false;
    if (direct_ != nullptr || directDone_) {
        if (directDone_)
            return false;
        directDone_ = true;
        // Open has already read the whole BMP, so passing over it means freeing the block that
        // Next would have given away.
        GlobalFree(direct_);
        direct_ = nullptr;
        return true;
    }
#ifdef _WIN32
    return false;
#else
    if (!reader_)
        return false;
    bool skipped = reader_->SkipPage(error);
    memoryFailed_ = reader_->MemoryFailed();
    return skipped;
#endif
}
