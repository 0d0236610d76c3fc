#include "page_files.h"

#include "library_failure.h"
#include "pagefiles/dib_sink.h"
#include "pagefiles/file_format.h"

PageFileSource::PageFileSource(const std::string& path) : path_(path) {
    std::string error;
    if (!source_.Open(path, error))
        throw LibraryFailure(FailureKind::Read, error);
}

HGLOBAL PageFileSource::Next() {
    HGLOBAL dib = nullptr;
    std::string description, error;
    if (!source_.Next(dib, description, error)) {
        if (!error.empty())
            throw LibraryFailure(FailureKind::Read, error);
        return nullptr;
    }
    ++next_;
    return dib;
}

void PageFileSource::SkipTo(int index) {
    std::string error;
    for (; next_ < index; ++next_)
        if (!source_.Skip(error))
            throw LibraryFailure(FailureKind::Read,
                                 error.empty() ? path_ + " has no page " + std::to_string(index + 1)
                                               : error);
}

void WritePageFile(const std::string& path, const std::vector<HGLOBAL>& pages,
                   const std::string& formatOf,
                   const std::vector<std::pair<std::string, std::string>>& documentInfo,
                   int jpegQuality) {
    SinkOptions options;
    options.documentInfo = documentInfo;
    FileFormat format = FormatOfPath(formatOf);
    if (format == FileFormat::Unknown)
        throw LibraryFailure(FailureKind::Write,
                             formatOf + ": no format for this name (use .tif, .png, .jpg, .pnm, "
                                        ".bmp or .pdf)");
    options.format = FormatName(format);
    DibSink sink;
    std::string error;
    if (!sink.Open(path, options, options.format, error))
        throw LibraryFailure(FailureKind::Write, error);
    for (HGLOBAL dib : pages) {
        sink.SetJpegQuality(jpegQuality);
        if (!sink.Write(dib, error))
            throw LibraryFailure(FailureKind::Write, error);
    }
    if (!sink.Commit(error))
        throw LibraryFailure(FailureKind::Write, error);
}
