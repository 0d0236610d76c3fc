// The page file formats: telling them apart, naming them, choosing one for an
// output path.
#pragma once

#include <string>

enum class FileFormat { Unknown, Bmp, Tiff, Png, Jpeg, Pnm, Pdf };

// The format an output path asks for by its extension (case ignored):
// .bmp .dib, .tif .tiff, .png, .jpg .jpeg .jpe, .pnm .pbm .pgm .ppm, .pdf.
FileFormat FormatOfPath(const std::string& path);

// The PNM type an output path asks for: 'b' (.pbm), 'g' (.pgm), 'p' (.ppm),
// 0 for any other name (.pnm: as the page is).
char PnmKindOfPath(const std::string& path);

// The format of a name as a user types it: bmp, tiff (tif), png, jpeg (jpg), pnm, pdf.
FileFormat FormatOfName(const std::string& name);

// The short lower-case name of a format ("tiff"); "unknown" for Unknown.
const char* FormatName(FileFormat format);

// The usual extension with its dot (".tif").
const char* FormatExtension(FileFormat format);

// The format of a file from its first bytes; Unknown when none matches.
FileFormat FormatOfSignature(const unsigned char* bytes, size_t count);

// Whether a format keeps several pages in one file.
bool FormatHoldsPages(FileFormat format);

// The formats and the versions of the libraries behind them, for --version.
std::string FormatLibraryVersions();
