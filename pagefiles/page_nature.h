// What a page was in its file, beyond its pixels, so that its result is
// written back in kind: one bit per pixel, its compression, the quality of
// its JPEG, its colour profile, and whether the file stated a resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PageNature {
    bool bilevel = false;         // the file held one bit per pixel
    uint16_t tiffCompression = 0; // the TIFF compression of the page; 0 for another format
    int jpegQuality = 0;          // estimated from the JPEG's tables (file or TIFF); 0 none
    std::vector<uint8_t> icc;     // the ICC profile; empty for none
    bool resolutionStated = true; // false: the file stated none (the library assumes 96)
    // A PDF page's JPEG stream as the file held it, and PixelsHash of the
    // page it decodes to: a page written to a PDF with these pixels still
    // takes the stream as it was instead of a new encoding. Null for none.
    std::shared_ptr<const std::string> jpegStream;
    uint64_t pixelsHash = 0;
};

struct Page;

// The quality (1 to 100) whose scaling of the usual luminance table gives a
// luminance table nearest this one (64 values in any order); 0 for none.
int JpegQualityOfTable(const uint16_t* table);
// The same of the first table in a run of JPEG segments (a TIFF's JPEG
// tables); 0 when they hold none.
int JpegQualityOfSegments(const uint8_t* bytes, size_t count);

// The orientation (1 to 8) an Exif block states ("Exif\0\0" and its TIFF
// structure, as a JPEG's APP1 holds it); 1 when it states none.
int ExifOrientation(const uint8_t* bytes, size_t count);
// A hash of the page's size, channels and pixels (64-bit FNV-1a), by which
// an unchanged page is known.
uint64_t PixelsHash(const Page& page);

// Turns and flips the page so that it stands as an Exif orientation says it
// is to be shown. False when there is no memory for the turned page.
bool OrientPage(Page& page, int orientation);

// Whether a profile describes pages of that many channels (grey 1, RGB 3).
bool IccFits(const std::vector<uint8_t>& icc, int channels);
