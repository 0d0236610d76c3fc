// BMP files: a 14-byte file header followed by a packed DIB.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win32.h"

// Reads a BMP file into a new movable global block holding the packed DIB.
// Null, with a one-line reason in error, when the file is not a readable BMP.
// outOfMemory, when given, tells a block that could not be had from a file
// that is no BMP the library takes.
HGLOBAL ReadBmpFile(const std::string& path, std::string& error, bool* outOfMemory = nullptr);

// Writes a packed DIB as a BMP file to a stream: the file header, then the
// DIB as it is. False with a reason in error.
bool WriteBmpStream(FILE* out, HGLOBAL dib, std::string& error);
