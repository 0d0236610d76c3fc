/*
 * Opens a page file or standard input, picks a decoder by the first bytes of the data, and steps
 * through the pages. Open must succeed before pages can be had; reading, describing and skipping a
 * page then all go through Advance, which counts pages and words errors. The reader owns the
 * stream and the decoder borrows it, so Close also serves as the clean-up of a failed Open.
 */
#include "pagefiles/page_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

} // namespace

PageReader::PageReader() = default;

PageReader::~PageReader() {
    Close();
}

void PageReader::Close() {
    // The order matters: the decoder holds the stream, and for standard input the stream reads
    // from memory_, so each goes before what it rests on.
    decoder_.reset();
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    memory_.clear();
    format_ = FileFormat::Unknown;
    pagesRead_ = 0;
}

int PageReader::PageCount() const {
    return decoder_ ? decoder_->PageCount() : 0;
}

std::vector<std::pair<std::string, std::string>> PageReader::DocumentInfo() const {
    return decoder_ ? decoder_->DocumentInfo() : std::vector<std::pair<std::string, std::string>>();
}

bool PageReader::Open(const std::string& path, std::string& error) {
    Close();
    path_ = path == "-" ? "standard input" : path;
    if (path == "-") {
        // Standard input may be a pipe; the decoders want to seek.
        unsigned char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
            memory_.insert(memory_.end(), chunk, chunk + n);
        if (std::ferror(stdin)) {
            error = Reason(path_, errno);
            return false;
        }
        // The stream works on memory_ itself, so the vector must not change until the stream is
        // closed.
        file_ = memory_.empty() ? nullptr : fmemopen(memory_.data(), memory_.size(), "rb");
        if (file_ == nullptr) {
            error = path_ + ": empty input";
            return false;
        }
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            error = Reason(path, errno);
            return false;
        }
    }
    unsigned char head[8] = {};
    size_t got = std::fread(head, 1, sizeof head, file_);
    // Taken at once, before the seek below can overwrite errno. A file shorter than eight bytes is
    // no error here; got tells how many bytes count.
    int readError = std::ferror(file_) ? errno : 0;
    if (readError != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        error = Reason(path_, readError != 0 ? readError : errno);
        Close();
        return false;
    }
    format_ = FormatOfSignature(head, got);
    std::string reason;
    switch (format_) {
    case FileFormat::Bmp:
        decoder_ = OpenBmpDecoder(file_, reason);
        break;
    case FileFormat::Tiff:
        decoder_ = OpenTiffDecoder(file_, reason);
        break;
    case FileFormat::Png:
        decoder_ = OpenPngDecoder(file_, reason);
        break;
    case FileFormat::Jpeg:
        decoder_ = OpenJpegDecoder(file_, reason);
        break;
    case FileFormat::Pnm:
        decoder_ = OpenPnmDecoder(file_, reason);
        break;
    case FileFormat::Pdf:
        decoder_ = OpenPdfDecoder(file_, renderDpi_, reason);
        break;
    case FileFormat::Unknown:
        reason = got == 0 ? "empty file" : "not a BMP, TIFF, PNG, JPEG, PNM or PDF file";
        break;
    }
    if (!decoder_) {
        error = path_ + ": " + reason;
        Close();
        return false;
    }
    return true;
}

bool PageReader::Rewind(std::string& error) {
    if (file_ != nullptr && std::fseek(file_, 0, SEEK_SET) == 0)
        return true;
    error = Reason(path_, errno);
    return false;
}

bool PageReader::ReadPage(Page& page, std::string& error) {
    page = Page();
    return Advance(
        [&](std::string& reason) {
            if (!decoder_->Next(page, reason))
                return false;
            // Every row is there, also those a format leaves unwritten.
            GrowPage(page, page.height);
            return true;
        },
        error);
}

bool PageReader::ReadHeader(Page& page, std::string& error) {
    page = Page();
    // The decoder has no way back from this mode, so a ReadPage after it gets no decoded rows
    // until Open makes a new decoder.
    if (decoder_)
        decoder_->SetHeadersOnly();
    return Advance([&](std::string& reason) { return decoder_->Next(page, reason); }, error);
}

bool PageReader::SkipPage(std::string& error) {
    return Advance([&](std::string& reason) { return decoder_->Skip(reason); }, error);
}

// Runs one step and turns its outcome into the reader's result. False with an empty error means
// the end of the pages or no open file; a step that failed leaves its reason. Running out of
// memory is caught here and also noted in memoryFailed_, so callers can tell it from a bad file.
bool PageReader::Advance(const std::function<bool(std::string&)>& step, std::string& error) {
    error.clear();
    memoryFailed_ = false;
    if (!decoder_)
        return false;
    std::string reason;
    bool read = false;
    try {
        read = step(reason);
    } catch (const std::bad_alloc&) {
        reason = "not enough memory for the page";
        memoryFailed_ = true;
    }
    if (read) {
        ++pagesRead_;
        return true;
    }
    if (!reason.empty()) {
        error = path_ + ": ";
        // Skipped pages and headers count as read, so after two of them a failure is reported as
        // page 3. The number is left out for a file of one page.
        if (decoder_->PageCount() > 1)
            error += "page " + std::to_string(pagesRead_ + 1) + ": ";
        error += reason;
    }
    return false;
}
