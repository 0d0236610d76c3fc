// Page files as the command line reads and writes them, handed over as the
// packed DIBs the library exchanges (the command line's own DibSource and
// DibSink: a BMP the library takes goes to it as it is, every other page is
// converted to 8-bit grey or 24-bit colour). Every failure throws
// LibraryFailure (Read or Write) with the file's name and the reason.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pagefiles/dib_source.h"
#include "platform/win32.h"

// The pages of one file, one at a time.
class PageFileSource {
public:
    explicit PageFileSource(const std::string& path);

    int PageCount() const { return source_.PageCount(); }
    // The next page as a new packed DIB the caller frees; null after the last.
    HGLOBAL Next();
    // Passes over pages until page index (from 0) is the next one.
    void SkipTo(int index);
    // The document's information entries (a PDF's), for its output.
    std::vector<std::pair<std::string, std::string>> DocumentInfo() const {
        return source_.DocumentInfo();
    }
    // The quality of the last page when it came as JPEG data in a PDF, else 0.
    int LastJpegQuality() const { return source_.LastJpegQuality(); }

private:
    std::string path_;
    DibSource source_;
    int next_ = 0;
};

// Writes packed DIBs as one file in the format that formatOf's extension
// names (formatOf may differ from path, as a temporary name does). Only a
// TIFF or a PDF holds more than one page. The file appears whole or not at
// all. A PDF keeps documentInfo, and a page of jpegQuality (not 0) as JPEG.
void WritePageFile(const std::string& path, const std::vector<HGLOBAL>& pages,
                   const std::string& formatOf,
                   const std::vector<std::pair<std::string, std::string>>& documentInfo = {},
                   int jpegQuality = 0);
