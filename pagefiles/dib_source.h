// The pages of an input file, one at a time, as packed DIBs for the library.
// A BMP the library takes as it is goes straight into the page's global
// block; on the Linux build every other file goes through the page formats
// and is converted to 8-bit grey or 24-bit colour.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagefiles/page_nature.h"
#include "platform/win32.h"

class PageReader;

// What a page's packed DIB would hold besides its rows: the header the
// library would get, and the type it would see the page as.
struct DibHeader {
    BITMAPINFOHEADER header = {};
    int type = 0;
};

class DibSource {
public:
    DibSource();
    ~DibSource();

    // "-" is standard input. False with "path: reason" in error. With
    // headersOnly the pages are only described (NextHeader): no page's rows
    // are decoded or read.
    bool Open(const std::string& path, std::string& error, bool headersOnly = false);
    int PageCount() const;
    // The format's short name ("bmp", "tiff").
    const std::string& FormatName() const { return format_; }

    // The next page as a new block the caller frees. False at the end (error
    // empty) or with a reason. description: what the file held and how it
    // was converted ("1-bit bilevel, Group 4, as 8-bit grey").
    bool Next(HGLOBAL& dib, std::string& description, std::string& error);
    // The next page's header as Next would hand the page out, without its
    // rows (a source opened with headersOnly). False at the end (error empty)
    // or with a reason.
    bool NextHeader(DibHeader& page, std::string& description, std::string& error);
    // Passes over the next page without handing it out, and without decoding
    // it where the format can (the pages of a TIFF). False at the end (error
    // empty) or with a reason.
    bool Skip(std::string& error);

    // Replaces the resolution of every page (0: keep the file's), and is the
    // resolution PDF pages that are not one image are rendered at (0: 300).
    // Set before Open.
    void SetDpi(double dpi) { dpi_ = dpi; }

    // The document's information entries (a PDF's title, author, dates).
    std::vector<std::pair<std::string, std::string>> DocumentInfo() const;
    // What the page last handed out was in its file, for writing its result
    // back in kind (a BMP the library takes as it is: nothing to keep).
    const PageNature& Nature() const { return nature_; }
    // Whether the last Open, Next or Skip failed for want of memory, the page
    // itself being within the library's limit.
    bool MemoryFailed() const { return memoryFailed_; }

private:
    std::string path_;
    std::string format_;
    HGLOBAL direct_ = nullptr; // a BMP read as it is, until handed out
    bool directDone_ = false;
    bool headersOnly_ = false;
    bool headerPending_ = false; // headers only: a BMP taken as it is, not yet described
    DibHeader header_;
#ifndef _WIN32
    std::unique_ptr<PageReader> reader_;
#endif
    double dpi_ = 0;
    PageNature nature_;
    bool memoryFailed_ = false;
};

// The library's image type for a packed DIB, as the entry points classify it
// (IT_UNKNOWN when the library cannot read it).
int LibraryTypeOf(HGLOBAL dib);

// Whether the library corrects DIBs of that type (24-bit colour, 8-bit grey).
bool LibraryTakes(int type);
