#include "pagefiles/dib_sink.h"

#include <cerrno>
#include <cstring>

#include "pagefiles/bmp_file.h"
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
                   std::string& error) {
    path_ = path;
    size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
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
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool DibSink::Write(HGLOBAL dib, std::string& error) {
    if (pages_++ > 0) {
        error = path_ + ": a BMP file holds one page";
        return false;
    }
    if (!WriteBmpStream(stream_, dib, error)) {
        error = path_ + ": " + error;
        return false;
    }
    return true;
}

bool DibSink::Commit(std::string& error) {
    bool ok = stream_ != nullptr && std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok) {
        std::remove(path_.c_str());
        ok = std::rename(partial_.c_str(), path_.c_str()) == 0;
    }
    if (!ok) {
        error = path_ + ": " + std::strerror(errno);
        Discard();
    }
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
                   const std::string& inputFormat, std::string& error) {
    Discard();
    path_ = path == "-" ? "standard output" : path;
    pages_ = 0;
    FileFormat format = options.format.empty() ? FormatOfPath(path) : FormatOfName(options.format);
    // Standard output and devices have no extension to go by.
    struct stat st;
    if (format == FileFormat::Unknown &&
        (path == "-" ||
         (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))))
        format = FormatOfName(inputFormat);
    if (format == FileFormat::Bmp && !options.bilevel) {
        bmp_ = std::make_unique<OutputFile>();
        return bmp_->Open(path, options.noClobber, error);
    }
    WriteOptions write;
    write.bilevel = options.bilevel;
    write.jpegQuality = options.quality;
    write.noClobber = options.noClobber;
    write.documentInfo = options.documentInfo;
    writer_ = std::make_unique<PageWriter>();
    return writer_->Open(path, format, write, error);
}

bool DibSink::Write(HGLOBAL dib, std::string& error) {
    if (bmp_) {
        if (pages_++ > 0) {
            error = path_ + ": a BMP file holds one page; write a TIFF for several";
            return false;
        }
        if (!WriteBmpStream(bmp_->Stream(), dib, error)) {
            error = path_ + ": " + error;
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
    ++pages_;
    page.jpegQuality = jpegQuality_;
    jpegQuality_ = 0;
    return writer_->WritePage(page, error);
}

bool DibSink::Commit(std::string& error) {
    bool ok = bmp_ ? bmp_->Commit(error) : (writer_ && writer_->Commit(error));
    bmp_.reset();
    writer_.reset();
    return ok;
}

void DibSink::Discard() {
    if (bmp_)
        bmp_->Discard();
    if (writer_)
        writer_->Discard();
    bmp_.reset();
    writer_.reset();
}

#endif
