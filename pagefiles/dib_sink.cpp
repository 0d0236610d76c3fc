/*
 * Writes pages handed over as packed DIBs to one output. Open chooses the route, Write adds a page
 * and Commit finishes the output; Discard, which the destructor also runs, drops what was not
 * committed. The Windows build streams a single BMP into a partial file, while the other build
 * holds either an OutputFile, for a BMP taken straight from the DIB, or a PageWriter for the rest.
 * diskFailed_ records whether a failure came from the disk or from the request or page.
 */
#include "pagefiles/dib_sink.h"

#include <cerrno>
#include <cstring>

#include "pagefiles/bmp_file.h"
#include "pagefiles/output_failure.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "pagefiles/dib_page.h"
#include "pagefiles/output_file.h"
#include "pagefiles/page_writer.h"
#endif

DibSink::DibSink() = default;

DibSink::~DibSink() {
    Discard();
}

#ifdef _WIN32

// The Windows build writes BMP files only, through a ".part" file renamed
// over the output once it is complete.
bool DibSink::Open(const std::string& path, const SinkOptions& options, const std::string&,
                   std::string& error, const PageNature&) {
    path_ = path;
    size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // A named format wins over the extension, so bmp with a path ending in .png is accepted.
    if ((!options.format.empty() && options.format != "bmp") || options.bilevel ||
        (options.format.empty() && extension != ".bmp" && extension != ".dib")) {
        error = path + ": the Windows build writes BMP files only";
        return false;
    }
    if (options.noClobber) {
        if (FILE* existing = std::fopen(path.c_str(), "rb")) {
            std::fclose(existing);
            error = path + ": " + std::strerror(EEXIST);
            return false;
        }
    }
    partial_ = path + ".part";
    stream_ = std::fopen(partial_.c_str(), "wb");
    if (stream_ == nullptr) {
        int saved = errno;
        diskFailed_ = IsNoSpace(saved) || saved == EROFS || saved == EIO;
        error = diskFailed_ ? OutputFailure(path, saved) : path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

bool DibSink::Write(HGLOBAL dib, std::string& error, const PageNature&) {
    // The count rises before the write, so a failed write cannot be repeated on the same sink.
    if (pages_++ > 0) {
        error = path_ + ": a BMP file holds one page";
        return false;
    }
    int writeError = 0;
    if (!WriteBmpStream(stream_, dib, error, &writeError)) {
        diskFailed_ = writeError != 0;
        error = diskFailed_ ? OutputFailure(path_, writeError) : path_ + ": " + error;
        return false;
    }
    return true;
}

bool DibSink::Commit(std::string& error) {
    // Cleared so that a failure that sets no errno, such as a stream that was never opened, is
    // reported as EIO and not as some earlier error.
    errno = 0;
    bool ok = stream_ != nullptr && std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok) {
        // On Windows rename does not replace an existing file, so the old output goes first, and
        // only once fclose has written out the new one without failure.
        std::remove(path_.c_str());
        ok = std::rename(partial_.c_str(), path_.c_str()) == 0;
    }
    if (!ok) {
        diskFailed_ = true;
        error = OutputFailure(path_, errno != 0 ? errno : EIO);
        Discard();
    }
    // With the name gone, the destructor's Discard has nothing left to remove.
    partial_.clear();
    return ok;
}

void DibSink::Discard() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!partial_.empty())
        std::remove(partial_.c_str());
    partial_.clear();
}

#else

bool DibSink::Open(const std::string& path, const SinkOptions& options,
                   const std::string& inputFormat, std::string& error, const PageNature& first) {
    Discard();
    path_ = path == "-" ? "standard output" : path;
    pages_ = 0;
    FileFormat format = options.format.empty() ? FormatOfPath(path) : FormatOfName(options.format);
    // Standard output and devices have no extension to go by.
    struct stat st;
    // The input's format is a last resort for outputs that are not ordinary files. A regular or
    // new file with an unknown extension stays Unknown and goes to the PageWriter as such.
    if (format == FileFormat::Unknown &&
        (path == "-" ||
         (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))))
        format = FormatOfName(inputFormat);
    // The direct route passes on the DIB alone, without the page's nature. A bilevel page or one
    // of unstated resolution therefore takes the PageWriter, where Write can mark the page and
    // clear its resolution.
    if (format == FileFormat::Bmp && !options.bilevel && !first.bilevel && first.resolutionStated) {
        bmp_ = std::make_unique<OutputFile>();
        bool opened = bmp_->Open(path, options.noClobber, error);
        diskFailed_ = bmp_->Failure() != 0;
        return opened;
    }
    WriteOptions write;
    write.bilevel = options.bilevel;
    write.jpegQuality = options.quality;
    write.noClobber = options.noClobber;
    write.documentInfo = options.documentInfo;
    writer_ = std::make_unique<PageWriter>();
    bool opened = writer_->Open(path, format, write, error);
    diskFailed_ = writer_->DiskFailed();
    return opened;
}

bool DibSink::Write(HGLOBAL dib, std::string& error, const PageNature& nature) {
    if (bmp_) {
        if (pages_++ > 0) {
            error = path_ + ": a BMP file holds one page; write a TIFF for several";
            return false;
        }
        if (!WriteBmpStream(bmp_->Stream(), dib, error)) {
            diskFailed_ = bmp_->Failure() != 0;
            error = diskFailed_ ? OutputFailure(path_, bmp_->Failure()) : path_ + ": " + error;
            return false;
        }
        return true;
    }
    if (!writer_) {
        error = path_ + ": not open";
        return false;
    }
    Page page;
    if (!PageOfDib(dib, page, error)) {
        error = path_ + ": " + error;
        return false;
    }
    page.nature = nature;
    page.bilevel = nature.bilevel;
    // Drops whatever figure the DIB's header gave, so that it does not pass for one the page
    // stated.
    if (!nature.resolutionStated)
        page.xDpi = page.yDpi = 0;
    ++pages_;
    bool written = writer_->WritePage(page, error);
    diskFailed_ = !written && writer_->DiskFailed();
    return written;
}

bool DibSink::Commit(std::string& error) {
    bool ok = bmp_ ? bmp_->Commit(error) : (writer_ && writer_->Commit(error));
    // Asked before the resets below, which destroy the objects that know the cause.
    if (!ok)
        diskFailed_ = bmp_ ? bmp_->Failure() != 0 : writer_ && writer_->DiskFailed();
    bmp_.reset();
    writer_.reset();
    return ok;
}

void DibSink::Discard() {
    if (bmp_)
        bmp_->Discard();
    if (writer_)
        writer_->Discard();
    // With both empty, a second Discard, or one after Commit, does nothing.
    bmp_.reset();
    writer_.reset();
}

#endif
