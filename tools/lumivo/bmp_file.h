// BMP files: a 14-byte file header followed by a packed DIB.
#pragma once

#include <string>

#include "platform/win32.h"

// Reads a BMP file into a new movable global block holding the packed DIB.
// Null, with a one-line reason in error, when the file is not a readable BMP.
HGLOBAL ReadBmpFile(const std::string& path, std::string& error);

// Writes a packed DIB as a BMP file, replacing path only once it is complete.
bool WriteBmpFile(const std::string& path, HGLOBAL dib, std::string& error);
