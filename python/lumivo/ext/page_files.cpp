/*
 * Wraps the command line's page reader and writer so that a failure they report as a false return
 * with an error text leaves as a LibraryFailure. A source is opened by its constructor; Next and
 * SkipTo then share one count of the pages passed. A sink settles its format before it opens,
 * takes pages one by one and ends with Commit.
 */
#include "page_files.h"

#include "library_failure.h"
#include "pagefiles/file_format.h"

PageFileSource::PageFileSource(const std::string& path, double dpi) : path_(path) {
    source_.SetDpi(dpi);
    std::string error;
    if (!source_.Open(path, error))
        throw LibraryFailure(FailureKind::Read, error);
}

HGLOBAL PageFileSource::Next() {
    HGLOBAL dib = nullptr;
    std::string description, error;
    if (!source_.Next(dib, description, error)) {
        // A false return without an error text is the plain end of the file.
        if (!error.empty())
            throw LibraryFailure(FailureKind::Read, error);
        return nullptr;
    }
    ++next_;
    return dib;
}

void PageFileSource::SkipTo(int index) {
    std::string error;
    // Goes forward only: with next_ at 3, SkipTo(5) passes over pages 3 and 4, and SkipTo(2) does
    // nothing.
    for (; next_ < index; ++next_)
        if (!source_.Skip(error))
            throw LibraryFailure(FailureKind::Read,
                                 error.empty() ? path_ + " has no page " + std::to_string(index + 1)
                                               : error);
}

PageFileSink::PageFileSink(const std::string& path, const std::string& formatOf,
                           const std::string& format, const PageNature& first,
                           const std::vector<std::pair<std::string, std::string>>& documentInfo) {
    SinkOptions options;
    options.documentInfo = documentInfo;
    FileFormat chosen = format.empty() ? FormatOfPath(formatOf) : FormatOfName(format);
    // Checked before Open, so a name without a known format fails before the sink is opened.
    if (chosen == FileFormat::Unknown)
        throw LibraryFailure(FailureKind::Write,
                             formatOf + ": no format for this name (use .tif, .png, .jpg, .pnm, "
                                        ".bmp or .pdf)");
    options.format = FormatName(chosen);
    std::string error;
    if (!sink_.Open(path, options, options.format, error, first))
        throw LibraryFailure(FailureKind::Write, error);
}

void PageFileSink::Write(HGLOBAL dib, const PageNature& nature) {
    std::string error;
    if (!sink_.Write(dib, error, nature))
        throw LibraryFailure(FailureKind::Write, error);
    ++pages_;
}

void PageFileSink::Commit() {
    std::string error;
    if (!sink_.Commit(error))
        throw LibraryFailure(FailureKind::Write, error);
}

std::string FormatNamed(const std::string& name) {
    FileFormat format = FormatOfName(name);
    return format == FileFormat::Unknown ? std::string() : FormatName(format);
}
