#include "page_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "lumivo/formats/page_reader.h"
#include "lumivo/formats/page_writer.h"
#include "library_failure.h"
#include "lumivo/bmp_file.h"
#include "page_dib.h"

namespace {

constexpr int kDefaultDpi = 96;

// Whether the file begins as a BMP file does.
bool StartsAsBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, sizeof magic) && magic[0] == 'B' && magic[1] == 'M';
}

// Whole dots per inch of a stated resolution, the library's default for none.
int WholeDpi(double dpi) {
    if (!(dpi > 0))
        return kDefaultDpi;
    return dpi >= 32767 ? 32767 : std::max(1, static_cast<int>(std::floor(dpi + 0.5)));
}

HGLOBAL DibOfPage(const Page& page) {
    PageFormat format;
    format.width = page.width;
    format.height = page.height;
    format.channels = page.channels;
    format.xDpi = WholeDpi(page.xDpi);
    format.yDpi = WholeDpi(page.yDpi);
    return PackedDibOfPage(format, page.pixels.data());
}

Page PageOfDib(HGLOBAL dib) {
    PageFormat format = FormatOfPackedDib(dib);
    Page page;
    page.width = static_cast<int>(format.width);
    page.height = static_cast<int>(format.height);
    page.channels = format.channels;
    page.xDpi = format.xDpi;
    page.yDpi = format.yDpi;
    page.pixels.resize(page.RowBytes() * static_cast<size_t>(page.height));
    CopyPixelsOfPackedDib(dib, page.pixels.data());
    return page;
}

} // namespace

PageFileSource::PageFileSource(const std::string& path) : path_(path) {
    std::string error;
    if (StartsAsBmp(path)) {
        bmp_ = ReadBmpFile(path, error);
        if (bmp_ == nullptr)
            throw LibraryFailure(FailureKind::Read, error);
        count_ = 1;
        return;
    }
    reader_ = std::make_unique<PageReader>();
    if (!reader_->Open(path, error))
        throw LibraryFailure(FailureKind::Read, error);
    count_ = reader_->PageCount();
}

PageFileSource::~PageFileSource() {
    if (bmp_ != nullptr)
        GlobalFree(bmp_);
}

HGLOBAL PageFileSource::Next() {
    if (next_ >= count_)
        return nullptr;
    ++next_;
    if (!reader_) {
        HGLOBAL dib = bmp_;
        bmp_ = nullptr;
        return dib;
    }
    std::string error;
    Page page;
    if (!reader_->ReadPage(page, error))
        throw LibraryFailure(FailureKind::Read,
                             error.empty() ? path_ + ": fewer pages than it states" : error);
    return DibOfPage(page);
}

void PageFileSource::SkipTo(int index) {
    if (index >= count_)
        throw LibraryFailure(FailureKind::Read,
                             path_ + " has no page " + std::to_string(index + 1));
    std::string error;
    for (; next_ < index; ++next_)
        if (!reader_->SkipPage(error))
            throw LibraryFailure(FailureKind::Read,
                                 error.empty() ? path_ + ": fewer pages than it states" : error);
}

void WritePageFile(const std::string& path, const std::vector<HGLOBAL>& pages,
                   const std::string& formatOf) {
    FileFormat format = FormatOfPath(formatOf);
    std::string error;
    if (format == FileFormat::Bmp && pages.size() == 1) {
        if (!WriteBmpFile(path, pages[0], error))
            throw LibraryFailure(FailureKind::Write, error);
        return;
    }
    PageWriter writer;
    if (!writer.Open(path, format, WriteOptions(), error))
        throw LibraryFailure(FailureKind::Write, error);
    for (HGLOBAL dib : pages)
        if (!writer.WritePage(PageOfDib(dib), error))
            throw LibraryFailure(FailureKind::Write, error);
    if (!writer.Commit(error))
        throw LibraryFailure(FailureKind::Write, error);
}
