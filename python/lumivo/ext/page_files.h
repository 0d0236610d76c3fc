// Page files as the command line reads and writes them, as packed DIBs.
#pragma once

#include <string>

#include "platform/win32.h"

// The number of pages in a file. Throws LibraryFailure (Read) when the file
// cannot be read as pages.
int PageCountOfFile(const std::string& path);
// Page index (from 0) of a file as a new packed DIB the caller frees.
HGLOBAL ReadPageOfFile(const std::string& path, int index);
// Writes a packed DIB as a one-page file of the kind the path's extension
// names. The file appears whole or not at all. Throws LibraryFailure (Write).
void WritePageFile(const std::string& path, HGLOBAL dib);
