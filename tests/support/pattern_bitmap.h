// Small BMP files of fixed patterns for the command-line tests, one kind for
// each case the CLI must handle:
//   rgb       24-bit pattern
//   fullrgb   24-bit, more than 1 % of the pixels at 0 and at 255
//   gray      8-bit, grey-ramp table
//   fullgray  8-bit, more than 1 % of the pixels at 0 and at 255
//   lowgray   8-bit, levels 80 to 170
//   tinted    8-bit with a table that is not grey
//   rgb16, rgb32, c4 (4-bit), mono (1-bit)
//   truncated a 24-bit file cut short in its rows
//   notbmp    not a bitmap at all
#pragma once

#include <string>

// True when kind is one of the above.
bool IsPatternKind(const std::string& kind);

// The whole file of a pattern of width x height pixels at dpi.
std::string PatternBitmapFile(const std::string& kind, int width, int height, int dpi);
