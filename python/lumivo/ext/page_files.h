// Page files as the command line reads and writes them, handed over as the
// packed DIBs the library exchanges (the command line's own DibSource and
// DibSink: a BMP the library takes goes to it as it is, every other page is
// converted to 8-bit grey or 24-bit colour). Every failure throws
// LibraryFailure (Read or Write) with the file's name and the reason.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pagefiles/dib_sink.h"
#include "pagefiles/dib_source.h"
#include "platform/win32.h"

// The pages of one file, one at a time.
class PageFileSource {
public:
    // dpi: the resolution every page is given (0: the file's own).
    explicit PageFileSource(const std::string& path, double dpi = 0);

    int PageCount() const { return source_.PageCount(); }
    // The next page as a new packed DIB the caller frees; null after the last.
    HGLOBAL Next();
    // Passes over pages until page index (from 0) is the next one.
    void SkipTo(int index);
    // The document's information entries (a PDF's), for its output.
    std::vector<std::pair<std::string, std::string>> DocumentInfo() const {
        return source_.DocumentInfo();
    }
    // What the page Next handed out last was in its file (pagefiles/page_nature.h).
    const PageNature& Nature() const { return source_.Nature(); }

private:
    std::string path_;
    DibSource source_;
    int next_ = 0;
};

// Packed DIBs written one at a time as one file in the format that
// formatOf's extension names (formatOf may differ from path, as a temporary
// name does), or that format names ("tiff", "png"...) when it is not empty.
// Only a TIFF or a PDF holds more than one page; a PDF keeps documentInfo.
// The file appears whole at Commit, or not at all.
class PageFileSink {
public:
    // first: what the first page was in its input (pagefiles/page_nature.h).
    PageFileSink(const std::string& path, const std::string& formatOf,
                 const std::string& format = std::string(), const PageNature& first = PageNature(),
                 const std::vector<std::pair<std::string, std::string>>& documentInfo = {});
    // The page stays the caller's; nature: what it was in its input, written
    // back in kind as the command line does.
    void Write(HGLOBAL dib, const PageNature& nature = PageNature());
    void Commit();
    int Pages() const { return pages_; }

private:
    DibSink sink_;
    int pages_ = 0;
};

// The format name of a name as a user types it ("tif" is "tiff"); empty
// for a name that is none.
std::string FormatNamed(const std::string& name);
