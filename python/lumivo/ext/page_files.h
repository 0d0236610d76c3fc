// Page files as the command line reads and writes them, handed over as the
// packed DIBs the library exchanges. A BMP file is its packed DIB behind a
// 14-byte header and goes to and from the library as it is; the other formats
// (TIFF with its pages, PNG, JPEG, PNM) become 8-bit grey or 24-bit colour
// pages on the way in and are written from the library's result on the way
// out. Every failure throws LibraryFailure (Read or Write) with the file's
// name and the reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

class PageReader;

// The pages of one file, one at a time.
class PageFileSource {
public:
    explicit PageFileSource(const std::string& path);
    ~PageFileSource();
    PageFileSource(const PageFileSource&) = delete;
    PageFileSource& operator=(const PageFileSource&) = delete;

    int PageCount() const { return count_; }
    // The next page as a new packed DIB the caller frees; null after the last.
    HGLOBAL Next();
    // Passes over pages until page index (from 0) is the next one.
    void SkipTo(int index);

private:
    std::string path_;
    std::unique_ptr<PageReader> reader_; // null for a BMP file
    HGLOBAL bmp_ = nullptr;              // a BMP file's packed DIB until it is taken
    int count_ = 0;
    int next_ = 0;
};

// Writes packed DIBs as one file in the format that formatOf's extension
// names (formatOf may differ from path, as a temporary name does). Only a
// TIFF holds more than one page. The file appears whole or not at all.
void WritePageFile(const std::string& path, const std::vector<HGLOBAL>& pages,
                   const std::string& formatOf);
