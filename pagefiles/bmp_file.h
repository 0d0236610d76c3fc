// BMP files that hold a packed DIB as the library takes it: a 14-byte file
// header, the 40-byte info header, the colour table and uncompressed rows,
// read straight into a global block; and a packed DIB written as a BMP file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/win32.h"

// Reads the BMP file open at in (positioned at its start; path names it in
// messages) into a new movable global block holding the packed DIB. Null,
// with a one-line reason in error, when the file is not a BMP of that form.
// outOfMemory, when given, tells a block that could not be had from a file
// that is no such BMP. takes, when given, sees the block once its header and
// colour table are in it: when it says no, the rows are not read and the
// result is null with error left empty.
HGLOBAL ReadBmpStream(FILE* in, const std::string& path, std::string& error,
                      bool* outOfMemory = nullptr,
                      const std::function<bool(HGLOBAL dib)>& takes = nullptr);

// Describes the BMP file open at in as ReadBmpStream would read it, from its
// header and colour table alone, without a block of its size: the header as
// the library would hold it and the type it would see the page as
// (LibraryTypeOf). False, with a reason in error, when the file is no BMP of
// that form; outOfMemory as for ReadBmpStream.
bool DescribeBmpStream(FILE* in, const std::string& path, std::string& error, bool* outOfMemory,
                       BITMAPINFOHEADER& header, int& type);

// The same of the file at path.
HGLOBAL ReadBmpFile(const std::string& path, std::string& error, bool* outOfMemory = nullptr);

// Writes a packed DIB as a BMP file to a stream: the file header, then the
// DIB as it is. False with a reason in error, and the system's error of a
// write that failed in writeError (when given).
bool WriteBmpStream(FILE* out, HGLOBAL dib, std::string& error, int* writeError = nullptr);
