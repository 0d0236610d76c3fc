// Reads the pages of a BMP, TIFF, PNG, JPEG, PNM or PDF file one at a time, told
// apart by their first bytes, each as 8-bit grey or 24-bit colour.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagefiles/file_format.h"
#include "pagefiles/page.h"

class PageDecoder;

class PageReader {
public:
    PageReader();
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Opens path ("-" standard input). False with "path: reason" in error.
    bool Open(const std::string& path, std::string& error);
    FileFormat Format() const { return format_; }
    int PageCount() const;
    // The resolution PDF pages that are not one image are rendered at (0: 300
    // dpi); set before Open.
    void SetRenderDpi(double dpi) { renderDpi_ = dpi; }
    // The document's information entries (a PDF's title, author, dates).
    std::vector<std::pair<std::string, std::string>> DocumentInfo() const;

    // The next page. False at the end (error left empty) or with
    // "path: reason" (page N: for a later page of a TIFF) in error.
    bool ReadPage(Page& page, std::string& error);
    // The next page as ReadPage would read it, described without its rows
    // (none allocated or decoded): from then on the reader only describes.
    bool ReadHeader(Page& page, std::string& error);
    // Passes over the next page as ReadPage would read it, without decoding
    // it where the format can (the pages of a TIFF).
    bool SkipPage(std::string& error);
    // Whether the last ReadPage or SkipPage failed for want of memory (the
    // page itself within the library's limit).
    bool MemoryFailed() const { return memoryFailed_; }

    void Close();

    // The open file, for a reader that takes it as it stands (a BMP's packed
    // DIB); Rewind puts it back at its start for the pages. Rewind is false
    // with "path: reason" in error.
    FILE* Stream() const { return file_; }
    bool Rewind(std::string& error);

private:
    // Runs step on the decoder, counting the page and naming the file (and
    // the page of a TIFF) in error when it fails.
    bool Advance(const std::function<bool(std::string&)>& step, std::string& error);

    std::string path_;
    FileFormat format_ = FileFormat::Unknown;
    FILE* file_ = nullptr;
    std::vector<unsigned char> memory_; // standard input, read whole
    std::unique_ptr<PageDecoder> decoder_;
    int pagesRead_ = 0;
    double renderDpi_ = 0;
    bool memoryFailed_ = false;
};
