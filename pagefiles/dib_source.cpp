#include "pagefiles/dib_source.h"

#include <cstring>

#include "pagefiles/bmp_file.h"
#include "image/dib_image.h"
#ifndef _WIN32
#include "pagefiles/dib_page.h"
#include "pagefiles/page_reader.h"
#endif

int LibraryTypeOf(HGLOBAL dib) {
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
    return type == IT_RGB24 || type == IT_GRAY256;
}

namespace {

// Sets both resolutions of a packed DIB to whole dots per inch.
void SetDibDpi(HGLOBAL dib, double dpi) {
    BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (header == nullptr)
        return;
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
#endif

} // namespace

DibSource::DibSource() = default;

DibSource::~DibSource() {
    if (direct_ != nullptr)
        GlobalFree(direct_);
}

bool DibSource::Open(const std::string& path, std::string& error) {
    path_ = path;
#ifdef _WIN32
    format_ = "bmp";
    direct_ = ReadBmpFile(path, error);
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
        std::string directError;
        bool outOfMemory = false;
        direct_ = ReadBmpStream(reader_->Stream(), path, directError, &outOfMemory, TakenAsItIs);
        if (outOfMemory || direct_ != nullptr) {
            reader_.reset();
            error = directError;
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
    lastJpegQuality_ = 0;
    if (direct_ != nullptr || directDone_) {
        if (directDone_)
            return false;
        directDone_ = true;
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
    if (!reader_->ReadPage(page, error))
        return false;
    if (dpi_ > 0)
        page.xDpi = page.yDpi = dpi_;
    if (reader_->Format() == FileFormat::Pdf)
        lastJpegQuality_ = page.jpegQuality;
    description = page.source;
    if (page.converted)
        description += page.channels == 1 ? ", as 8-bit grey" : ", as 24-bit colour";
    dib = DibOfPage(page, error);
    if (dib == nullptr)
        error = path_ + ": " + error;
    return dib != nullptr;
#endif
}

bool DibSource::Skip(std::string& error) {
    error.clear();
    if (direct_ != nullptr || directDone_) {
        if (directDone_)
            return false;
        directDone_ = true;
        GlobalFree(direct_);
        direct_ = nullptr;
        return true;
    }
#ifdef _WIN32
    return false;
#else
    return reader_ && reader_->SkipPage(error);
#endif
}
