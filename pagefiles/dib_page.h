// The one crossing between pages held by a host and the library's packed
// DIBs: 8-bit grey with its grey table or 24-bit colour, rows bottom-up. A
// host's rows (the formats' pages, Python's arrays) are packed grey or R, G,
// B bytes, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pagefiles/page.h"
#include "pagefiles/page_limit.h"
#include "platform/win32.h"

// The pixels per metre of a page's resolution in the DIB: whole dots per
// inch, 0 for none or one out of range.
LONG PelsPerMeterOfPageDpi(double dpi);

// A new movable global block holding a packed DIB of width x height pixels,
// grey (channels 1) or colour (3), its resolution in whole dots per inch,
// each row filled from row(y), y counted from the top, the bottom row first
// (the DIB's order); null with a reason in
// error, and outOfMemory (when given) set when the block could not be had.
// reuse, when given, is an unlocked movable block (now DibOfRows's): of
// exactly DibBlockBytesOfPage it is filled and returned instead of a new
// one; otherwise it is freed.
HGLOBAL DibOfRows(int width, int height, int channels, double xDpi, double yDpi,
                  const std::function<const uint8_t*(int y)>& row, std::string& error,
                  bool* outOfMemory = nullptr, HGLOBAL reuse = nullptr);

// The bytes of the block DibOfRows makes for a page: its packed DIB
// (DibBytesOfPage) and the room for the library's working copy on it, where
// the host hands the block over; ~0 for a page of no size.
unsigned long long DibBlockBytesOfPage(int width, int height, int channels);

// The same of a page.
HGLOBAL DibOfPage(const Page& page, std::string& error, bool* outOfMemory = nullptr);
// The same of a page the caller gives up: the memory of its rows goes back
// to the system as they cross, so that the page and its packed DIB are not
// held whole at once. The page's pixels are not to be read afterwards.
HGLOBAL DibOfPage(Page&& page, std::string& error, bool* outOfMemory = nullptr);

// The rows of a packed DIB of 8 or 24 bits as a host's rows (an 8-bit DIB
// whose table is not grey becomes colour).
class DibRows {
public:
    // Reads the header of the DIB at dib (size bytes, which must stay there
    // while rows are copied). False with a reason in error.
    bool Open(const unsigned char* dib, size_t size, std::string& error);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Channels() const { return grey_ ? 1 : 3; }
    // The resolution the header states, in whole dots per inch.
    int XDpi() const;
    int YDpi() const;

    // Copies row y (from the top) to out, Width() * Channels() bytes.
    void CopyRow(int y, uint8_t* out) const;

private:
    BITMAPINFOHEADER header_ = {};
    const RGBQUAD* table_ = nullptr;
    const unsigned char* rows_ = nullptr;
    unsigned long long colours_ = 0;
    unsigned long long stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool grey_ = false;
    bool ramp_ = false; // grey with the table 0, 1, ... 255
};

// The page a packed DIB of 8 or 24 bits holds. False with a reason in error.
bool PageOfDib(HGLOBAL dib, Page& page, std::string& error);
